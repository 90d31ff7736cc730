// The keyboard on the main window's pages, on the shipped English layout:
// the Tab order with its groups of choices, the arrows, what Enter does, the
// fire-time slider's keys, the mark a paint draws and the mouse taking it away.
#include "skin/page_paint.h"
#include "skin/skin_files.h"
#include "skin/spot_focus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tq580 {
namespace {

SpotRef M(int index) {
    return {SpotTable::Main, index};
}
SpotRef A(int index) {
    return {SpotTable::Advanced, index};
}
SpotRef C(int index) {
    return {SpotTable::Color, index};
}

class SpotFocusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(LoadAllLayouts(layout, MakeSkinFolder(TQ580_SOURCE_DIR "/data"), 1, {}));
        loadFactoryValues(settings);
        settings.currentProfile = 3;
        settings.appliedDpiCode = {4, 7, 11, 14};
    }

    SpotContext context() const { return {layout, settings, macros, names, ui.currentPage, 1, false}; }
    KeyResult key(NavKey k) { return PageKey(ui, context(), k); }
    // The focus after each Tab (or Shift+Tab) from the start.
    std::vector<SpotRef> tabs(int count, NavKey k = NavKey::Tab) {
        std::vector<SpotRef> visited;
        for (int i = 0; i < count; ++i) {
            (void)key(k);
            visited.push_back(ui.keyFocus.value_or(SpotRef{SpotTable::Main, -1}));
        }
        return visited;
    }

    SkinLayout layout;
    MouseSettings settings;
    MacroStore macros;
    ProfileNames names;
    UiState ui;
};

// Tab visits each stop once: a group of choices is one stop, entered at its
// chosen member (language English, profile 3, DPI step 1, the factory DPI
// columns 4, 6, 8, 10, the standard wheel), and the round ends where it began.
TEST_F(SpotFocusTest, TabVisitsEveryStopOnceWithGroupsAtTheirChoice) {
    using namespace main_spot;
    const std::vector<SpotRef> mainRound = {
        M(English),
        M(Minimise),
        M(Close),
        M(MainTab),
        M(FirstProfile + 2),
        M(25),
        M(26),
        M(27),
        M(28),
        M(29),
        M(30),
        M(31),
        M(32),
        M(FirstDpiEnable),
        M(FirstDpiEnable + 1),
        M(FirstDpiEnable + 2),
        M(FirstDpiEnable + 3),
        M(FirstDpiActive),
        M(FirstDpiGrid + 4),
        M(FirstDpiGrid + 12 + 6),
        M(FirstDpiGrid + 24 + 8),
        M(FirstDpiGrid + 36 + 10),
        M(WheelOff),
        M(ImportSettings),
        M(ExportSettings),
        M(FactoryReset),
        M(SaveProfile),
        M(HideToTray),
        M(Apply),
    };
    std::vector<SpotRef> expected = mainRound;
    expected.push_back(mainRound.front()); // wraps
    EXPECT_EQ(tabs(static_cast<int>(expected.size()) - 1), mainRound);
    EXPECT_TRUE(key(NavKey::Tab).wrapped);
    EXPECT_EQ(ui.keyFocus, mainRound.front());
    EXPECT_FALSE(key(NavKey::Tab).wrapped);
    EXPECT_FALSE(key(NavKey::BackTab).wrapped); // back to the first
    EXPECT_TRUE(key(NavKey::BackTab).wrapped);  // round to the last
    EXPECT_EQ(ui.keyFocus, mainRound.back());

    // Backwards the same stops in reverse, from the last.
    ui = {};
    std::vector<SpotRef> backwards(mainRound.rbegin(), mainRound.rend());
    EXPECT_EQ(tabs(static_cast<int>(backwards.size()), NavKey::BackTab), backwards);
}

