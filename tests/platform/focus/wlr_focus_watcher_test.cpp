// The wlroots focus watcher against a headless sway of the test's own, with
// two terminals (foot) of different app ids: each focus change is reported
// once, in order; a watcher started later reports the window in front; a
// compositor without the manager is refused with the reason; a dead
// compositor ends the watcher.
#include "platform/focus/wlr_focus_watcher.h"
#include "tests/common/sway_server.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tied_child.h"
#include "tests/common/weston_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

namespace tq580::test {
namespace {

// The app ids `watcher` reports until `count` arrived, or a bound that only
// keeps a broken build from hanging passed.
std::vector<std::string> Reports(FocusWatcher& watcher, std::size_t count) {
    std::vector<std::string> seen;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.size() < count && !watcher.lost() && std::chrono::steady_clock::now() < giveUp) {
        pollfd ready{watcher.fd(), POLLIN, 0};
        ::poll(&ready, 1, 20);
        while (auto app = watcher.read())
            seen.push_back(app->known() ? app->shownName() : "");
    }
    return seen;
}

const std::string kFoot = "/usr/bin/foot";

class WlrFocusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kFoot)) GTEST_SKIP() << "foot is not installed";
        sway_ = std::make_unique<SwayServer>(dir_.path(), 1, QColor(Qt::black));
        if (!sway_->skipReason().empty()) GTEST_SKIP() << sway_->skipReason();
    }
    void TearDown() override {
        for (pid_t pid : terminals_) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // A terminal with app id `appId`, once sway shows it.
    void open(const std::string& appId) {
        const pid_t pid = SpawnTiedChild({kFoot, "--app-id=" + appId, "sleep", "600"},
                                         sway_->clientEnvironment(), {.quiet = true});
        ASSERT_GT(pid, 0);
        terminals_.push_back(pid);
        ASSERT_TRUE(HeadlessCompositor::WaitUntil([&] {
            for (const auto& w : sway_->windows())
                if (w.appId == appId) return true;
            return false;
        })) << appId
            << " never showed";
    }

    TempFolder dir_;
    std::unique_ptr<SwayServer> sway_;
    std::vector<pid_t> terminals_;
};

TEST_F(WlrFocusTest, EachFocusChangeIsReportedOnceInOrder) {
    std::string error;
    auto watcher = platform::StartWlrFocusWatcher(sway_->socketPath(), error);
    ASSERT_NE(watcher, nullptr) << error;
    EXPECT_FALSE(watcher->read()) << "no window yet";

    open("one"); // a new window takes the focus
    EXPECT_EQ(Reports(*watcher, 1), std::vector<std::string>{"one"});
    open("two");
    EXPECT_EQ(Reports(*watcher, 1), std::vector<std::string>{"two"});
    // Focusing the window in front again is no change; the next one is.
    for (const char* command : {"[app_id=one] focus", "[app_id=one] focus", "[app_id=two] focus"})
        ASSERT_TRUE(sway_->command(command)) << command;
    EXPECT_EQ(Reports(*watcher, 2), (std::vector<std::string>{"one", "two"}));

    // A watcher started now reports the window in front first.
    auto later = platform::StartWlrFocusWatcher(sway_->socketPath(), error);
    ASSERT_NE(later, nullptr) << error;
    const auto first = later->read();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->names, std::vector<std::string>{"two"});

    sway_->kill();
    Reports(*watcher, 1);
    EXPECT_TRUE(watcher->lost()) << "the compositor died";
}

TEST(WlrFocusWithoutManager, ACompositorWithoutTheManagerIsRefusedWithTheReason) {
    TempFolder dir;
    WestonServer weston(dir.path(), 1, QColor(Qt::black));
    if (!weston.skipReason().empty()) GTEST_SKIP() << weston.skipReason();
    std::string error;
    EXPECT_EQ(platform::StartWlrFocusWatcher(weston.socketPath(), error), nullptr);
    EXPECT_NE(error.find("foreign-toplevel"), std::string::npos) << error;

    EXPECT_EQ(platform::StartWlrFocusWatcher((dir.path() / "no-such-socket").string(), error), nullptr);
    EXPECT_NE(error.find("no Wayland compositor"), std::string::npos) << error;
}

} // namespace
} // namespace tq580::test
