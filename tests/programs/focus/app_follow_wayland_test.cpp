// Profiles that follow the application in front on a wlroots compositor, end
// to end: `tq580ctl run`, and the window, against tq580-emu on a headless
// sway of the test's own, with two terminals (foot) of their own app ids.
#include "ini/profile_strings.h"
#include "tests/common/app_follow_fixture.h"
#include "tests/common/sway_server.h"

#include <gtest/gtest.h>

namespace tq580::test {
namespace {

const std::string kFoot = "/usr/bin/foot";

class AppFollowWaylandTest : public AppFollowTest {
  protected:
    void SetUp() override {
        if (!fs::exists(kFoot)) GTEST_SKIP() << "foot is not installed";
        fs::create_directories(dir_ / "sway");
        sway_ = std::make_unique<SwayServer>(dir_ / "sway", 1, QColor(Qt::black));
        if (!sway_->skipReason().empty()) GTEST_SKIP() << sway_->skipReason();
        writeSettings("One=2\ntwo=3\n");
        env_ = sway_->clientEnvironment();
        // No notification service: the switch must not wait for one.
        env_.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir_ / "no-bus").string());
        startServer();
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
    // The window, up once sway shows its window (which takes the focus: not
    // an application to follow).
    void startWindowShown() {
        startWindow();
        ASSERT_TRUE(WaitUntil([&] {
            for (const auto& w : sway_->windows())
                if (w.appId == "io.github.tq580.tq580") return true;
            return false;
        })) << "the window never showed";
    }
    void focus(const std::string& appId) { ASSERT_TRUE(sway_->command("[app_id=" + appId + "] focus")); }

    std::unique_ptr<SwayServer> sway_;
};

// 48 ms = 06, 160 ms = 14, 240 ms = 1E units of 8 ms.
TEST_F(AppFollowWaylandTest, FocusingAnApplicationAppliesItsProfileOnce) {
    open("one"); // in front at start: after the start-up push, its profile (the rule in another case)
    startRun();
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
    startWindowShown();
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