// The other pages keep the bar's top, the tabs and the profiles, then their
// own spots, then only the bar's spots that act there.
TEST_F(SpotFocusTest, OtherPagesHaveTheirOwnStops) {
    using namespace advanced_spot;
    settings.ledStatus = 2;
    ui.currentPage = SkinPage::Color;
    const auto color = tabs(9);
    EXPECT_EQ(color[5], C(2));
    EXPECT_EQ(color[6], M(main_spot::FactoryReset));
    EXPECT_EQ(color[8], M(main_spot::Apply));

    ui = {};
    ui.currentPage = SkinPage::Advanced;
    const auto advanced = tabs(20);
    const std::vector<SpotRef> own(advanced.begin() + 5, advanced.begin() + 20);
    EXPECT_EQ(own,
              (std::vector<SpotRef>{A(ImportMacros), A(ExportMacros), A(AddMacro), A(DeleteMacro), A(Record),
                                    A(Looping), A(SaveMacroSettings), A(MacroMode), A(FirstPointerSpeed + 5),
                                    A(FirstWheelSpeed + 2), A(FireTimeBar), A(FireTimeDown), A(FireTimeUp),
                                    M(main_spot::FactoryReset), M(main_spot::HideToTray)}));
    // Save, import and export of the bar act on the main page only.
    for (int spot : {main_spot::SaveProfile, main_spot::ImportSettings, main_spot::ExportSettings}) {
        EXPECT_FALSE(InFocusChain(SkinPage::Advanced, M(spot)));
        EXPECT_FALSE(InFocusChain(SkinPage::Color, M(spot)));
        EXPECT_TRUE(InFocusChain(SkinPage::Main, M(spot)));
    }
}

// The arrows go to the nearest spot in their direction, in line first:
// along a DPI row, between rows, between the button fields' columns.
TEST_F(SpotFocusTest, ArrowsGoToTheNearestSpotThatWay) {
    using namespace main_spot;
    using enum NavKey;
    struct Case {
        SpotRef from;
        NavKey key;
        SpotRef to;
    };
    const Case cases[] = {
        {M(FirstDpiGrid + 3), Right, M(FirstDpiGrid + 4)},
        {M(FirstDpiGrid + 3), Left, M(FirstDpiGrid + 2)},
        {M(FirstDpiGrid + 3), Down, M(FirstDpiGrid + 12 + 3)},
        {M(FirstDpiGrid + 12 + 3), Up, M(FirstDpiGrid + 3)},
        {M(FirstDpiGrid), Left, M(FirstDpiActive)},
        {M(FirstButton), Down, M(FirstButton + 7)}, // button 8's field lies under button 1's
        {M(FirstButton), Right, M(FirstButton + 1)},
        {M(FirstProfile), Right, M(FirstProfile + 1)},
        {M(FirstProfile + 4), Right, M(FirstProfile + 4)}, // nothing further: stays
        {M(WheelOff), Down, M(WheelOn)},
        {M(Apply), Left, M(HideToTray)},
    };
    for (const auto& c : cases) {
        ui.keyFocus = c.from;
        (void)key(c.key);
        EXPECT_EQ(ui.keyFocus, c.to) << c.from.index << " key " << static_cast<int>(c.key);
    }
}

