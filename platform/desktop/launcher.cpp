#include "platform/desktop/launcher.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <thread>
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
// It waits on `goFd` until the parent has placed it (a byte, or end of file).
[[noreturn]] void ExecGrandchild(const char* file, char* const argv[], const char* home, int nullFd,
                                 int errFd, int goFd, int maxFd) {
    char go = 0;
    while (::read(goFd, &go, 1) < 0 && errno == EINTR) {
    }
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

// Whether /proc/<pid>/cgroup names `unit`.
bool InUnit(int pid, const std::string& unit) {
    std::ifstream cgroup("/proc/" + std::to_string(pid) + "/cgroup");
    std::stringstream text;
    text << cgroup.rdbuf();
    return text.str().find("/" + unit) != std::string::npos;
}

} // namespace

std::string ScopeUnitName(const std::string& program, int pid) {
    std::string name = "app-tq580-";
    for (const char c : program) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.';
        name += plain ? c : '_';
    }
    return name + "-" + std::to_string(pid) + ".scope";
}

bool UserManagerScopes::place(int pid, const std::string& program) {
    sd_bus* bus = nullptr;
    if (::sd_bus_open_user(&bus) < 0) return false;
    // A manager that does not answer must not hold up the press for long.
    ::sd_bus_set_method_call_timeout(bus, 2'000'000);
    const std::string unit = ScopeUnitName(program, pid);
    const std::string description = "Started by tq580: " + program;
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    int r =
        ::sd_bus_message_new_method_call(bus, &call, "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                         "org.freedesktop.systemd1.Manager", "StartTransientUnit");
    if (r >= 0) r = ::sd_bus_message_append(call, "ss", unit.c_str(), "fail");
    if (r >= 0) r = ::sd_bus_message_open_container(call, SD_BUS_TYPE_ARRAY, "(sv)");
    if (r >= 0) r = ::sd_bus_message_append(call, "(sv)", "PIDs", "au", 1, static_cast<std::uint32_t>(pid));
    if (r >= 0) r = ::sd_bus_message_append(call, "(sv)", "CollectMode", "s", "inactive-or-failed");
    if (r >= 0) r = ::sd_bus_message_append(call, "(sv)", "Description", "s", description.c_str());
    if (r >= 0) r = ::sd_bus_message_close_container(call);
    if (r >= 0) r = ::sd_bus_message_append(call, "a(sa(sv))", 0);
    if (r >= 0) r = ::sd_bus_call(bus, call, 0, nullptr, &reply);
    ::sd_bus_message_unref(reply);
    ::sd_bus_message_unref(call);
    ::sd_bus_flush_close_unref(bus);
    if (r < 0) return false;
    // The manager moves the process when the unit's job runs, just after its
    // answer: the program starts once it is there, so that every process it
    // makes is in the scope too.
    for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
         !InUnit(pid, unit) && std::chrono::steady_clock::now() < giveUp;)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}

std::span<const std::string_view> LaunchCandidates(DesktopProgram program) {
    if (program == DesktopProgram::Calculator) return kCalculatorCandidates;
    return kTerminalCandidates;
}

bool StartDetached(const std::string& executable, const std::string& argv0, ScopePlacement* scopes) {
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
    // The intermediate child tells the grandchild's pid through `pidPipe`;
    // the grandchild waits on `goPipe` until it has been placed.
    int pidPipe[2] = {-1, -1};
    int goPipe[2] = {-1, -1};
    const bool piped = ::pipe2(pidPipe, O_CLOEXEC) == 0 && ::pipe2(goPipe, O_CLOEXEC) == 0;
    const int pidRead = AboveStandardFds(pidPipe[0]);
    const int pidWrite = AboveStandardFds(pidPipe[1]);
    const int goRead = AboveStandardFds(goPipe[0]);
    const int goWrite = AboveStandardFds(goPipe[1]);
    const auto closeAll = [&] {
        for (const int fd : {errRead, errWrite, pidRead, pidWrite, goRead, goWrite})
            CloseFd(fd);
        ::close(nullFd);
    };
    if (!piped || errRead < 0 || errWrite < 0 || pidRead < 0 || pidWrite < 0 || goRead < 0 || goWrite < 0) {
        closeAll();
        return false;
    }

    pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        // Only the parent may end the grandchild's wait.
        ::close(goWrite);
        pid_t grandchild = ::fork();
        if (grandchild == 0)
            ExecGrandchild(executable.c_str(), argv, homeArg, nullFd, errWrite, goRead, maxFd);
        if (grandchild < 0) {
            int error = errno;
            ssize_t written = ::write(errWrite, &error, sizeof error);
            (void)written;
        }
        ssize_t told = ::write(pidWrite, &grandchild, sizeof grandchild);
        (void)told;
        ::_exit(0);
    }
    for (const int fd : {errWrite, pidWrite, goRead, nullFd})
        ::close(fd);
    if (child < 0) {
        for (const int fd : {errRead, pidRead, goWrite})
            ::close(fd);
        return false;
    }

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t program = -1;
    ssize_t gotPid = 0;
    do {
        gotPid = ::read(pidRead, &program, sizeof program);
    } while (gotPid < 0 && errno == EINTR);
    ::close(pidRead);
    if (scopes != nullptr && gotPid == static_cast<ssize_t>(sizeof program) && program > 0)
        scopes->place(program, argv0);
    // Placed or not, the program runs now.
    ::close(goWrite);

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
        if (file && StartDetached(*file, std::string(name), scopes_.get())) return true;
    }
    return false;
}

} // namespace tq580::platform
