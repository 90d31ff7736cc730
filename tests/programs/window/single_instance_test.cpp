// Starts the real tq580 executable several times at once in a private session
// folder and checks that exactly one keeps running and every other start
// reaches it.
#include "platform/program_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Start copies this environment into each child, leaving out the two variables it then sets
// itself.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A spawned program and the file its standard error goes to; pid is -1 once the child has been
// reaped, so TearDown leaves it alone.
struct Child {
    pid_t pid = -1;
    fs::path errFile;
};

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp fills in the six X's in place and creates the folder, or returns null, which
        // stops the test before session_ is used.
        char tmpl[] = "/tmp/tq580-instance-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        session_ = tmpl;
    }
    // Kills and reaps every child still tracked, so none outlives the test, and only then removes
    // the folder with the stderr files in it.
    void TearDown() override {
        for (auto& c : children_)
            if (c.pid > 0) {
                ::kill(c.pid, SIGKILL);
                ::waitpid(c.pid, nullptr, 0);
            }
        fs::remove_all(session_);
    }

    Child Start() {
        Child c;
        // The index is taken before push_back, so the children of one test write to stderr-0,
        // stderr-1 and so on.
        c.errFile = session_ / ("stderr-" + std::to_string(children_.size()));
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string s = *e;
            // rfind(prefix, 0) returns 0 only when s starts with the prefix, so any inherited
            // value of either variable is dropped and the pushed values below are the only ones.
            if (s.rfind("XDG_RUNTIME_DIR=", 0) != 0 && s.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(s);
        }
        env.push_back("XDG_RUNTIME_DIR=" + session_.string());
        env.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        // envp points into the strings of env, which lives until this function returns, after
        // posix_spawn has run.
        for (auto& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Applied in the child before the program starts: descriptor 2 goes to a fresh errFile and
        // descriptor 1 to /dev/null.
        posix_spawn_file_actions_addopen(&fa, 2, c.errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        std::string exe = std::string(TQ580_PROGRAM_DIR) + "/tq580";
        char* argv[] = {exe.data(), nullptr};
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // Child.
        EXPECT_EQ(posix_spawn(&c.pid, exe.c_str(), &fa, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&fa);
        children_.push_back(c);
        return c;
    }

    // Exit status of the child, or nothing while it still runs after `wait`.
    static std::optional<int> WaitExit(pid_t pid, std::chrono::milliseconds wait) {
        // The do-while polls once even for a zero wait, and then every 20 ms; a 2 s wait gives
        // about 100 polls.
        auto until = std::chrono::steady_clock::now() + wait;
        do {
            int status = 0;
            // A reaped pid cannot be waited for again, so callers Forget it. A child ended by a
            // signal reports -1.
            if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }

    static std::string Slurp(const fs::path& p) {
        std::ifstream in(p);
        // Reads the whole file; a missing file gives an empty string.
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Clears a reaped pid so that TearDown does not signal a number the system may have given to
    // another process.
    void Forget(pid_t pid) {
        for (auto& c : children_)
            if (c.pid == pid) c.pid = -1;
    }

    fs::path session_;
    std::vector<Child> children_;
};

TEST_F(SingleInstanceTest, SimultaneousStartsLeaveOneAndLaterStartsReachIt) {
    // All six are spawned back to back without waiting, so they start at the same time.
    constexpr int kStarts = 6;
    std::vector<Child> started;
    for (int i = 0; i < kStarts; ++i)
        started.push_back(Start());

    // Every start but one ends by itself; poll them all until then.
    std::vector<Child> running = started;
    auto until = std::chrono::steady_clock::now() + 20s;
    // Stops polling once at most one child is left or 20 s have passed.
    while (running.size() > 1 && std::chrono::steady_clock::now() < until) {
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            if (::waitpid(it->pid, &status, WNOHANG) != it->pid) {
                ++it;
                continue;
            }
            Forget(it->pid);
            // Each start that ended must exit with 0 and say "already running"; its stderr is
            // printed on failure.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Slurp(it->errFile);
            EXPECT_NE(Slurp(it->errFile).find("already running"), std::string::npos) << Slurp(it->errFile);
            it = running.erase(it);
        }
        std::this_thread::sleep_for(20ms);
    }
    // Zero children left fails here as well as two or more.
    ASSERT_EQ(running.size(), 1u);

    // A later start reaches the first and ends.
    auto later = Start();
    // WaitExit has already reaped the child when it returns a code, hence the Forget below.
    auto code = WaitExit(later.pid, 15s);
    ASSERT_TRUE(code.has_value());
    Forget(later.pid);
    EXPECT_EQ(*code, 0);
    EXPECT_NE(Slurp(later.errFile).find("already running"), std::string::npos);

    // Once the first is gone (even killed), the next start runs the program.
    ::kill(running[0].pid, SIGKILL);
    ::waitpid(running[0].pid, nullptr, 0);
    Forget(running[0].pid);
    auto next = Start();
    // No exit within 2 s means this start became the running instance, although the one before it
    // was killed without a chance to clean up.
    EXPECT_FALSE(WaitExit(next.pid, 2s).has_value()) << Slurp(next.errFile);
}

TEST(ProgramFolderTest, FolderOfExecutable) {
    struct Case {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/opt/tq580/tq580", "/opt/tq580"},
        {"/tq580", ""}, // root folder: "" + "/config.ini" is still a valid path
        {"tq580", ""},
        {"/a/b/", "/a/b"},
    };
    for (auto& c : cases)
        EXPECT_EQ(tq580::platform::FolderOfExecutable(c.path), c.folder) << c.path;
    // Checked against the folder of /proc/self/exe with links resolved, which is this test
    // binary's own folder.
    EXPECT_EQ(tq580::platform::ProgramFolder(), fs::canonical("/proc/self/exe").parent_path().string());
}

} // namespace