// Enter (or Space) does what a click on the spot does on the page shown.
TEST_F(SpotFocusTest, ActivateGivesTheClicksAction) {
    using namespace main_spot;
    struct Case {
        SkinPage page;
        SpotRef spot;
        SpotAction action;
    };
    const Case cases[] = {
        {SkinPage::Main, M(FirstButton + 3), {SpotCommand::OpenFunctionMenu, 3, 0}},
        {SkinPage::Main, M(FirstProfile + 1), {SpotCommand::SelectProfile, 2, 0}},
        {SkinPage::Main, M(Apply), {SpotCommand::ApplySettings, 0, 0}},
        {SkinPage::Main, M(SaveProfile), {SpotCommand::SaveCurrentProfile, 0, 0}},
        {SkinPage::Main, M(ImportSettings), {SpotCommand::ImportSettings, 0, 0}},
        {SkinPage::Main, M(HideToTray), {SpotCommand::HideToTray, 0, 0}},
        {SkinPage::Main, M(Close), {SpotCommand::Close, 0, 0}},
        {SkinPage::Main, M(Chinese), {SpotCommand::SwitchLanguage, 0, 0}},
        {SkinPage::Main, M(FirstDpiGrid + 12 + 5), {SpotCommand::SetDpiSet, 1, 5}},
        {SkinPage::Main, M(FirstDpiEnable + 2), {SpotCommand::ToggleDpiStep, 2, 0}},
        {SkinPage::Main, M(WheelOn), {SpotCommand::SetWheelStatus, 1, 0}},
        {SkinPage::Advanced, A(advanced_spot::Record), {SpotCommand::ToggleRecording, 0, 0}},
        {SkinPage::Advanced, A(advanced_spot::FirstWheelSpeed + 4), {SpotCommand::SetWheelSpeed, 4, 0}},
        {SkinPage::Advanced, A(advanced_spot::FireTimeBar), {}},
        {SkinPage::Advanced, M(FactoryReset), {SpotCommand::ResetAllProfiles, 0, 0}},
        {SkinPage::Color, C(1), {SpotCommand::SetLedStatus, 1, 0}},
        // Not on the page shown: nothing.
        {SkinPage::Color, M(FirstButton), {}},
        {SkinPage::Advanced, M(SaveProfile), {}},
    };
    for (const auto& c : cases) {
        ui = {};
        ui.currentPage = c.page;
        ui.keyFocus = c.spot;
        const KeyResult result = key(NavKey::Activate);
        EXPECT_TRUE(result.handled);
        EXPECT_EQ(result.action, c.action) << static_cast<int>(c.spot.table) << "/" << c.spot.index;
        EXPECT_FALSE(result.page.switched);
    }
}

// A tab switches the page as a click does (the advanced page's controls are
// made); the focus stays on the tab, which the new page has too.
TEST_F(SpotFocusTest, ATabSwitchesThePage) {
    ui.keyFocus = M(main_spot::AdvancedTab);
    const KeyResult result = key(NavKey::Activate);
    EXPECT_TRUE(result.page.switched);
    EXPECT_TRUE(result.page.createControls);
    EXPECT_EQ(ui.currentPage, SkinPage::Advanced);
    EXPECT_EQ(ui.keyFocus, M(main_spot::AdvancedTab));
    EXPECT_TRUE(InFocusChain(SkinPage::Advanced, *ui.keyFocus));
    // The page shown already: nothing switches.
    EXPECT_FALSE(key(NavKey::Activate).page.switched);
}

// On the fire-time slider Left and Right step the time and Home and End set
// its ends; Up and Down leave it.
TEST_F(SpotFocusTest, SliderKeysChangeTheFireTime) {
    ui.currentPage = SkinPage::Advanced;
    const SpotRef bar = A(advanced_spot::FireTimeBar);
    struct Case {
        NavKey key;
        SpotAction action;
    };
    const Case cases[] = {
        {NavKey::Left, {SpotCommand::DecreaseFireTime, 0, 0}},
        {NavKey::Right, {SpotCommand::IncreaseFireTime, 0, 0}},
        {NavKey::Home, {SpotCommand::SetFireTimeFromSlider, 0, 1}},
        {NavKey::End, {SpotCommand::SetFireTimeFromSlider, 1, 1}},
    };
    for (const auto& c : cases) {
        ui.keyFocus = bar;
        EXPECT_EQ(key(c.key).action, c.action);
        EXPECT_EQ(ui.keyFocus, bar);
    }
    // The two actions at the ends give 0 and 300 ms.
    MouseSettings s = settings;
    ASSERT_FALSE(setFireTimeFromSlider(s, 0, 1).refused());
    EXPECT_EQ(s.fireTime, 0);
    ASSERT_FALSE(setFireTimeFromSlider(s, 1, 1).refused());
    EXPECT_EQ(s.fireTime, kMaxFireTimeMs);

    ui.keyFocus = bar;
    EXPECT_EQ(key(NavKey::Up).action, SpotAction{});
    EXPECT_NE(ui.keyFocus, bar);
}

