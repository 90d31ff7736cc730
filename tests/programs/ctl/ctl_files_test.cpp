// tq580ctl and its files: two `set` at the same moment (200 rounds) lose
// neither edit; what it cannot read is refused at once; nothing is left beside
// the files it writes.
#include "ini/profile_strings.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so each writer inherits the test's environment.
extern char** environ;

namespace tq580 {
namespace {

namespace fs = std::filesystem;

const std::string kCtl = std::string(TQ580_PROGRAM_DIR) + "/tq580ctl";

// One full profile; K3=15 and K4=16 are the values the tests check for edits kept, lost or left
// untouched.
constexpr const char* kConfig = "[Init]\nCurConfig=1\nVER_SEL=1\n[Config1]\nK0=1\nK1=2\nK2=3\nK3=15\nK4=16\n"
                                "K5=5\nK6=4\nK7=13\nDPI_LEVEL=0\nWHEEL_STATUS=0\nMACRO_MODE2=0\nDPI_SET0=4\n"
                                "DPI_SET_EN0=1\nDPI_SET1=6\nDPI_SET_EN1=1\nDPI_SET2=8\nDPI_SET_EN2=1\n"
                                "DPI_SET3=10\nDPI_SET_EN3=1\nLED_STATUS=0\nDPI_SPEED=5\nWHEEL_SPEED=2\n"
                                "USB_SPEED=2\nFIRE_TIME=50\n";

class CtlFilesTest : public ::testing::Test {
  protected:
    // Every test starts from kConfig, in a folder of its own.
    void SetUp() override { folder.write("config.ini", kConfig); }

