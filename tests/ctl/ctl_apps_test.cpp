// `tq580ctl apps` on the settings file: the rules round trip, what it
// refuses, and a broken rules section beside intact profiles.
#include "tests/common/emulator_test.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

namespace tq580::test {
namespace {

// The tool binary from the build folder, with the same path for every test in this file.
const std::string kCtl = std::string(TQ580_PROGRAM_DIR) + "/tq580ctl";

// Each test gets its own TempFolder with a settings file of one profile, so the tests share no
// files.
class CtlAppsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // CurConfig and one [Config1] section: enough for show to work and for the tests to see
        // whether the profiles stay untouched.
        dir_.write("prog/config.ini", "[Init]\nCurConfig=1\nVER_SEL=1\n[Config1]\nK0=1\nFIRE_TIME=100\n");
    }
    // Runs `apps ARGS` with --no-desktop against the temporary folder; returns the exit status and
    // the output.
    std::pair<int, std::string> Ctl(const std::string& args) {
        return RunShell(kCtl + " --dir " + (dir_ / "prog").string() + " --no-desktop apps " + args);
    }
    // The file is read back raw so that its bytes can be compared exactly.
    std::string Config() const { return ReadAll(dir_ / "prog" / "config.ini"); }

    TempFolder dir_;
};

// Names match without regard to case but keep their first spelling: "set xclock 4" updates
// XClock's rule, still listed as "XClock=4", and "remove FIREFOX" removes firefox.
TEST_F(CtlAppsTest, RulesRoundTrip) {
    EXPECT_EQ(Ctl("list"), std::make_pair(0, std::string("default=none\n")));
    for (const char* command :
         {"set XClock 2", "set firefox 3", "default 5", "set xclock 4", "remove FIREFOX"})
        EXPECT_EQ(Ctl(command).first, 0) << command;
    // Rules are listed with the default last.
    EXPECT_EQ(Ctl("list"), std::make_pair(0, std::string("XClock=4\ndefault=5\n")));
    EXPECT_EQ(Ctl("default none").first, 0);
    // After "default none" the default line is gone from the file, and the list still shows
    // "default=none".
    EXPECT_EQ(Ctl("list").second, "XClock=4\ndefault=none\n");
    // The profiles are where they were.
    EXPECT_EQ(Config(),
              "[Init]\nCurConfig=1\nVER_SEL=1\n[Config1]\nK0=1\nFIRE_TIME=100\n\n[AppProfiles]\nXClock=4\n");
}

// Each bad line must exit with status 2 and a "tq580ctl: " message. Profiles outside 1-5, names
// '*', 'a=b' or '[x', missing arguments and an unknown subcommand all count.
TEST_F(CtlAppsTest, RefusesBadArgumentsWithoutTouchingTheFile) {
    const std::string before = Config();
    for (const char* command :
         {"set XClock 6", "set XClock 0", "set XClock two", "set '*' 2", "set 'a=b' 2", "set '[x' 1",
          "remove nothing", "default 9", "default", "set XClock", "rename a b"}) {
        const auto [status, out] = Ctl(command);
        EXPECT_EQ(status, 2) << command << ": " << out;
        EXPECT_NE(out.find("tq580ctl: "), std::string::npos) << command;
    }
    // A refused command leaves the file exactly as it was.
    EXPECT_EQ(Config(), before);
}

TEST_F(CtlAppsTest, AReadOnlyFileIsSaidSo) {
    // Owner and group may only read, so saving a rule must fail with status 1 and name the file.
    fs::permissions(dir_ / "prog" / "config.ini", fs::perms::owner_read | fs::perms::group_read);
    const auto [status, out] = Ctl("set XClock 2");
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("config.ini"), std::string::npos) << out;
}

// One rule out of range and one with a bad name are each reported as "left out", while XClock is
// still listed and the command succeeds.
TEST_F(CtlAppsTest, ABrokenSectionListsTheGoodRulesAndNamesTheRest) {
    dir_.write("prog/config.ini", "[Init]\nCurConfig=1\nVER_SEL=1\n[AppProfiles]\nXClock=2\nxeyes=9\n*=x\n"
                                  "[Config1]\nK0=1\nFIRE_TIME=100\n");
    const auto [status, out] = Ctl("list");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("left out: [AppProfiles] xeyes=9: the profile must be 1-5"), std::string::npos) << out;
    EXPECT_NE(out.find("left out: [AppProfiles] *=x"), std::string::npos) << out;
    EXPECT_NE(out.find("XClock=2\ndefault=none\n"), std::string::npos) << out;
    // A broken rules section does not stop show from reading the profile beside it.
    const auto [showStatus, shown] =
        RunShell(kCtl + " --dir " + (dir_ / "prog").string() + " --no-desktop show");
    EXPECT_EQ(showStatus, 0) << shown;
    EXPECT_NE(shown.find("FIRE_TIME=100\n"), std::string::npos) << shown;
}

