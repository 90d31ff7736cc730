// The follower between a focus watcher and the controller, and the
// notifications of what changed, with a scripted watcher and a recording
// notifier (no mouse: a switch selects and saves the profile).
#include "app/feedback_notices.h"
#include "app/profile_follower.h"
#include "ini/profile_strings.h"
#include "tests/apply/fakes.h"
#include "tests/common/counting_file_store.h"
#include "tests/common/scripted_focus_watcher.h"
#include "tests/common/scripted_prompts.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <deque>
#include <unistd.h>

namespace tq580::test {
namespace {

class RecordingNotifier final : public Notifier {
  public:
    void show(const std::string& summary, const std::string& body) override {
        shown.push_back(summary + " | " + body);
    }
    std::vector<std::string> shown;
};

constexpr const char* kProfile = "K0=1\nK1=2\nK2=3\nK3=15\nK4=16\nK5=5\nK6=4\nK7=13\nDPI_LEVEL=1\n"
                                 "DPI_SET0=4\nDPI_SET_EN0=1\nDPI_SET1=6\nDPI_SET_EN1=1\nDPI_SET2=8\n"
                                 "DPI_SET_EN2=1\nDPI_SET3=10\nDPI_SET_EN3=1\nUSB_SPEED=2\nFIRE_TIME=50\n";

class ProfileFollowerTest : public ::testing::Test {
  protected:
    void write(const std::string& init, const std::string& extra) {
        std::string text = "[Init]\n" + init + "\n";
        for (int p = 1; p <= 5; ++p)
            text += "[Config" + std::to_string(p) + "]\n" + kProfile;
        dir_.write("config.ini", text + extra);
    }

    std::unique_ptr<Controller> make() {
        ControllerParts parts;
        parts.openBus = [](std::string& error) {
            error = "no bus in this test";
            return std::unique_ptr<HidBus>();
        };
        parts.clock = std::make_unique<SteadyClock>();
        parts.desktop = std::make_unique<RecordingDesktop>(std::make_shared<CallLog>(), 4, 1);
        auto controller =
            std::make_unique<Controller>(ProgramFiles::Portable(dir_.path()), std::move(parts), prompts_);
        EXPECT_TRUE(controller->profiles().loadSettings().done());
        return controller;
    }

    std::unique_ptr<ProfileFollower> follow(Controller& controller, FeedbackNotices* notices = nullptr) {
        return std::make_unique<ProfileFollower>(
            controller, std::make_unique<ScriptedFocusWatcher>(focus_),
            [this, notices](std::int32_t profile, const std::string& app, const ApplyResult&) {
                switches_.push_back(app + "=" + std::to_string(profile));
                if (notices) notices->profileSwitched(profile, app);
            },
            std::vector<std::string>{"tq580"});
    }

    void focus(std::vector<std::string> names) { focus_.push_back(FocusedApp{std::move(names)}); }

