// `tq580ctl apps` on the settings file: the rules round trip, what it
// refuses, and a broken rules section beside intact profiles.
#include "tests/common/emulator_test.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

namespace tq580::test {
namespace {

// Every test runs the built executable as its own process, so exit statuses and messages are
// checked as a user meets them.
const std::string kCtl = std::string(TQ580_PROGRAM_DIR) + "/tq580ctl";

// Each test gets a fresh temporary folder whose prog/config.ini holds one profile and no
// [AppProfiles] section.
class CtlAppsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.write("prog/config.ini", "[Init]\nCurConfig=1\nVER_SEL=1\n[Config1]\nK0=1\nFIRE_TIME=100\n");
    }
    std::pair<int, std::string> Ctl(const std::string& args) {
        // The arguments are pasted into a shell command, so quotes such as '*' in the tests are
        // shell quoting and never reach tq580ctl.
        return RunShell(kCtl + " --dir " + (dir_ / "prog").string() + " --no-desktop apps " + args);
    }
    std::string Config() const { return ReadAll(dir_ / "prog" / "config.ini"); }

    TempFolder dir_;
};

TEST_F(CtlAppsTest, RulesRoundTrip) {
    EXPECT_EQ(Ctl("list"), std::make_pair(0, std::string("default=none\n")));
    // Rule names match without regard to case: "set xclock 4" replaces XClock's 2 and keeps the
    // first spelling, and "remove FIREFOX" drops firefox.
    for (const char* command :
         {"set XClock 2", "set firefox 3", "default 5", "set xclock 4", "remove FIREFOX"})
        EXPECT_EQ(Ctl(command).first, 0) << command;
    EXPECT_EQ(Ctl("list"), std::make_pair(0, std::string("XClock=4\ndefault=5\n")));
    // "default none" clears the default, which then leaves no key of its own in the file, unlike
    // XClock=4.
    EXPECT_EQ(Ctl("default none").first, 0);
    EXPECT_EQ(Ctl("list").second, "XClock=4\ndefault=none\n");
    // The profiles are where they were.
    EXPECT_EQ(Config(),
              "[Init]\nCurConfig=1\nVER_SEL=1\n[Config1]\nK0=1\nFIRE_TIME=100\n\n[AppProfiles]\nXClock=4\n");
}

// Each command is refused with status 2 and a "tq580ctl: " message: profiles 6, 0 and "two", names
// holding *, = or [, a rule not there, a default of 9, missing arguments and an unknown
// subcommand.
TEST_F(CtlAppsTest, RefusesBadArgumentsWithoutTouchingTheFile) {
    const std::string before = Config();
    for (const char* command :
         {"set XClock 6", "set XClock 0", "set XClock two", "set '*' 2", "set 'a=b' 2", "set '[x' 1",
          "remove nothing", "default 9", "default", "set XClock", "rename a b"}) {
        const auto [status, out] = Ctl(command);
        EXPECT_EQ(status, 2) << command << ": " << out;
        EXPECT_NE(out.find("tq580ctl: "), std::string::npos) << command;
    }
    // All eleven refusals together leave the file byte for byte as it was.
    EXPECT_EQ(Config(), before);
}

// A file that cannot be written gives status 1, not the 2 of a bad argument, and the message names
// the file.
TEST_F(CtlAppsTest, AReadOnlyFileIsSaidSo) {
    fs::permissions(dir_ / "prog" / "config.ini", fs::perms::owner_read | fs::perms::group_read);
    const auto [status, out] = Ctl("set XClock 2");
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("config.ini"), std::string::npos) << out;
}

TEST_F(CtlAppsTest, ABrokenSectionListsTheGoodRulesAndNamesTheRest) {
    // The bad lines sit between valid ones; list still exits 0, names each dropped line after
    // "left out:", and prints the one good rule and the default.
    dir_.write("prog/config.ini", "[Init]\nCurConfig=1\nVER_SEL=1\n[AppProfiles]\nXClock=2\nxeyes=9\n*=x\n"
                                  "[Config1]\nK0=1\nFIRE_TIME=100\n");
    const auto [status, out] = Ctl("list");
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("left out: [AppProfiles] xeyes=9: the profile must be 1-5"), std::string::npos) << out;
    EXPECT_NE(out.find("left out: [AppProfiles] *=x"), std::string::npos) << out;
    EXPECT_NE(out.find("XClock=2\ndefault=none\n"), std::string::npos) << out;
    // show, outside apps, still reads [Config1] past the broken section.
    const auto [showStatus, shown] =
        RunShell(kCtl + " --dir " + (dir_ / "prog").string() + " --no-desktop show");
    EXPECT_EQ(showStatus, 0) << shown;
    EXPECT_NE(shown.find("FIRE_TIME=100\n"), std::string::npos) << shown;
}

} // namespace
} // namespace tq580::test
