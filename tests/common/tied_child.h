#pragma once
// Children of a test (Xvfb, trayer, the program under test) that die with
// it: the kernel sends them SIGKILL when the test process ends for any
// reason (a failed assertion that aborts, a sanitizer report, ctest's
// timeout, SIGKILL), so no server outlives its test.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace tq580::test {

struct TiedChildOptions {
    bool quiet = false; // stdout and stderr on /dev/null
    int keepFd = -1;    // a descriptor the child keeps open across exec (cleared of close-on-exec)
};

// fork and execve of `args` (args[0] an absolute file name) with `env`; the
// child's pid or -1. Only async-signal-safe calls run between fork and exec,
// since the test may have threads (Qt's, a capture's reader).
inline pid_t SpawnTiedChild(const std::vector<std::string>& args, const std::vector<std::string>& env,
                            TiedChildOptions options = {}) {
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid; // the parent, or -1
    // Dies with the thread that forked it (the test's main thread); when the
    // parent went before this line ran, nothing would send the signal.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(126);
    // Back to default dispositions and an open mask: a server must be
    // stoppable with SIGTERM whatever the test blocked.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.quiet) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            if (null > STDERR_FILENO) ::close(null);
        }
    }
    if (options.keepFd >= 0) {
        const int flags = ::fcntl(options.keepFd, F_GETFD);
        if (flags >= 0) ::fcntl(options.keepFd, F_SETFD, flags & ~FD_CLOEXEC);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// This process's environment.
inline std::vector<std::string> CurrentEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    return env;
}

} // namespace tq580::test
