// The advanced page's recorder: recording into the selected macro, what stops
// it, the keyboard grab on X11, and a recorded macro played on the mouse.
#include "tests/common/macro_page_fixture.h"

#include <gtest/gtest.h>

namespace tq580 {
namespace {

// A move of the pointer to `at`, as the window system reports it to a window
// that tracks the mouse.
void MoveTo(QWidget& widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

// The host events the emulator logged, in order.
std::vector<test::EmuLogLine> HostEvents(const test::EmulatorProcess& emu) {
    std::vector<test::EmuLogLine> host;
    for (const test::EmuLogLine& line : emu.log())
        if (line.event == "host") host.push_back(line);
    return host;
}

TEST_F(MacroPageTest, RecordingFillsTheSelectedMacroAndLeavingThePageStopsIt) {
    startOnAdvancedPage();
    selectMacro(1);
    const std::string name = macro(1).name;
    click(advanced(advanced_spot::Record));
    ASSERT_TRUE(capture->started());
    EXPECT_EQ(labelOf(advanced_spot::Record), "Stop");
    EXPECT_TRUE(shownLines().empty());
    EXPECT_FALSE(controls()->macroList()->isEnabled());
    EXPECT_EQ(labelOf(advanced_spot::EventEditHint), advanced(advanced_spot::EventEditHint).label);

    // A, 200 ms, B; Esc is recorded and closes nothing.
    capture->press(kVkA, 1000);
    capture->release(kVkA, 1200);
    capture->press(kVkB, 1300);
    capture->press(kVkB, 1330); // auto-repeat
    capture->release(kVkB, 1350);
    capture->press(kVkEsc, 1400);
    capture->release(kVkEsc, 1450);
    ASSERT_TRUE(WaitFor([&] { return shownLines().size() == 11; }));
    EXPECT_EQ(shownLines()[0], "[↓]A");
    EXPECT_EQ(shownLines()[1], DelayLineText(200));
    EXPECT_EQ(shownLines()[10], "[↑]ESCAPE");
    EXPECT_EQ(labelOf(advanced_spot::PressCount), "[↓]3");
    EXPECT_EQ(labelOf(advanced_spot::ReleaseCount), "[↑]3");
    EXPECT_EQ(macro(1).eventCount, 0); // counted at the stop; the player sees nothing yet
    EXPECT_TRUE(window->isVisible());
    // The loop switch acts beside the recording and leaves its lines alone.
    click(advanced(advanced_spot::Looping));
    click(advanced(advanced_spot::Looping));
    EXPECT_EQ(shownLines().size(), 11u);

    click(advanced(advanced_spot::Record));
    EXPECT_FALSE(capture->started());
    EXPECT_EQ(labelOf(advanced_spot::Record), "Record");
    EXPECT_TRUE(controls()->macroList()->isEnabled());
    const std::vector<MacroEvent> recorded{{kUsageA, kPress, 200},  {kUsageA, kRelease, 100},
                                           {kUsageB, kPress, 50},   {kUsageB, kRelease, 50},
                                           {kUsageEsc, kPress, 50}, {kUsageEsc, kRelease, 30}};
    EXPECT_EQ(EventsOf(macro(1)), recorded);
    EXPECT_EQ(macro(1).name, name);
    EXPECT_EQ(shownLines(), LinesOf(macro(1)));

    // Again, then away to the main page: the keyboard is given back and the count kept.
    click(advanced(advanced_spot::Record));
    ASSERT_TRUE(capture->started());
    // From a thread of the capture's own, as the system-wide backends deliver.
    std::thread([this] {
        capture->press(kVkB, 2000);
        capture->release(kVkB, 2040);
    }).join();
    ASSERT_TRUE(WaitFor([&] { return shownLines().size() == 3; }));
    click(main(main_spot::MainTab));
    EXPECT_FALSE(capture->started());
    EXPECT_EQ(capture->stops, 2);
    EXPECT_FALSE(window->advanced().recording().recording());
    EXPECT_EQ(EventsOf(macro(1)), (std::vector<MacroEvent>{{kUsageB, kPress, 40}, {kUsageB, kRelease, 30}}));
}

TEST_F(MacroPageTest, MinimisingStopsTheRecordingAsHidingDoes) {
    startOnAdvancedPage();
    selectMacro(1);
    const struct {
        const char* how;
        std::function<void()> minimise;
    } ways[] = {
        {"the minimise spot", [this] { click(main(main_spot::Minimise)); }},
        {"the window manager", [this] { window->windowHandle()->setWindowState(Qt::WindowMinimized); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        window->showMainWindow();
        click(advanced(advanced_spot::Record));
        ASSERT_TRUE(capture->started());
        capture->tap(kVkA, 100);
        way.minimise();
        ASSERT_TRUE(WaitFor([&] { return window->isMinimized(); }));
        EXPECT_FALSE(capture->started()) << "the keyboard stays grabbed";
        EXPECT_FALSE(window->advanced().recording().recording());
        EXPECT_EQ(macro(1).eventCount, 2) << "what came before is kept";
    }
}

TEST_F(MacroPageTest, SaveDuringARecordingStopsItFirstAndWritesWhatWasRecorded) {
    startOnAdvancedPage();
    selectMacro(0);
    click(advanced(advanced_spot::Record));
    capture->press(kVkA, 500);
    capture->release(kVkA, 620);
    click(advanced(advanced_spot::SaveMacroSettings));
    EXPECT_FALSE(capture->started());
    EXPECT_EQ(EventsOf(savedMacros()[0]),
              (std::vector<MacroEvent>{{kUsageA, kPress, 120}, {kUsageA, kRelease, 30}}));
    // Delete is refused while recording and acts after the stop.
    click(advanced(advanced_spot::Record));
    click(advanced(advanced_spot::DeleteMacro));
    EXPECT_EQ(controls()->macroList()->count(), 6);
    click(advanced(advanced_spot::Record));
    click(advanced(advanced_spot::DeleteMacro));
    EXPECT_EQ(controls()->macroList()->count(), 5);
}

TEST_F(MacroPageTest, WithoutASystemWideCaptureThePageSaysOnlyItsOwnKeysAreRecorded) {
    startOnAdvancedPage();
    capture->failWith = "the keyboard is held by another program";
    click(advanced(advanced_spot::Record));
    ASSERT_TRUE(window->advanced().recording().recording());
    EXPECT_EQ(window->advanced().recording().reach(), CaptureReach::FocusedWindow);
    EXPECT_EQ(labelOf(advanced_spot::EventEditHint), "Only keys typed here are recorded");
    EXPECT_EQ(window->advanced().recording().captureErrors(),
              std::vector<std::string>{"the keyboard is held by another program"});
    click(advanced(advanced_spot::Record));
    EXPECT_EQ(labelOf(advanced_spot::EventEditHint), advanced(advanced_spot::EventEditHint).label);
}

// The window with the real X11 grab on a private X server, typed into by xdotool.
class MacroPageOnX11Test : public test::WindowRig {
  protected:
    static void SetUpTestSuite() {
        WindowRig::SetUpTestSuite();
        server_ = std::make_unique<test::XvfbServer>();
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (server_->display().empty()) GTEST_SKIP() << server_->why();
        xdotool_ = test::FindProgram("xdotool");
        if (!xdotool_) GTEST_SKIP() << "xdotool is not installed";
        WindowRig::SetUp();
    }

    bool type(std::vector<std::string> commands) {
        commands.insert(commands.begin(), *xdotool_);
        return test::RunOnDisplay(commands, server_->display());
    }

    static std::unique_ptr<test::XvfbServer> server_;
    std::optional<std::string> xdotool_;
};
std::unique_ptr<test::XvfbServer> MacroPageOnX11Test::server_;

TEST_F(MacroPageOnX11Test, TheKeyboardIsGrabbedForTheRecordingAndGivenBackWithThePage) {
    const std::string display = server_->display();
    std::vector<std::unique_ptr<KeyCapture>> captures;
    captures.push_back(std::make_unique<platform::X11KeyCapture>(display));
    start({}, std::move(captures));
    click(main(main_spot::AdvancedTab));
    gui::AdvancedPageControls* controls = window->advanced().controls();
    ASSERT_NE(controls, nullptr);
    ASSERT_EQ(test::TryGrabKeyboard(display), test::GrabAttempt::Granted);

    click(advanced(advanced_spot::Record));
    ASSERT_EQ(window->advanced().recording().reach(), CaptureReach::System);
    EXPECT_EQ(test::TryGrabKeyboard(display), test::GrabAttempt::HeldByAnother);
    ASSERT_TRUE(type({"key", "a", "sleep", "0.2", "key", "b"}));
    ASSERT_TRUE(WaitFor([&] { return controls->eventList()->count() == 7; }));
    EXPECT_EQ(controls->eventList()->item(0)->text(), QStringLiteral("[↓]A"));
    EXPECT_EQ(controls->eventList()->item(6)->text(), QStringLiteral("[↑]B"));

    click(main(main_spot::MainTab));
    EXPECT_EQ(test::TryGrabKeyboard(display), test::GrabAttempt::Granted);
    const MacroRecord& r = controller->macros().store().userMacros[static_cast<std::size_t>(
        controller->macros().store().currentMacro)];
    ASSERT_EQ(r.eventCount, 4);
    EXPECT_EQ(r.events[0].code, kUsageA);
    EXPECT_EQ(r.events[2].code, kUsageB);
    // The release of A waits for the press of B: xdotool slept between them.
    EXPECT_GE(r.events[1].delayMs, 100);
}

TEST_F(MacroPageTest, ARecordedAndEditedMacroBoundToAButtonPlaysOnTheMouse) {
    startOnAdvancedPage(gui::SkinnedFunctionMenus());

    // Record into a new macro: A, 200 ms, A up, 100 ms, B, 50 ms, B up.
    controls()->macroNameEdit()->clear();
    QTest::keyClicks(controls()->macroNameEdit(), QStringLiteral("Recorded"));
    click(advanced(advanced_spot::AddMacro));
    ASSERT_EQ(controls()->macroList()->currentRow(), 6);
    click(advanced(advanced_spot::Record));
    capture->press(kVkA, 10'000);
    capture->release(kVkA, 10'200);
    capture->press(kVkB, 10'300);
    capture->release(kVkB, 10'350);
    ASSERT_TRUE(WaitFor([&] { return shownLines().size() == 7; }));
    click(advanced(advanced_spot::Record));

    // The A release waits 400 ms instead of 100.
    rightClickLine(3);
    ASSERT_TRUE(choose({"Modify Delay"}));
    typeDelay(QStringLiteral("400"), Qt::Key_Return);
    // A left click after the B release.
    rightClickLine(6);
    ASSERT_TRUE(choose({"Add Backward", "Left Button", "Down "}));
    rightClickLine(8);
    ASSERT_TRUE(choose({"Add Backward", "Left Button", "Up"}));
    const std::vector<MacroEvent> edited{{kUsageA, kPress, 200},        {kUsageA, kRelease, 400},
                                         {kUsageB, kPress, 50},         {kUsageB, kRelease, 30},
                                         {kLeftButtonCode, kPress, 30}, {kLeftButtonCode, kRelease, 30}};
    EXPECT_EQ(EventsOf(macro(6)), edited);
    click(advanced(advanced_spot::SaveMacroSettings));
    EXPECT_EQ(EventsOf(savedMacros()[6]), edited);

    // Button 3 gets the seventh user macro through the popup's user-macro group, then Apply.
    click(main(main_spot::MainTab));
    constexpr int button = 3;
    click(main(main_spot::FirstButton + button));
    gui::CMenuDlg* menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<gui::CMenuDlg*>(w); m != nullptr && m->isVisible()) menu = m;
    ASSERT_NE(menu, nullptr);
    const RowGeometry g = menu->rowGeometry();
    const auto rowPoint = [](RowGeometry r, int row) {
        return QPoint(r.itemWidth / 4, (row - 1) * r.itemHeight + r.itemHeight / 2);
    };
    MoveTo(*menu, rowPoint(g, 9)); // the user-macro heading
    gui::CSubMenuDlg* group = menu->subMenu();
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(group));
    const QPoint row7 = rowPoint(group->rowGeometry(), 7);
    MoveTo(*group, row7);
    QTest::mouseClick(group, Qt::LeftButton, {}, row7);
    ASSERT_EQ(controller->settings().buttonFunction[button].load(), kFirstUserMacroCode + 6);
    click(main(main_spot::Apply));
    ASSERT_EQ(test::WaitForReports(emu, 32).size(), 32u); // the start (push, release step), the apply

    // A click of the mouse's button plays exactly those events with those delays.
    ASSERT_EQ(emu.ctl({"click", std::to_string(button + 1)}), 0); // the emulator counts buttons 1-8
    const std::vector<std::pair<std::string, std::int64_t>> expected{
        {"key_down", kUsageA}, {"key_up", kUsageA}, {"key_down", kUsageB},
        {"key_up", kUsageB},   {"button_down", 0},  {"button_up", 0}};
    std::vector<test::EmuLogLine> host;
    ASSERT_TRUE(WaitFor([&] {
        host = HostEvents(emu);
        return host.size() >= expected.size();
    }));
    QTest::qWait(100); // nothing follows
    host = HostEvents(emu);
    std::vector<std::pair<std::string, std::int64_t>> seen;
    for (const auto& line : host)
        seen.emplace_back(line.what, line.value);
    ASSERT_EQ(seen, expected);

    // The gaps follow the delays: the long, middle and short ones in that order,
    // and none shorter than its delay less 40 ms. The emulator stamps a report
    // when it gets to it, and on a loaded machine that can be tens of
    // milliseconds late, which shortens the gap after it. No upper bound: load
    // only makes gaps longer.
    constexpr std::int64_t kStampSlackMs = 40;
    std::vector<std::int64_t> gapsMs;
    for (std::size_t k = 0; k + 1 < host.size(); ++k)
        gapsMs.push_back((host[k + 1].tUs - host[k].tUs) / 1000);
    for (std::size_t k = 0; k < gapsMs.size(); ++k)
        EXPECT_GE(gapsMs[k], edited[k].delayMs - kStampSlackMs) << "gap after event " << k;
    EXPECT_GT(gapsMs[1], gapsMs[0]);
    EXPECT_GT(gapsMs[0], gapsMs[2]);
    EXPECT_TRUE(prompts.messages.empty());
}

} // namespace
} // namespace tq580