    // Starts tq580ctl without waiting for it and returns its pid, or -1 when the spawn fails;
    // argv's pointers point into args, which lives past the spawn.
    pid_t Start(const std::vector<std::string>& pairs, const char* command = "set") {
        std::vector<std::string> args = {kCtl, "--dir", folder.path().string(), "--no-desktop", command};
        args.insert(args.end(), pairs.begin(), pairs.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawn(&pid, kCtl.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
        return pid;
    }

    // Runs both at once; true when both exited with 0.
    bool RunTogether(const std::vector<std::string>& a, const std::vector<std::string>& b) {
        // Both are started before either is waited on, so the two runs overlap.
        pid_t first = Start(a);
        pid_t second = Start(b);
        bool ok = first > 0 && second > 0;
        for (pid_t pid : {first, second}) {
            int status = 0;
            // ok comes last in the && so the second process is still reaped after the first one
            // failed.
            ok = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                 WEXITSTATUS(status) == 0 && ok;
        }
        return ok;
    }

    std::string Key(const char* key) const {
        return ini::GetProfileString(folder.path() / "config.ini", "Config1", key, 8);
    }

    // Memory-backed when possible: 800 syncs to a disk would take seconds and
    // change nothing in how the writers interleave.
    test::TempFolder folder{std::filesystem::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0
                                ? std::filesystem::path("/dev/shm")
                                : std::filesystem::temp_directory_path()};
};

// K3 cycles through 21-25 and FIRE_TIME through 100-106, so round 0 writes 21 and 100, round 1
// writes 22 and 101; no value equals the previous round's.
TEST_F(CtlFilesTest, TwoWritersOfDifferentKeysBothEndInTheFile) {
    for (int round = 0; round < 200; ++round) {
        // Values change every round, so a lost edit shows up as last round's.
        const std::string k3 = std::to_string(21 + round % 5);
        const std::string fire = std::to_string(100 + round % 7);
        ASSERT_TRUE(RunTogether({"K3=" + k3}, {"FIRE_TIME=" + fire})) << "round " << round;
        ASSERT_EQ(Key("K3"), k3) << "round " << round;
        ASSERT_EQ(Key("FIRE_TIME"), fire) << "round " << round;
        // Neither process names K4, so it must keep kConfig's 16.
        ASSERT_EQ(Key("K4"), "16") << "round " << round;
    }
}

// a is 21-25 and b 26-30, never equal, so K3 tells which writer won; in round 0, K3=21 with K4=26
// would be a mix of both edits and fails.
TEST_F(CtlFilesTest, TwoWritersOfTheSameKeysLeaveOneOfThemWhole) {
    int firstWon = 0;
    for (int round = 0; round < 200; ++round) {
        const std::string a = std::to_string(21 + round % 5);
        const std::string b = std::to_string(26 + round % 5);
        ASSERT_TRUE(RunTogether({"K3=" + a, "K4=" + a}, {"K3=" + b, "K4=" + b})) << "round " << round;
        const std::string k3 = Key("K3");
        ASSERT_TRUE(k3 == a || k3 == b) << "round " << round << ": K3=" << k3;
        ASSERT_EQ(Key("K4"), k3) << "round " << round << ": a mix of both edits";
        firstWon += k3 == a;
    }
    // Either order is correct, so the count of first-writer wins is only reported as a test
    // property, not checked.
    RecordProperty("first writer won", firstWon);
}

// Runs tq580ctl and gives its exit status and standard error; a run longer
// than 10 s is killed and gives -1.
std::pair<int, std::string> RunCtl(const std::string& args) {
    // timeout kills a run that hangs, for example on a read that never ends, and 2>&1 sends the
    // messages into the pipe.
    std::string command = "timeout -s KILL 10 " + kCtl + " " + args + " 2>&1";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {-1, ""};
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe))
        out += buf;
    int status = ::pclose(pipe);
    // timeout's kill ends with status 137 (128 plus SIGKILL's 9), which gives -1 like any end that
    // is not a normal exit.
    return {WIFEXITED(status) && WEXITSTATUS(status) != 137 ? WEXITSTATUS(status) : -1, out};
}

// A device that never ends, a FIFO with no writer and a directory, each tried with both imports:
// each must fail with status 1 within the timeout and a message naming it.
TEST_F(CtlFilesTest, ImportsOfWhatIsNotARegularFileFailAtOnce) {
    ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
    fs::create_directory(folder.path() / "dir");
    const std::string dir = "--dir " + folder.path().string() + " --no-desktop ";
    const std::vector<std::string> sources = {"/dev/zero", (folder.path() / "pipe").string(),
                                              (folder.path() / "dir").string()};
    for (const auto& source : sources) {
        for (const char* command : {"import ", "macros import "}) {
            auto [status, out] = RunCtl(dir + command + source);
            EXPECT_EQ(status, 1) << command << source << ": " << out;
            EXPECT_NE(out.find(source + ": not a regular file"), std::string::npos) << out;
        }
    }
    // K3 still holds kConfig's 15, so no import wrote to config.ini.
    EXPECT_EQ(Key("K3"), "15");
}

TEST_F(CtlFilesTest, ExportsRefuseAFileThatIsNotTextAndLeaveItsBytes) {
    // A macro file with no macros, so both exports have a source to read.
    folder.write("Macro_EN.dat", "[Macros]\nmacroNum=0\n");
    const char raw[] = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x10";
    // sizeof raw - 1 drops only the literal's final NUL; the embedded NULs stay, which
    // constructing from the bare pointer would cut at.
    const std::string picture(raw, sizeof raw - 1);
    const std::string dir = "--dir " + folder.path().string() + " --no-desktop ";
    for (const char* command : {"export ", "macros export "}) {
        // Written again before each command so both meet the same bytes.
        const auto target = folder.write("photo.png", picture);
        auto [status, out] = RunCtl(dir + command + target.string());
        EXPECT_EQ(status, 1) << command << out;
        EXPECT_NE(out.find(target.string() + ": it is not a text file"), std::string::npos) << out;
        EXPECT_EQ(test::ReadAll(target), picture) << command;
    }
}

// Lock files from earlier runs lie beside the settings; after both exports the out folder holds
// only the two targets, and the old locks are gone.
TEST_F(CtlFilesTest, ExportsLeaveNothingBesideTheFileAndOldLockFilesGo) {
    folder.write("config.ini.lock", "");
    folder.write("Macro_EN.dat.lock", "");
    folder.write("Macro_EN.dat", "[Macros]\nmacroNum=0\n");
    fs::create_directory(folder.path() / "out");
    const std::string dir = "--dir " + folder.path().string() + " --no-desktop ";
    ASSERT_EQ(RunCtl(dir + "export " + (folder.path() / "out" / "mine.ini").string()).first, 0);
    ASSERT_EQ(RunCtl(dir + "macros export " + (folder.path() / "out" / "m.dat").string()).first, 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path() / "out"))
        names.push_back(entry.path().filename().string());
    // Sorted because directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"m.dat", "mine.ini"}));
    EXPECT_FALSE(fs::exists(folder.path() / "config.ini.lock"));
    EXPECT_FALSE(fs::exists(folder.path() / "Macro_EN.dat.lock"));
}

} // namespace
} // namespace tq580