    TempFolder dir_;
    ScriptedPrompts prompts_;
    std::deque<FocusedApp> focus_;
    std::vector<std::string> switches_;
};

TEST_F(ProfileFollowerTest, SwitchesAndSavesSkippingTheProgramsOwnWindow) {
    write("CurConfig=1\nVER_SEL=1", "[AppProfiles]\nXClock=2\nxeyes=3\n");
    auto controller = make();
    auto follower = follow(*controller);
    focus({"XClock", "xclock"});
    focus({"tq580", "tq580"}); // the rules dialog in front: not a focus change that counts
    focus({"XClock", "xclock"});
    focus({"XEyes", "xeyes"});
    follower->readable();
    EXPECT_EQ(switches_, (std::vector<std::string>{"XClock=2", "XEyes=3"}));
    EXPECT_EQ(controller->currentProfile(), 3);
    EXPECT_EQ(ini::GetProfileString(dir_ / "config.ini", "Init", "CurConfig", 8), "3");
    EXPECT_EQ(follower->lastApp().names.front(), "XEyes");
}

TEST_F(ProfileFollowerTest, RulesWrittenMeanwhileCountFromTheNextFocusChange) {
    write("CurConfig=1\nVER_SEL=1", "");
    auto controller = make();
    auto follower = follow(*controller);
    focus({"Kate"});
    follower->readable();
    EXPECT_TRUE(switches_.empty());
    ASSERT_TRUE(SetAppRule(dir_ / "config.ini", "kate", 4));
    ASSERT_TRUE(SetDefaultAppProfile(dir_ / "config.ini", 5));
    focus({"XClock"});
    focus({"Kate"});
    follower->readable();
    EXPECT_EQ(switches_, (std::vector<std::string>{"XClock=5", "Kate=4"}));
}

TEST_F(ProfileFollowerTest, CaptureTakesTheNextApplicationInsteadOfTheRules) {
    write("CurConfig=1\nVER_SEL=1", "[AppProfiles]\nXClock=2\n");
    auto controller = make();
    auto follower = follow(*controller);
    std::vector<std::string> captured;
    follower->captureNext([&](const FocusedApp& app) { captured.push_back(app.shownName()); });
    focus({"tq580"});
    focus({"XClock"});
    focus({"XEyes"});
    follower->readable();
    EXPECT_EQ(captured, (std::vector<std::string>{"XClock"}));
    EXPECT_TRUE(switches_.empty()); // xeyes has no rule; xclock went to the capture
}

TEST_F(ProfileFollowerTest, NoticesInBothLanguagesAndNoneWhenTurnedOff) {
    struct Case {
        const char* init;
        const char* extra;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"CurConfig=1\nVER_SEL=1",
         "",
         {"DPI 1600 | Step 2, chosen with the mouse's button",
          "Report rate | Step 4 of 4, chosen with the mouse's button",
          "Profile 2 | For XClock, the application in front"}},
        {"CurConfig=1\nVER_SEL=0",
         "",
         {"DPI 1600 | 第 2 档，由鼠标按键选择", "回报率 | 第 4 档（共 4 档），由鼠标按键选择",
          "配置 2 | 用于前台程序 XClock"}},
        {"CurConfig=1\nVER_SEL=1", "[Notifications]\nShow=0\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.init + std::string(" ") + c.extra);
        write(c.init, std::string("[AppProfiles]\nXClock=2\n") + c.extra);
        auto controller = make();
        RecordingNotifier notifier;
        FeedbackNotices notices(*controller, notifier);
        auto follower = follow(*controller, &notices);
        // As the player reports a press of the DPI and the report-rate buttons.
        notices.dpiStepChangedByMouse(1);
        notices.usbSpeedChangedByMouse(3);
        focus({"XClock"});
        follower->readable();
        EXPECT_EQ(notifier.shown, c.shown);
        // The body says more than the summary, never the summary again.
        for (const auto& s : notifier.shown)
            EXPECT_EQ(s.find(s.substr(0, s.find(" | ")), s.find(" | ")), std::string::npos) << s;
    }
}

// A window's class goes into the notification body, which servers render as
// markup and which the bus carries only as UTF-8: escaped, and every switch
// is told, whatever bytes the class holds.
TEST_F(ProfileFollowerTest, ApplicationNamesAreEscapedInNotices) {
    const std::string amp = "<b>R&D</b>";
    const std::string notUtf8 = "app\xFF\xC0x";
    write("CurConfig=1\nVER_SEL=1", "[AppProfiles]\n" + amp + "=2\n" + notUtf8 + "=3\n");
    auto controller = make();
    RecordingNotifier notifier;
    FeedbackNotices notices(*controller, notifier);
    auto follower = follow(*controller, &notices);
    focus({amp});
    focus({notUtf8});
    follower->readable();
    EXPECT_EQ(notifier.shown, (std::vector<std::string>{
                                  "Profile 2 | For &lt;b&gt;R&amp;D&lt;/b&gt;, the application in front",
                                  "Profile 3 | For app\xEF\xBF\xBD\xEF\xBF\xBDx, the application in front",
                              }));
}

// A switch names the profile in the summary (plain text, markup left as
// written): a name from the file, one given meanwhile, a factory name in the
// interface language, and none; the body names the application only.
TEST_F(ProfileFollowerTest, NoticesNameTheProfile) {
    struct Case {
        const char* init;
        const char* name;  // [Config2] Name, nullptr: no key
        const char* given; // set through the controller after the start, nullptr: none
        std::string shown;
    };
    const Case cases[] = {
        {"CurConfig=1\nVER_SEL=1", "Office", nullptr,
         "Profile 2 · Office | For XCalc, the application in front"},
        {"CurConfig=1\nVER_SEL=0", "Office", nullptr, "配置 2 · 办公 | 用于前台程序 XCalc"},
        {"CurConfig=1\nVER_SEL=1", "Office", "Tom & <Jerry>",
         "Profile 2 · Tom & <Jerry> | For XCalc, the application in front"},
        {"CurConfig=1\nVER_SEL=1", "Office", "", "Profile 2 | For XCalc, the application in front"},
        {"CurConfig=1\nVER_SEL=1", nullptr, nullptr, "Profile 2 | For XCalc, the application in front"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.init) + " " + (c.name ? c.name : "-") + " " + (c.given ? c.given : "-"));
        write(c.init, "[AppProfiles]\nXCalc=2\n");
        if (c.name) {
            ASSERT_TRUE(ini::WriteProfileString(dir_ / "config.ini", "Config2", "Name", c.name));
        }
        auto controller = make();
        if (c.given) {
            ASSERT_TRUE(controller->profiles().setProfileName(2, c.given).done());
        }
        RecordingNotifier notifier;
        FeedbackNotices notices(*controller, notifier);
        auto follower = follow(*controller, &notices);
        focus({"XCalc"});
        follower->readable();
        EXPECT_EQ(notifier.shown, (std::vector<std::string>{c.shown}));
    }
}

// The rules are kept parsed: focus changes read the file again only when it
// changed, and a change of the rules counts from the next focus change.
TEST_F(ProfileFollowerTest, RulesAreReadAgainOnlyWhenTheFileChanged) {
    write("CurConfig=1\nVER_SEL=1", "[AppProfiles]\nXClock=1\nXEyes=1\n");
    auto controller = make();
    auto follower = follow(*controller);
    CountingFileStore files;
    for (int i = 0; i < 5; ++i) {
        focus({"XClock"});
        focus({"XEyes"});
    }
    follower->readable();
    EXPECT_EQ(files.reads("config.ini"), 0);
    EXPECT_TRUE(switches_.empty());
    ASSERT_TRUE(SetAppRule(dir_ / "config.ini", "xclock", 4));
    focus({"XClock"});
    follower->readable();
    EXPECT_EQ(switches_, (std::vector<std::string>{"XClock=4"}));
}

} // namespace
} // namespace tq580::test
