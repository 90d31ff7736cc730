#include "platform/desktop/launcher.h"
#include "tests/common/fake_user_manager.h"
#include "tests/common/private_bus.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tq580::platform {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& file, const std::string& text, fs::perms perms) {
    std::ofstream(file) << text;
    fs::permissions(file, perms);
}

constexpr fs::perms Executable = fs::perms::owner_all;
constexpr fs::perms NotExecutable = fs::perms::owner_read | fs::perms::owner_write;

// A stand-in program: writes to `marker` the line of /proc/self/stat (pid,
// parent, session), its argument count and arguments, where its standard
// input comes from, and whether descriptor `probeFd` is open in it.
void WriteProbe(const fs::path& file, const fs::path& marker, int probeFd) {
    const std::string fd = std::to_string(probeFd);
    WriteFile(
        file,
        "#!/bin/sh\n"
        "read -r stat < /proc/$$/stat\n"
        "if [ -e /proc/$$/fd/" +
            fd +
            " ]; then fd=open; else fd=closed; fi\n"
            "printf '%s\\n%s\\n%s\\n%s\\n' \"$stat\" \"$#:$*\" \"$(readlink /proc/$$/fd/0)\" \"$fd\" > '" +
            marker.string() + ".tmp'\n" + "mv '" + marker.string() + ".tmp' '" + marker.string() + "'\n",
        Executable);
}

// Waits up to ten seconds for `file`: a bound on a hang, not a timing check.
bool AppearsEventually(const fs::path& file) {
    for (int i = 0; i < 10000 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return fs::exists(file);
}

TEST(FindOnSearchPathTest, TakesTheFirstExecutableFileInAnAbsoluteFolder) {
    test::TempFolder root;
    const fs::path a = root.path() / "a", b = root.path() / "b", cc = root.path() / "c";
    for (const fs::path& d : {a, b, cc})
        fs::create_directory(d);
    WriteFile(a / "kcalc", "", NotExecutable); // not executable: skipped
    fs::create_directory(b / "kcalc");         // a folder: skipped
    WriteFile(cc / "kcalc", "", Executable);
    WriteFile(b / "xterm", "", Executable);

    struct Case {
        const char* name;
        std::string program;
        std::string searchPath;
        std::optional<fs::path> found;
    };
    const Case cases[] = {
        {"skips a plain file and a folder", "kcalc", a.string() + ":" + b.string() + ":" + cc.string(),
         cc / "kcalc"},
        {"first folder wins", "xterm", b.string() + "/:" + cc.string(), b / "xterm"},
        {"empty and relative folders are never searched", "xterm", ":.:b::" + cc.string(), std::nullopt},
        {"absent everywhere", "konsole", a.string() + ":" + cc.string(), std::nullopt},
        {"a name with a slash is refused", "b/xterm", root.path().string(), std::nullopt},
        {"empty search path", "xterm", "", std::nullopt},
    };
    const fs::path before = fs::current_path();
    fs::current_path(root.path()); // "b" and "." would find b/xterm if relative folders were searched
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> found = FindOnSearchPath(c.program, c.searchPath);
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (found) {
            EXPECT_EQ(fs::path(*found).lexically_normal(), c.found->lexically_normal());
        }
    }
    fs::current_path(before);
}

