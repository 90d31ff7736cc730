/*
 * Runs a helper program to completion and returns what it prints. run resolves argv[0] through
 * FindOnSearchPath unless it contains a '/', then spawns it with posix_spawn writing into a
 * close-on-exec pipe. CollectOutput drains the pipe until EOF or the deadline, and ReapChild then
 * collects the exit status. Both helpers share one deadline, computed before the spawn; when
 * reading times out, reaping starts from the present time, so the child is killed at once unless
 * it has already ended. Only exit status 0 yields the output.
 */
#include "platform/desktop/process_runner.h"

#include "platform/desktop/search_path.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tq580::platform {
namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// The parent's environment without locale overrides, plus LC_ALL=C.
std::vector<std::string> ChildEnvironment() {
    // LC_NUMERIC is dropped along with LC_ALL; the LC_ALL=C appended last outranks any other LC_
    // or LANG entry that is passed on.
    std::vector<std::string> env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        if (text.starts_with("LC_ALL=") || text.starts_with("LC_NUMERIC=")) continue;
        env.emplace_back(text);
    }
    env.emplace_back("LC_ALL=C");
    return env;
}

// Pointers into `strings`, ended by the nullptr that posix_spawn needs; they stay valid only while
// `strings` is neither resized nor destroyed.
std::vector<char*> PointerArray(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The time left as a poll timeout, clamped to 0..1000 ms so that a long wait still wakes every
// second to recheck the clock: 2500 ms left gives 1000, a passed deadline gives 0.
int MillisecondsUntil(SteadyTime deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    return static_cast<int>(std::min<long long>(left.count(), 1000));
}

// Reads the child's stdout until EOF or the deadline. Returns false on timeout.
bool CollectOutput(int fd, SteadyTime deadline, std::string& output) {
    char buffer[4096];
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        int wait = MillisecondsUntil(deadline);
        int ready = ::poll(&pfd, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (ready == 0) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            continue;
        }
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return true; // the pipe failed; the exit status decides
        }
        if (n == 0) return true;
        // Once kMaxProgramOutput bytes are held, room is 0 and each further read is dropped, so
        // the child never stalls on a full pipe.
        std::size_t room = kMaxProgramOutput - std::min(kMaxProgramOutput, output.size());
        output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
    }
}

// Waits for the child until the deadline; kills and reaps it after that.
// Returns the wait status, or nothing when it had to be killed.
std::optional<int> ReapChild(pid_t pid, SteadyTime deadline) {
    for (;;) {
        int status = 0;
        // WNOHANG lets the loop check the deadline every 2 ms instead of blocking; an error other
        // than EINTR gives up without a kill.
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) break;
        ::usleep(2000);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    // The blocking wait after SIGKILL reaps the child, so no zombie is left.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> SpawnProcessRunner::run(const std::vector<std::string>& argv,
                                                   std::chrono::milliseconds timeout) {
    if (argv.empty() || argv[0].empty()) return std::nullopt;
    // posix_spawnp would also search empty PATH entries, i.e. the current
    // folder, where anyone who can write there could plant a "gsettings".
    const std::optional<std::string> file = argv[0].find('/') != std::string::npos
                                                ? std::optional<std::string>(argv[0])
                                                : FindOnSearchPath(argv[0], CurrentSearchPath());
    if (!file) return std::nullopt;
    SteadyTime deadline = std::chrono::steady_clock::now() + timeout;

    int pipeFds[2];
    // Close-on-exec keeps the read end out of the child; the dup2 action gives the child a plain
    // descriptor 1 for the write end.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // The child starts with default signal handling and an empty mask, whatever
    // the calling thread has blocked.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attr, &noSignals);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // A copy, because PointerArray needs mutable strings and argv is const.
    std::vector<std::string> args = argv;
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> argPointers = PointerArray(args);
    std::vector<char*> envPointers = PointerArray(env);

    pid_t pid = -1;
    int spawnError =
        ::posix_spawn(&pid, file->c_str(), &actions, &attr, argPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(pipeFds[1]);
    if (spawnError != 0) {
        ::close(pipeFds[0]);
        return std::nullopt;
    }

    std::string output;
    bool finished = CollectOutput(pipeFds[0], deadline, output);
    ::close(pipeFds[0]);
    // After EOF the child may still be exiting, so it gets until the deadline; after a timeout it
    // is killed at once.
    std::optional<int> status = ReapChild(pid, finished ? deadline : std::chrono::steady_clock::now());
    // A kill, a signal or a non-zero exit all discard whatever was collected.
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
    return output;
}

bool IsProgramOnPath(const std::string& name, const std::string& pathList) {
    return FindOnSearchPath(name, pathList).has_value();
}

} // namespace tq580::platform
