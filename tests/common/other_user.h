#pragma once
// A second local user for tests of what another user may and may not do.
// Only root can become another user, so these tests run as root (setuid in a
// forked child) and skip elsewhere.
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <signal.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tq580::test {

// The uid tests act as when they play another user: "nobody".
inline std::optional<uid_t> OtherUserUid() {
    if (::geteuid() != 0) return std::nullopt;
    const passwd* entry = ::getpwnam("nobody");
    if (entry == nullptr || entry->pw_uid == 0) return std::nullopt;
    return entry->pw_uid;
}

inline const char* kNeedsRoot = "a second user can be played only as root (setuid in a forked child)";

// A child process that runs `body` as `uid` and exits with what it returns.
// `body` runs after fork: only plain system calls, nothing that allocates
// under a lock another thread may hold.
class OtherUserProcess {
  public:
    OtherUserProcess(uid_t uid, const std::function<int()>& body) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(120);
            ::_exit(body());
        }
    }
    ~OtherUserProcess() { stop(); }
    OtherUserProcess(const OtherUserProcess&) = delete;
    OtherUserProcess& operator=(const OtherUserProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // Kills the child and waits for it (also done at the end).
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    // Waits for the end; the exit status, or -1 when killed.
    int wait() {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
};

} // namespace tq580::test
