// Profiles that follow the application in front, end to end: `tq580ctl run`
// against tq580-emu on a private Xvfb with openbox and small X clients of
// their own classes (xclock, xeyes), focused through the window manager.
#include "ini/profile_strings.h"
#include "macros/macro_files.h"
#include "macros/macro_store.h"
#include "tests/common/app_follow_fixture.h"
#include "tests/common/xvfb_server.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tq580::test {
namespace {

class AppFollowX11Test : public AppFollowTest {
  protected:
    void SetUp() override {
        for (const char* tool : {"openbox", "xclock", "xeyes", "xdotool"})
            if (!FindProgram(tool)) GTEST_SKIP() << tool << " is not installed";
        if (x_.display().empty()) GTEST_SKIP() << x_.why();
        writeSettings("XClock=2\nxeyes=3\n");
        // Button 3 plays user macro 1: a key held for 600 ms in all.
        MacroStore user;
        SetMacroName(user.userMacros[0], "slow");
        auto& m = user.userMacros[0];
        for (const std::uint16_t delay : {std::uint16_t{200}, std::uint16_t{200}, std::uint16_t{200}})
            m.events[m.eventCount++] = {0x04, 1, delay};
        m.events[m.eventCount++] = {0x04, 2, 15};
        user.userMacroCount = 1;
        ASSERT_TRUE(SaveUserMacros(user, prog_ / "Macro_EN.dat"));
        ASSERT_TRUE(SaveUserMacros(user, prog_ / "constMacro.dat"));

        env_ = {"DISPLAY=" + x_.display(), "XDG_RUNTIME_DIR=" + dir_.string(),
                // No notification service: the switch must not wait for one.
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir_ / "no-bus").string()};
        // New windows do not take the focus: only the test's activations move it.
        std::ofstream(dir_ / "rc.xml") << "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                                          "<focus><focusNew>no</focusNew></focus></openbox_config>\n";
        wm_ = SpawnProgram({*FindProgram("openbox"), "--config-file", (dir_ / "rc.xml").string()},
                           {.env = env_, .quiet = true});
        ASSERT_GT(wm_, 0);
        // openbox tells what it supports early in its start, before it takes
        // over the windows there and reads its events: a client window
        // mapped in between was seen never managed. It is up once its event
        // loop answers, switching to the second desktop and back.
        const std::string xdotool = "DISPLAY=" + x_.display() + " xdotool ";
        ASSERT_TRUE(WaitUntil([&] {
            RunShell(xdotool + "set_desktop 1");
            return RunShell(xdotool + "get_desktop").second.starts_with("1");
        })) << "openbox did not come up";
        RunShell(xdotool + "set_desktop 0");
        ASSERT_TRUE(WaitUntil([&] { return RunShell(xdotool + "get_desktop").second.starts_with("0"); }));
        startServer();
    }

    void TearDown() override {
        AppFollowTest::TearDown();
        if (wm_ > 0) {
            ::kill(wm_, SIGTERM);
            WaitForExit(wm_);
        }
    }

    // Starts an X client and waits for its window; the window's id. Both
    // clients say they take no keyboard input unless told, and a window
    // manager activates only windows that do.
    std::string openClient(const std::string& program, const std::string& cls) {
        const std::vector<std::string> before = windows(cls);
        const pid_t pid = SpawnProgram({*FindProgram(program), "-xrm", program + ".input: true"},
                                       {.env = env_, .quiet = true});
        EXPECT_GT(pid, 0);
        clients_.push_back(pid);
        // The new one: xdotool lists the windows in no set order.
        std::string id;
        EXPECT_TRUE(WaitUntil([&] {
            for (const std::string& w : windows(cls))
                if (std::find(before.begin(), before.end(), w) == before.end()) id = w;
            return !id.empty();
        })) << cls;
        return id;
    }

