#include "platform/desktop/launcher.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tq580::platform {

namespace {

constexpr std::array<std::string_view, 5> kCalculatorCandidates{"gnome-calculator", "kcalc", "galculator",
                                                                "mate-calc", "xcalc"};
constexpr std::array<std::string_view, 5> kTerminalCandidates{"x-terminal-emulator", "gnome-terminal",
                                                              "konsole", "xfce4-terminal", "xterm"};

// A descriptor number of at least 3 for `fd`, close-on-exec, so the child's
// dup2 onto 0-2 can never clobber it. -1 on failure (fd is closed then).
int AboveStandardFds(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

void CloseFd(int fd) {
    if (fd >= 0) ::close(fd);
}

// Runs in the grandchild, between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecGrandchild(const char* file, char* const argv[], const char* home, int nullFd,
                                 int errFd, int maxFd) {
    ::dup2(nullFd, STDIN_FILENO);
    ::dup2(nullFd, STDOUT_FILENO);
    ::dup2(nullFd, STDERR_FILENO);
    if (errFd != 3) {
        ::dup2(errFd, 3);
        ::fcntl(3, F_SETFD, FD_CLOEXEC);
    }
    if (::close_range(4, ~0U, 0) != 0) {
        for (int fd = 4; fd < maxFd; ++fd)
            ::close(fd);
    }

    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &dfl, nullptr);

    // Without $HOME the program starts in the inherited folder.
    int chdirResult = home != nullptr ? ::chdir(home) : 0;
    (void)chdirResult;
    ::execve(file, argv, environ);
    int error = errno;
    ssize_t written = ::write(3, &error, sizeof error);
    (void)written;
    ::_exit(127);
}

} // namespace

std::span<const std::string_view> LaunchCandidates(DesktopProgram program) {
    if (program == DesktopProgram::Calculator) return kCalculatorCandidates;
    return kTerminalCandidates;
}

bool StartDetached(const std::string& executable, const std::string& argv0) {
    // Everything the children need is prepared here: after fork only
    // async-signal-safe calls are allowed in a threaded process.
    std::string arg0 = argv0;
    char* argv[] = {arg0.data(), nullptr};
    const char* homeEnv = std::getenv("HOME");
    std::string home = homeEnv != nullptr ? homeEnv : "";
    const char* homeArg = home.empty() ? nullptr : home.c_str();
    long openMax = ::sysconf(_SC_OPEN_MAX);
    int maxFd = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;

    int nullFd = AboveStandardFds(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (nullFd < 0) return false;
    // The grandchild reports a failed exec through this pipe; a successful
    // exec closes it (close-on-exec), which the parent reads as end of file.
    int errPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(nullFd);
        return false;
    }
    int errRead = AboveStandardFds(errPipe[0]);
    int errWrite = AboveStandardFds(errPipe[1]);
    if (errRead < 0 || errWrite < 0) {
        CloseFd(errRead);
        CloseFd(errWrite);
        ::close(nullFd);
        return false;
    }

    pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild == 0) ExecGrandchild(executable.c_str(), argv, homeArg, nullFd, errWrite, maxFd);
        if (grandchild < 0) {
            int error = errno;
            ssize_t written = ::write(errWrite, &error, sizeof error);
            (void)written;
        }
        ::_exit(0);
    }
    ::close(errWrite);
    ::close(nullFd);
    if (child < 0) {
        ::close(errRead);
        return false;
    }

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    int childError = 0;
    ssize_t got = 0;
    do {
        got = ::read(errRead, &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    ::close(errRead);
    return got == 0;
}

bool DesktopLauncher::launch(DesktopProgram program) {
    const std::string searchPath = searchPath_ ? *searchPath_ : CurrentSearchPath();
    for (std::string_view name : LaunchCandidates(program)) {
        std::optional<std::string> file = FindOnSearchPath(name, searchPath);
        if (file && StartDetached(*file, std::string(name))) return true;
    }
    return false;
}

} // namespace tq580::platform
