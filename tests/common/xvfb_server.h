#pragma once
// A private X server for tests that need real X11 (key grabs, XTest input):
// `Xvfb -displayfd` picks a free display number itself, so parallel tests
// never collide. Every wait is bounded; a missing Xvfb or xdotool is reported
// so the test can skip.
#include "tests/common/tied_child.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace tq580::test {

// The absolute file name of `name` on $PATH, or nothing.
inline std::optional<std::string> FindProgram(std::string_view name) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
    while (!folders.empty()) {
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
        if (folder.empty()) continue;
        const std::string candidate = std::string(folder) + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Waits up to `limit` for `pid`; kills it (SIGKILL) when it runs longer.
// Returns its wait status, or nothing when it had to be killed.
inline std::optional<int> WaitOrKill(pid_t pid, std::chrono::milliseconds limit) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= giveUp) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs `argv` (argv[0] an absolute file name) with DISPLAY=`display`, stdout
// and stderr on /dev/null; true when it exits 0 within `limit`.
inline bool RunOnDisplay(const std::vector<std::string>& argv, const std::string& display,
                         std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).substr(0, 8) != "DISPLAY=") env.emplace_back(*e);
    env.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    const auto status = WaitOrKill(pid, limit);
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

class XvfbServer {
  public:
    // Starts Xvfb; display() is empty when it could not be started (why()
    // says why), so the caller can skip. `screen` is WIDTHxHEIGHTxDEPTH.
    explicit XvfbServer(const std::string& screen = "320x240x24") {
        const auto xvfb = FindProgram("Xvfb");
        if (!xvfb) {
            why_ = "Xvfb is not installed";
            return;
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            why_ = "no pipe";
            return;
        }
        const std::string fdText = std::to_string(fds[1]);
        // -noreset: the server would otherwise restart, refusing connections for a
        // moment, each time its last client leaves.
        std::vector<std::string> args = {*xvfb,      "-displayfd", fdText, "-nolisten", "tcp",
                                         "-noreset", "-screen",    "0",    screen};
        pid_ = SpawnTiedChild(args, CurrentEnvironment(), {.quiet = true, .keepFd = fds[1]});
        ::close(fds[1]);
        if (pid_ <= 0) {
            ::close(fds[0]);
            pid_ = -1;
            why_ = "Xvfb could not be started";
            return;
        }
        // The server writes its display number and a newline once it accepts clients.
        std::string number;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < giveUp) {
            pollfd p{fds[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buffer[16];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            why_ = "Xvfb did not report a display";
            return;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
    }

    ~XvfbServer() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        WaitOrKill(pid_, std::chrono::seconds(5));
    }

    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& display() const { return display_; }
    const std::string& why() const { return why_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
    std::string why_;
};

} // namespace tq580::test
