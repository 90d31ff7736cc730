// Profiles that follow the application in front on KDE Plasma (Wayland), end
// to end: `tq580ctl run`, and the window, against tq580-emu on a headless
// KWin of the test's own and its private session bus, with two small Wayland
// clients of their own programs (weston-flower, weston-clickdot), activated
// through KWin. The program's KWin script goes when a stop signal ends it.
#include "ini/profile_strings.h"
#include "tests/common/app_follow_fixture.h"
#include "tests/common/kwin_server.h"

#include <gtest/gtest.h>

namespace tq580::test {
namespace {

class AppFollowKwinTest : public AppFollowTest {
  protected:
    void SetUp() override {
        for (const char* client : {"/usr/bin/weston-flower", "/usr/bin/weston-clickdot"})
            if (!fs::exists(client)) GTEST_SKIP() << client << " is not installed (weston)";
        fs::create_directories(dir_ / "kwin");
        kwin_ = std::make_unique<KwinServer>(dir_ / "kwin");
        if (!kwin_->skipReason().empty()) GTEST_SKIP() << kwin_->skipReason();
        // Rules by the program's name, in another case than KWin tells it.
        writeSettings("weston-flower=2\nWESTON-CLICKDOT=3\n");
        // A Plasma session: KWin and no notification service on its bus (the
        // switch must not wait for one).
        env_ = kwin_->clientEnvironment();
        startServer();
    }

    // Starts `program` (under /usr/bin) and waits until KWin shows its
    // window; KWin gives a new window the focus.
    void open(const std::string& program) {
        const pid_t pid = SpawnProgram({"/usr/bin/" + program}, {.env = env_, .quiet = true});
        ASSERT_GT(pid, 0);
        clients_.push_back(pid);
        ASSERT_TRUE(WaitUntil([&] { return kwin_->shows(program); })) << program << " never showed";
    }
    void activate(const std::string& program) { ASSERT_TRUE(kwin_->activate(program)) << program; }

    // The script of the program under test, while it runs, and its file.
    std::string scriptName() const { return "io.github.tq580.tq580.focus-" + std::to_string(run_); }
    bool scriptFileLeft() const {
        for (const auto& entry : fs::directory_iterator(kwin_->runtimeFolder()))
            if (entry.path().filename().string().starts_with("tq580-focus-")) return true;
        return false;
    }
    // A stop signal unloads the script and leaves no file behind.
    void expectStopUnloads() {
        const std::string name = scriptName();
        EXPECT_TRUE(kwin_->scriptLoaded(name));
        EXPECT_FALSE(scriptFileLeft()) << "KWin has read the script: its file goes";
        EXPECT_EQ(stopProgram(), 0);
        // KWin lets go of an unloaded script on its next turn.
        EXPECT_TRUE(WaitUntil([&] { return !kwin_->scriptLoaded(name); }))
            << "the script outlived the program";
        EXPECT_FALSE(scriptFileLeft());
    }

    std::unique_ptr<KwinServer> kwin_;
};

// 48 ms = 06, 160 ms = 14, 240 ms = 1E units of 8 ms.
TEST_F(AppFollowKwinTest, ActivatingAnApplicationAppliesItsProfileOnce) {
    open("weston-flower"); // in front at start: after the start-up push, its profile
    startRun();
    EXPECT_EQ(firePerApply(2), (std::vector<std::string>{"06", "14"}));
    open("weston-clickdot");
    EXPECT_EQ(firePerApply(3), (std::vector<std::string>{"06", "14", "1E"}));
    activate("weston-flower");
    activate("weston-flower"); // the same again: nothing
    activate("weston-clickdot");
    EXPECT_EQ(firePerApply(5), (std::vector<std::string>{"06", "14", "1E", "14", "1E"}));
    // Each apply is the whole fifteen reports: eight buttons among them.
    EXPECT_EQ(count("07 10 "), 5u * 8u);
    EXPECT_EQ(ini::GetProfileString(prog_ / "config.ini", "Init", "CurConfig", 8), "3");
    expectStopUnloads();
}

TEST_F(AppFollowKwinTest, TheWindowFollowsToo) {
    open("weston-flower");
    open("weston-clickdot");
    startWindow();
    // Up once KWin shows it; it takes the focus, which changes nothing.
    ASSERT_TRUE(WaitUntil([&] { return kwin_->shows("tq580"); })) << "the window never showed";
    // The start-up push, then the profile of the application in front then.
    ASSERT_EQ(firePerApply(2), (std::vector<std::string>{"06", "1E"}));
    activate("weston-flower");
    EXPECT_EQ(firePerApply(3), (std::vector<std::string>{"06", "1E", "14"}));
    activate("weston-clickdot");
    activate("weston-clickdot");
    EXPECT_EQ(firePerApply(4), (std::vector<std::string>{"06", "1E", "14", "1E"}));
    activate("weston-flower");
    EXPECT_EQ(firePerApply(5), (std::vector<std::string>{"06", "1E", "14", "1E", "14"}));
    expectStopUnloads();
}

} // namespace
} // namespace tq580::test
