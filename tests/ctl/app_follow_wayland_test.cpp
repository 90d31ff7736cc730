// Profiles that follow the application in front on a wlroots compositor, end
// to end: `tq580ctl run`, and the window, against tq580-emu on a headless
// sway of the test's own, with two terminals (foot) of their own app ids.
#include "ini/profile_strings.h"
#include "tests/common/emulator_test.h"
#include "tests/common/sway_server.h"

#include <gtest/gtest.h>

#include <csignal>

namespace tq580::test {
namespace {

const std::string kCtl = std::string(TQ580_PROGRAM_DIR) + "/tq580ctl";
const std::string kFoot = "/usr/bin/foot";

// A profile whose fire time tells it apart on the wire: the last report of
// every apply is SetFireTime "07 12 00 <ms / 8>".
std::string Profile(int fireTimeMs) {
    return "K0=1\nK1=2\nK2=3\nK3=15\nK4=16\nK5=5\nK6=4\nK7=13\nDPI_LEVEL=0\nDPI_SET0=4\nDPI_SET_EN0=1\n"
           "DPI_SET1=6\nDPI_SET_EN1=1\nDPI_SET2=8\nDPI_SET_EN2=1\nDPI_SET3=10\nDPI_SET_EN3=1\nDPI_SPEED=5\n"
           "WHEEL_SPEED=2\nUSB_SPEED=2\nFIRE_TIME=" +
           std::to_string(fireTimeMs) + "\n";
}

class AppFollowWaylandTest : public EmulatorTest {
  protected:
    void SetUp() override {
        if (!fs::exists(kFoot)) GTEST_SKIP() << "foot is not installed";
        fs::create_directories(dir_ / "sway");
        sway_ = std::make_unique<SwayServer>(dir_ / "sway", 1, QColor(Qt::black));
        if (!sway_->skipReason().empty()) GTEST_SKIP() << sway_->skipReason();
        prog_ = dir_ / "prog";
        fs::create_directories(prog_);
        std::ofstream(prog_ / "config.ini") << "[Init]\nCurConfig=1\nVER_SEL=1\n[Config1]\n"
                                            << Profile(48) << "[Config2]\n"
                                            << Profile(160) << "[Config3]\n"
                                            << Profile(240) << "[AppProfiles]\nOne=2\ntwo=3\n";
        env_ = sway_->clientEnvironment();
        // No notification service: the switch must not wait for one.
        env_.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir_ / "no-bus").string());
        startServer();
    }
    void TearDown() override {
        if (run_ > 0) {
            ::kill(run_, SIGTERM);
            WaitForExit(run_);
        }
        for (pid_t client : clients_) {
            ::kill(client, SIGTERM);
            WaitForExit(client);
        }
    }

    // A terminal with app id `appId`; sway gives a new window the focus.
    void open(const std::string& appId) {
        const pid_t pid =
            SpawnProgram({kFoot, "--app-id=" + appId, "sleep", "600"}, {.env = env_, .quiet = true});
        ASSERT_GT(pid, 0);
        clients_.push_back(pid);
        ASSERT_TRUE(WaitUntil([&] {
            for (const auto& w : sway_->windows())
                if (w.appId == appId) return true;
            return false;
        })) << appId
            << " never showed";
    }
    // The window instead of the service, in the same folder with the skin
    // and macros of the build.
    void startWindow() {
        const fs::path build = TQ580_PROGRAM_DIR;
        fs::copy(build / "skins", prog_ / "skins",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy_file(build / "skins/INI_CN/defMacro.dat", prog_ / "Macro_CN.dat");
        fs::copy_file(build / "skins/INI_EN/defMacro.dat", prog_ / "Macro_EN.dat");
        fs::copy_file(build / "constMacro.dat", prog_ / "constMacro.dat");
        run_ = SpawnProgram({(build / "tq580").string(), "--dir", prog_.string(), "--emulator", socket_},
                            {.env = env_});
        ASSERT_GT(run_, 0);
        // Up once sway shows its window (which takes the focus: not an application to follow).
        ASSERT_TRUE(WaitUntil([&] {
            for (const auto& w : sway_->windows())
                if (w.appId == "io.github.tq580.tq580") return true;
            return false;
        })) << "the window never showed";
    }
    void focus(const std::string& appId) { ASSERT_TRUE(sway_->command("[app_id=" + appId + "] focus")); }

    // The fire-time byte of every apply so far, once there are at least `count`.
    std::vector<std::string> firePerApply(std::size_t count) {
        std::vector<std::string> fire;
        WaitUntil([&] {
            fire.clear();
            for (const auto& hex : featureReports())
                if (hex.starts_with("07 12 ")) fire.push_back(hex.substr(9, 2));
            return fire.size() >= count;
        });
        return fire;
    }

    std::unique_ptr<SwayServer> sway_;
    fs::path prog_;
    std::vector<std::string> env_;
    pid_t run_ = -1;
    std::vector<pid_t> clients_;
};

// 48 ms = 06, 160 ms = 14, 240 ms = 1E units of 8 ms.
TEST_F(AppFollowWaylandTest, FocusingAnApplicationAppliesItsProfileOnce) {
    open("one"); // in front at start: after the start-up push, its profile (the rule in another case)
    run_ = SpawnProgram({kCtl, "--dir", prog_.string(), "--emulator", socket_, "--no-desktop", "run"},
                        {.env = env_});
    ASSERT_GT(run_, 0);
    EXPECT_EQ(firePerApply(2), (std::vector<std::string>{"06", "14"}));
    open("two");
    EXPECT_EQ(firePerApply(3), (std::vector<std::string>{"06", "14", "1E"}));
    focus("one");
    focus("one"); // the same again: nothing
    focus("two");
    EXPECT_EQ(firePerApply(5), (std::vector<std::string>{"06", "14", "1E", "14", "1E"}));
    EXPECT_EQ(ini::GetProfileString(prog_ / "config.ini", "Init", "CurConfig", 8), "3");
}

TEST_F(AppFollowWaylandTest, TheWindowFollowsToo) {
    open("one");
    open("two");
    startWindow();
    // The start-up push, then the profile of the application in front then;
    // the window taking the focus when it shows changes nothing.
    ASSERT_EQ(firePerApply(2), (std::vector<std::string>{"06", "1E"}));
    focus("one");
    EXPECT_EQ(firePerApply(3), (std::vector<std::string>{"06", "1E", "14"}));
    focus("two");
    EXPECT_EQ(firePerApply(4), (std::vector<std::string>{"06", "1E", "14", "1E"}));
}

} // namespace
} // namespace tq580::test