    std::vector<std::string> windows(const std::string& cls) {
        const auto [status, out] =
            RunShell("DISPLAY=" + x_.display() + " xdotool search --onlyvisible --class " + cls);
        std::vector<std::string> ids;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) ids.push_back(line);
        return ids;
    }

    void activate(const std::string& window) {
        const auto [status, out] =
            RunShell("DISPLAY=" + x_.display() + " xdotool windowactivate --sync " + window);
        EXPECT_EQ(status, 0) << out;
    }
    // Whether the window manager has a window of `cls` active.
    bool activeIs(const std::string& cls) {
        const auto [status, out] = RunShell("DISPLAY=" + x_.display() + " xdotool getactivewindow");
        const auto ids = windows(cls);
        return status == 0 && std::find(ids.begin(), ids.end(), out.substr(0, out.find('\n'))) != ids.end();
    }

    XvfbServer x_;
    pid_t wm_ = -1;
};

// 48 ms = 06, 160 ms = 14, 240 ms = 1E units of 8 ms.
TEST_F(AppFollowX11Test, FocusingAnApplicationAppliesItsProfileOnce) {
    const std::string clock = openClient("xclock", "XClock");
    const std::string eyes = openClient("xeyes", "XEyes");
    const std::string eyes2 = openClient("xeyes", "XEyes");
    ASSERT_FALSE(eyes2.empty());
    activate(eyes2); // in front at start: after the start-up push, its profile
    startRun();
    EXPECT_EQ(firePerApply(2), (std::vector<std::string>{"06", "1E"})); // its instance "xeyes" names the rule

    activate(eyes); // another window of the same application: nothing
    activate(clock);
    EXPECT_EQ(firePerApply(3), (std::vector<std::string>{"06", "1E", "14"}));
    activate(eyes);
    EXPECT_EQ(firePerApply(4), (std::vector<std::string>{"06", "1E", "14", "1E"}));
    activate(clock);
    EXPECT_EQ(firePerApply(5), (std::vector<std::string>{"06", "1E", "14", "1E", "14"}));
    // Each apply is the whole fifteen reports: eight buttons among them.
    EXPECT_EQ(count("07 10 "), 5u * 8u);
    EXPECT_EQ(ini::GetProfileString(prog_ / "config.ini", "Init", "CurConfig", 8), "2");
}

TEST_F(AppFollowX11Test, TheWindowFollowsToo) {
    const std::string clock = openClient("xclock", "XClock");
    const std::string eyes = openClient("xeyes", "XEyes");
    const std::string eyes2 = openClient("xeyes", "XEyes");
    startWindow({"QT_QPA_PLATFORM=xcb"});
    ASSERT_EQ(firePerApply(1), (std::vector<std::string>{"06"})); // the start-up push
    // The window takes the focus once it is mapped, at a moment of its own:
    // the focus moves only after that, or it may take the focus back before
    // the program looked, and an application the test put in front is never
    // seen there.
    ASSERT_TRUE(WaitUntil([&] { return activeIs("tq580"); })) << "the window never took the focus";

    activate(clock);
    EXPECT_EQ(firePerApply(2), (std::vector<std::string>{"06", "14"}));
    activate(eyes);
    EXPECT_EQ(firePerApply(3), (std::vector<std::string>{"06", "14", "1E"}));
    activate(eyes2);
    activate(clock);
    EXPECT_EQ(firePerApply(4), (std::vector<std::string>{"06", "14", "1E", "14"}));
    EXPECT_EQ(count("07 10 "), 4u * 8u);
}

TEST_F(AppFollowX11Test, ASwitchWaitsUntilThePlayingMacroEnded) {
    const std::string clock = openClient("xclock", "XClock");
    const std::string eyes = openClient("xeyes", "XEyes");
    activate(eyes); // in front at start: profile 3
    startRun();
    ASSERT_EQ(firePerApply(2), (std::vector<std::string>{"06", "1E"}));

    expectCtl("click 4");
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& line : emu_.log())
            if (line.what == "key_down") return true;
        return false;
    }));
    activate(clock);
    ASSERT_EQ(firePerApply(3), (std::vector<std::string>{"06", "1E", "14"}));

    std::int64_t macroEnd = 0;
    std::int64_t switchStart = 0;
    std::size_t applies = 0;
    for (const auto& line : emu_.log()) {
        if (line.what == "key_up") macroEnd = line.tUs;
        if (line.event == "feature" && line.hex.starts_with("07 10 01 ") && ++applies == 3)
            switchStart = line.tUs;
    }
    ASSERT_GT(macroEnd, 0);
    EXPECT_GT(switchStart, macroEnd) << "the switch went out while the macro played";
}

} // namespace
} // namespace tq580::test