TEST(DesktopLauncherTest, StartsTheFirstCandidateFoundDetachedWithItsNameAlone) {
    struct Case {
        DesktopProgram program;
        std::string_view installed; // a later candidate than the first
    };
    const Case cases[] = {
        {DesktopProgram::Calculator, LaunchCandidates(DesktopProgram::Calculator)[2]},
        {DesktopProgram::Terminal, LaunchCandidates(DesktopProgram::Terminal)[4]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.installed));
        test::TempFolder root;
        const fs::path marker = root.path() / "ran";
        // A descriptor without close-on-exec, as a lock file could be: the
        // program must not inherit it.
        const int opened = ::open(root.path().c_str(), O_RDONLY);
        const int inheritable = ::fcntl(opened, F_DUPFD, 40);
        ::close(opened);
        ASSERT_GE(inheritable, 40);
        WriteProbe(root.path() / std::string(c.installed), marker, inheritable);
        DesktopLauncher launcher(root.path().string(), nullptr);

        ASSERT_TRUE(launcher.launch(c.program));
        ::close(inheritable);
        ASSERT_TRUE(AppearsEventually(marker));

        // The intermediate child was reaped: this process has no child left.
        int status = 0;
        EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);

        std::ifstream in(marker);
        std::string statLine, args, input, probeFd;
        std::getline(in, statLine);
        std::getline(in, args);
        std::getline(in, input);
        std::getline(in, probeFd);
        EXPECT_EQ(args, "0:"); // no argument at all
        EXPECT_EQ(input, "/dev/null");
        EXPECT_EQ(probeFd, "closed");
        // /proc/<pid>/stat: pid (comm) state ppid pgrp session ...
        std::istringstream fields(statLine.substr(statLine.rfind(')') + 2));
        char state = 0;
        long ppid = 0, pgrp = 0, session = 0;
        fields >> state >> ppid >> pgrp >> session;
        EXPECT_NE(ppid, static_cast<long>(::getpid())); // adopted, not our child
        EXPECT_NE(session, static_cast<long>(::getsid(0)));
    }
}

// A program started from the session service's unit would die with it: it
// goes into a scope of its own with the user manager, asked while it waits
// before its exec; without a user manager it starts all the same.
TEST(DesktopLauncherTest, PutsTheProgramInAScopeOfTheUserManagerBeforeItRuns) {
    if (!test::PrivateBus::Installed()) GTEST_SKIP() << "dbus-daemon is not installed";
    test::TempFolder root;
    test::PrivateBus bus(root.path());
    ASSERT_TRUE(bus.running());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    auto manager = std::make_unique<test::FakeUserManager>(bus.address());
    ASSERT_TRUE(manager->ok());
    const std::string terminal(LaunchCandidates(DesktopProgram::Terminal)[1]);
    DesktopLauncher launcher(root.path().string(), std::make_unique<UserManagerScopes>());

    struct Case {
        const char* name;
        bool manager; // a user manager on the bus
    };
    for (const Case c : {Case{"with a user manager", true}, Case{"without one", false}}) {
        SCOPED_TRACE(c.name);
        if (!c.manager) manager.reset();
        const fs::path marker = root.path() / (std::string("ran-") + (c.manager ? "1" : "2"));
        WriteProbe(root.path() / terminal, marker, 99);
        ASSERT_TRUE(launcher.launch(DesktopProgram::Terminal));
        ASSERT_TRUE(AppearsEventually(marker));
        std::ifstream in(marker);
        long pid = 0;
        in >> pid;
        if (!c.manager) continue;

        const auto calls = manager->calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].unit, "app-tq580-" + terminal + "-" + std::to_string(pid) + ".scope");
        EXPECT_EQ(calls[0].unit, ScopeUnitName(terminal, static_cast<int>(pid)));
        EXPECT_EQ(calls[0].mode, "fail");
        EXPECT_EQ(calls[0].pids, std::vector<std::uint32_t>{static_cast<std::uint32_t>(pid)});
        ASSERT_EQ(calls[0].commands.size(), 1u);
        EXPECT_NE(calls[0].commands[0], terminal) << "the program ran before it was placed";
        EXPECT_EQ(calls[0].strings.at("CollectMode"), "inactive-or-failed");
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

    // Names a unit cannot hold.
    EXPECT_EQ(ScopeUnitName("my calc+", 7), "app-tq580-my_calc_-7.scope");
    EXPECT_EQ(ScopeUnitName("x-terminal-emulator", 42), "app-tq580-x-terminal-emulator-42.scope");
}

TEST(DesktopLauncherTest, FailsWhenNoCandidateCanStart) {
    test::TempFolder root;
    // Found on the path but not a program the system can run.
    WriteFile(root.path() / "gnome-calculator", "not a program", Executable);
    DesktopLauncher launcher(root.path().string(), nullptr);
    EXPECT_FALSE(launcher.launch(DesktopProgram::Calculator));
    EXPECT_FALSE(launcher.launch(DesktopProgram::Terminal));
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
}

} // namespace
} // namespace tq580::platform