// A window's class is anybody's text: listed, it must not reach the terminal
// as escape sequences, nor as bytes that are not UTF-8.
TEST_F(CtlAppsTest, NamesReachTheTerminalEscaped) {
    // Names hold ESC and BEL, bytes that are not UTF-8, U+009B encoded as C2 9B, and a backslash.
    dir_.write("prog/config.ini", "[Init]\nCurConfig=1\n[AppProfiles]\n\x1B]0;owned\x07=2\nbad\xFF\x9B=3\n"
                                  "\xC2\x9B"
                                  "31m=4\nback\\slash=5\n\x1B[2J=x\n");
    const auto [status, out] = Ctl("list");
    EXPECT_EQ(status, 0) << out;
    // No raw ESC or BEL may reach the output.
    EXPECT_EQ(out.find('\x1B'), std::string::npos) << out;
    EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
    EXPECT_NE(out.find("\\x1B]0;owned\\x07=2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("bad\\xFF\\x9B=3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\\u009B31m=4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("back\\slash=5\n"), std::string::npos) << out;
    // Names in the "left out" lines are escaped too.
    EXPECT_NE(out.find("left out: [AppProfiles] \\x1B[2J=x"), std::string::npos) << out;
}

// An older version let the rules grow the file past what a read takes: every
// start is refused then, saying how to repair it, and remove and clear can.
TEST_F(CtlAppsTest, AFileGrownTooLargeIsRefusedAndCanBeRepaired) {
    // Names as long as one command-line argument may be; one fewer fits again.
    const std::string big(100'000, 'n');
    // Each line is 3 + 100000 + 3 = 100006 bytes. 168 of them make 16,801,008 bytes, above 16 MiB
    // (16,777,216); 167 make 16,701,002, below it.
    std::string grown = "[Init]\nCurConfig=1\nVER_SEL=1\n[AppProfiles]\n";
    // The numbers 100 to 267 give every name a distinct three-digit start, so all names differ and
    // have one length.
    for (int i = 100; i < 268; ++i)
        grown += std::to_string(i) + big + "=2\n";
    grown += "[Config1]\nK0=1\nFIRE_TIME=100\n";
    ASSERT_GT(grown.size(), 16u << 20);
    dir_.write("prog/config.ini", grown);
    const std::string show = kCtl + " --dir " + (dir_ / "prog").string() + " --no-desktop show";
    const auto [refused, said] = RunShell(show);
    // Failure messages are cut to 300 bytes, so a 16 MB output is never printed.
    EXPECT_EQ(refused, 1) << said.substr(0, 300);
    EXPECT_NE(said.find("tq580ctl apps clear"), std::string::npos) << said.substr(0, 300);

    // Removing the single rule "100…" brings the file back under the limit, and show works again.
    const auto [removed, out] = Ctl("remove 100" + big);
    EXPECT_EQ(removed, 0) << out.substr(0, 300);
    EXPECT_EQ(RunShell(show).first, 0);
    EXPECT_EQ(Config().find("100" + big), std::string::npos);

    // The grown file is written again so that clear starts from the same state.
    dir_.write("prog/config.ini", grown);
    const auto [cleared, clearOut] = Ctl("clear");
    EXPECT_EQ(cleared, 0) << clearOut.substr(0, 300);
    // Clear empties the section but keeps its header and every other section.
    EXPECT_EQ(Config(), "[Init]\nCurConfig=1\nVER_SEL=1\n[AppProfiles]\n[Config1]\nK0=1\nFIRE_TIME=100\n");
    // A name of 256 bytes is refused, and the message gives the 255-byte limit.
    const std::string tooLong(256, 'x');
    const auto [bounded, boundOut] = Ctl("set " + tooLong + " 2");
    EXPECT_NE(bounded, 0);
    EXPECT_NE(boundOut.find("at most 255 bytes"), std::string::npos) << boundOut;
}

} // namespace
} // namespace tq580::test