// The mark shows from the first key on and goes with a press of the mouse,
// which takes the focus to the spot pressed; a paint draws it as a frame of
// the skin's highlight inside the focused spot, over everything else.
TEST_F(SpotFocusTest, TheMarkShowsForKeysAndGoesWithTheMouse) {
    const auto plan = [&] {
        const PaintInputs in{layout, ui, settings, macros, {800, 640}, 1};
        return BuildPaintPlan(in, [](std::string_view) { return TextExtent{7, 14}; });
    };
    // The four sides of the frame inside `spot`.
    const auto frameOf = [](const HotSpot& spot) {
        const std::int32_t w = kFocusMarkWidth;
        std::vector<PaintRect> sides = {{spot.x, spot.y, spot.width, w},
                                        {spot.x, spot.y + spot.height - w, spot.width, w},
                                        {spot.x, spot.y + w, w, spot.height - 2 * w},
                                        {spot.x + spot.width - w, spot.y + w, w, spot.height - 2 * w}};
        std::sort(sides.begin(), sides.end());
        return sides;
    };
    const auto without = plan();
    // What the mark adds to the plan.
    const auto added = [&](const std::vector<PaintStep>& steps) { return ChangedAreas(without, steps); };
    EXPECT_TRUE(added(plan()).empty());

    EXPECT_FALSE(ui.focusMarkShown);
    EXPECT_TRUE(key(NavKey::Tab).repaint);
    ASSERT_TRUE(ui.focusMarkShown);
    ASSERT_EQ(ui.keyFocus, M(main_spot::English));
    const auto steps = plan();
    auto frame = added(steps);
    std::sort(frame.begin(), frame.end());
    EXPECT_EQ(frame, frameOf(layout.mainSpots[main_spot::English]));
    // The last four steps: nothing paints over the mark.
    ASSERT_GE(steps.size(), 4u);
    for (std::size_t i = steps.size() - 4; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].kind, PaintKind::Fill);
        EXPECT_EQ(steps[i].colour, kFocusMarkColour);
    }

    // A press on button 3's field: the mark goes, the focus follows the press.
    const HotSpot& field = layout.mainSpots[main_spot::FirstButton + 2];
    (void)Press(ui, layout, field.x + 2, field.y + 2);
    EXPECT_TRUE(FocusFollowsPress(ui));
    EXPECT_FALSE(ui.focusMarkShown);
    EXPECT_EQ(ui.keyFocus, M(main_spot::FirstButton + 2));
    const auto pressed = plan();
    for (const PaintRect& side : frameOf(field))
        EXPECT_TRUE(std::none_of(pressed.begin(), pressed.end(), [&](const PaintStep& step) {
            return step.kind == PaintKind::Fill && step.rect == side;
        }));
    // The next Tab goes on from there, and shows the mark again.
    EXPECT_TRUE(key(NavKey::Tab).repaint);
    EXPECT_EQ(ui.keyFocus, M(main_spot::FirstButton + 3));
    EXPECT_TRUE(ui.focusMarkShown);

    // A press on a caption keeps the focus where it was.
    const HotSpot& caption = layout.mainSpots[20];
    (void)Press(ui, layout, caption.x + 2, caption.y + 2);
    EXPECT_TRUE(FocusFollowsPress(ui));
    EXPECT_EQ(ui.keyFocus, M(main_spot::FirstButton + 3));
    EXPECT_FALSE(FocusFollowsPress(ui)); // the mark was gone already
}

// A focus left on another page (a tab clicked with the mouse) counts as none:
// the next Tab starts the new page's round, Enter does nothing.
TEST_F(SpotFocusTest, AFocusFromAnotherPageStartsAfresh) {
    ui.keyFocus = M(main_spot::FirstButton);
    ui.currentPage = SkinPage::Color;
    EXPECT_EQ(key(NavKey::Activate).action, SpotAction{});
    (void)key(NavKey::Tab);
    EXPECT_EQ(ui.keyFocus, M(main_spot::English));
    // Escape is never the page's.
    EXPECT_FALSE(key(NavKey::Escape).handled);
}

} // namespace
} // namespace tq580
