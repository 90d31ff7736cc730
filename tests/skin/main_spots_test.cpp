// The main window's page model on the shipped English layout: hover, press
// and release actions, page switches, what a paint draws, the lighting
// preview. No Qt.
#include "skin/color_preview.h"
#include "skin/main_spots.h"
#include "skin/page_paint.h"
#include "skin/skin_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tq580 {
namespace {

struct Point {
    std::int32_t x;
    std::int32_t y;
};

// Halves are truncated, so a spot of odd width gives the pixel left of its middle, still inside
// the half-open rectangle.
Point Centre(const HotSpot& spot) {
    return {spot.x + spot.width / 2, spot.y + spot.height / 2};
}

// A point of the frame outside every hot spot of every table.
Point Nowhere(const SkinLayout& layout) {
    // Samples every fourth pixel of an 800 x 700 area; the last indices 114, 37 and 4 passed to
    // HitTest search each table from its first spot through that index.
    for (std::int32_t y = 0; y < 700; y += 4) {
        for (std::int32_t x = 0; x < 800; x += 4) {
            if (HitTest(layout.mainSpots, 114, x, y) == NoHotSpot &&
                HitTest(layout.advancedSpots, 37, x, y) == NoHotSpot &&
                HitTest(layout.colorSpots, 4, x, y) == NoHotSpot)
                return {x, y};
        }
    }
    // Every sampled point was covered; callers assert x is not negative before using the point.
    return {-1, -1};
}

// Seven pixels per character, 14 high, as the English font.
TextExtent FixedMeasure(std::string_view text) {
    // Counts characters by UTF-8 lead bytes, skipping continuation bytes of the form 10xxxxxx, so
    // the two-character Chinese stop label of six bytes measures 2 * 7 = 14 pixels.
    const auto codePoints =
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; });
    return {static_cast<std::int32_t>(7 * codePoints), 14};
}

// Each test starts from the English layout loaded from the source tree, factory settings on
// profile 1 and four applied DPI codes; ui, macros and the flags below feed BuildPaintPlan through
// plan(), so a test changes them and calls plan() again to see the new drawing.
class PageModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // ASSERT inside SetUp keeps the test body from running on a layout that failed to load.
        ASSERT_TRUE(LoadAllLayouts(layout, MakeSkinFolder(TQ580_SOURCE_DIR "/data"), 1, {}));
        loadFactoryValues(settings);
        settings.currentProfile = 1;
        // The colour page's DPI read-out comes from these applied codes, not from the editable DPI
        // set, as the colour page test checks.
        settings.appliedDpiCode = {4, 7, 11, 14};
    }

    // Spot numbers are plain ints, as the main_spot constants are, and index the loaded tables
    // directly.
    const HotSpot& main(int i) const { return layout.mainSpots[static_cast<std::size_t>(i)]; }
    const HotSpot& advanced(int i) const { return layout.advancedSpots[static_cast<std::size_t>(i)]; }
    const HotSpot& color(int i) const { return layout.colorSpots[static_cast<std::size_t>(i)]; }

    // Press and Release act at the spot's centre and change ui as the window's own handlers would.
    PressResult pressAt(const HotSpot& spot) {
        const Point p = Centre(spot);
        return Press(ui, layout, p.x, p.y);
    }
    SpotAction releaseAt(const HotSpot& spot) {
        const Point p = Centre(spot);
        return Release(ui, layout, p.x, p.y);
    }

    // The 800 x 640 window, with 3 and 2 as the press and release counts the advanced page prints
    // as [↓]3 and [↑]2.
    std::vector<PaintStep> plan() {
        const PaintInputs in{layout,       ui,          settings, macros, {800, 640},
                             languageFlag, isRecording, 3,        2,      focusOnlyRecording};
        return BuildPaintPlan(in, FixedMeasure);
    }
    std::vector<PaintStep> stepsOf(PaintKind kind) {
        std::vector<PaintStep> out;
        for (auto& step : plan())
            if (step.kind == kind) out.push_back(step);
        return out;
    }
    // The first text step whose rectangle overlaps the spot by at least one pixel; rectangles that
    // only touch at an edge do not count.
    std::optional<PaintStep> textAt(const HotSpot& spot) {
        for (auto& step : stepsOf(PaintKind::Text)) {
            if (step.rect.y < spot.y + spot.height && step.rect.y + step.rect.height > spot.y &&
                step.rect.x < spot.x + spot.width && step.rect.x + step.rect.width > spot.x)
                return step;
        }
        return std::nullopt;
    }
    // A copy counts only when it matches the spot's rectangle exactly and uses the given picture.
    static bool hasCopy(const std::vector<PaintStep>& steps, const HotSpot& spot, PaintPicture picture) {
        return std::any_of(steps.begin(), steps.end(), [&](const PaintStep& s) {
            return s.kind == PaintKind::Copy && s.picture == picture &&
                   s.rect == PaintRect{spot.x, spot.y, spot.width, spot.height};
        });
    }

    SkinLayout layout;
    UiState ui;
    MouseSettings settings;
    MacroStore macros;
    // 1 selects English and 0 Chinese in the tests below; 2 lights neither language button.
    std::uint8_t languageFlag = 1;
    bool isRecording = false;
    bool focusOnlyRecording = false;
};

TEST_F(PageModelTest, ReleaseSpotDecidesNotThePressedOne) {
    // Press over apply, move to close, release: hides, nothing applied.
    EXPECT_EQ(pressAt(main(main_spot::Apply)).action, SpotAction{});
    // The press gives no action but marks the button held; only the release's spot decides, and
    // the release clears the hover as well as the held state.
    EXPECT_TRUE(ui.buttonHeld);
    EXPECT_EQ(releaseAt(main(main_spot::Close)), SpotAction{SpotCommand::Close});
    EXPECT_FALSE(ui.buttonHeld);
    EXPECT_EQ(ui.mainHover, NoHotSpot);

    (void)pressAt(main(main_spot::Apply));
    EXPECT_EQ(releaseAt(main(main_spot::Apply)), SpotAction{SpotCommand::ApplySettings});
}

TEST_F(PageModelTest, ReleaseOutsideTheWindowClearsTheHeldLookAndDoesNothing) {
    (void)pressAt(main(main_spot::Apply));
    ASSERT_TRUE(ui.buttonHeld);
    // A point far off the window matches no spot, so the release returns an empty action.
    EXPECT_EQ(Release(ui, layout, -40, 900), SpotAction{});
    EXPECT_FALSE(ui.buttonHeld);
    EXPECT_EQ(ui.mainHover, NoHotSpot);
}

TEST_F(PageModelTest, ReleaseActionsOfTheCommonBarOnEveryPage) {
    struct Case {
        int spot;
        SpotAction action;
    };
    // Spots 4 to 8 select profiles 1 to 5, the profile being the spot less 3; the entries with an
    // empty action do nothing on release.
    const std::vector<Case> cases = {
        {main_spot::SaveProfile, {}},
        {main_spot::HideToTray, {SpotCommand::HideToTray}},
        {main_spot::Apply, {SpotCommand::ApplySettings}},
        {4, {SpotCommand::SelectProfile, 1}},
        {8, {SpotCommand::SelectProfile, 5}},
        {main_spot::AdvancedTab, {}},
        {main_spot::Minimise, {SpotCommand::Minimise}},
        {main_spot::Close, {SpotCommand::Close}},
        {main_spot::ImportSettings, {}},
        {main_spot::FactoryReset, {SpotCommand::ResetAllProfiles}},
        {main_spot::Chinese, {SpotCommand::SwitchLanguage, 0}},
        {main_spot::English, {SpotCommand::SwitchLanguage, 1}},
        {main_spot::FirstButton, {}},
    };
    // The bar is shared, so every page must give the same release actions.
    for (SkinPage page : {SkinPage::Main, SkinPage::Advanced, SkinPage::Color}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "page " << int(page) << " spot " << c.spot);
            // Reset before each case so the page and held state of the previous one do not leak
            // in.
            ui = {};
            ui.currentPage = page;
            EXPECT_EQ(releaseAt(main(c.spot)), c.action);
        }
    }
}

TEST_F(PageModelTest, MainPagePresses) {
    struct Case {
        int spot;
        SpotAction action;
    };
    // Button spots 25 to 32 open the menu for buttons 0 to 7; the DPI grid from 66 is 4 steps of
    // 12 cells, step (spot - 66) / 12 and cell (spot - 66) % 12, so 101 gives 35 / 12 = 2 and 35 %
    // 12 = 11.
    const std::vector<Case> cases = {
        {main_spot::SaveProfile, {SpotCommand::SaveCurrentProfile}},
        {1, {}},
        {main_spot::Apply, {}},
        {main_spot::MainTab, {}},
        {main_spot::ImportSettings, {SpotCommand::ImportSettings}},
        {main_spot::ExportSettings, {SpotCommand::ExportSettings}},
        {25, {SpotCommand::OpenFunctionMenu, 0}},
        {32, {SpotCommand::OpenFunctionMenu, 7}},
        {41, {SpotCommand::SetWheelStatus, 0}},
        {42, {SpotCommand::SetWheelStatus, 1}},
        {46, {SpotCommand::ToggleDpiStep, 0}},
        {49, {SpotCommand::ToggleDpiStep, 3}},
        {54, {SpotCommand::SelectDpiStep, 0}},
        {57, {SpotCommand::SelectDpiStep, 3}},
        {66, {SpotCommand::SetDpiSet, 0, 0}},
        {90, {SpotCommand::SetDpiSet, 2, 0}},
        {101, {SpotCommand::SetDpiSet, 2, 11}},
        {113, {SpotCommand::SetDpiSet, 3, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spot);
        ui = {};
        const PressResult r = pressAt(main(c.spot));
        EXPECT_EQ(r.action, c.action);
        // Every press asks for an open function popup to close, even one without an action.
        EXPECT_TRUE(r.closePopup);
        EXPECT_FALSE(r.page.switched);
        EXPECT_TRUE(ui.buttonHeld);
    }
}

TEST_F(PageModelTest, PressOutsideEverySpotDragsPressOnASpotWithoutActionDoesNot) {
    const Point nowhere = Nowhere(layout);
    ASSERT_GE(nowhere.x, 0);
    for (SkinPage page : {SkinPage::Main, SkinPage::Advanced, SkinPage::Color}) {
        SCOPED_TRACE(int(page));
        ui = {};
        ui.currentPage = page;
        // A press on bare frame asks the window to start moving and is not held, while a press on
        // a spot without an action returns nothing rather than dragging.
        EXPECT_EQ(Press(ui, layout, nowhere.x, nowhere.y).action, SpotAction{SpotCommand::StartMove});
        EXPECT_FALSE(ui.buttonHeld);
        EXPECT_EQ(pressAt(main(1)).action, SpotAction{});
    }
}

TEST_F(PageModelTest, OnlySpotsThatActOnThePageShownAskForTheHand) {
    using P = SkinPage;
    struct Case {
        const char* name;
        P page;
        const HotSpot* spot; // null: the free area
        bool acts;
    };
    // Each case hovers first, then asks whether the spot would act: main-page-only spots answer
    // false on other pages, and a tab answers false on its own page.
    const Case cases[] = {
        {"save on the main page", P::Main, &main(main_spot::SaveProfile), true},
        {"save drawn on the advanced page", P::Advanced, &main(main_spot::SaveProfile), false},
        {"import drawn on the colour page", P::Color, &main(main_spot::ImportSettings), false},
        {"export drawn on the advanced page", P::Advanced, &main(main_spot::ExportSettings), false},
        {"apply releases on every page", P::Color, &main(main_spot::Apply), true},
        {"another page's tab", P::Advanced, &main(main_spot::ColorTab), true},
        {"the page's own tab", P::Advanced, &main(main_spot::AdvancedTab), false},
        {"a spot without an action", P::Main, &main(1), false},
        {"record on its page", P::Advanced, &advanced(advanced_spot::Record), true},
        {"the fire-time read-out", P::Advanced, &advanced(advanced_spot::FireTimeReadout), false},
        {"a lighting mode", P::Color, &color(2), true},
        {"the free area drags, no hand", P::Main, nullptr, false},
    };
    const Point nowhere = Nowhere(layout);
    ASSERT_GE(nowhere.x, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui = {};
        ui.currentPage = c.page;
        const Point p = c.spot != nullptr ? Centre(*c.spot) : nowhere;
        TrackHover(ui, layout, p.x, p.y);
        // A snapshot to check that asking about the hand leaves the page and held state untouched.
        const UiState before = ui;
        EXPECT_EQ(SpotActsAt(ui, layout, p.x, p.y), c.acts);
        EXPECT_EQ(ui.currentPage, before.currentPage);
        EXPECT_EQ(ui.buttonHeld, before.buttonHeld);
    }
}

TEST_F(PageModelTest, AdvancedAndColourPagePresses) {
    ui.currentPage = SkinPage::Advanced;
    struct Case {
        const HotSpot* spot;
        SpotAction action;
    };
    const HotSpot& bar = advanced(advanced_spot::FireTimeBar);
    // Speed spots 8 to 17 give speeds 0 to 9; the bar's press gives the offset from its left edge
    // and the bar width, so its centre gives width / 2.
    const std::vector<Case> advancedCases = {
        {&advanced(0), {SpotCommand::ImportMacros}},
        {&advanced(4), {SpotCommand::ToggleRecording}},
        {&advanced(6), {SpotCommand::ToggleLooping}},
        {&advanced(7), {SpotCommand::ToggleMacroMode}},
        {&advanced(8), {SpotCommand::SetDpiSpeed, 0}},
        {&advanced(17), {SpotCommand::SetDpiSpeed, 9}},
        {&advanced(27), {SpotCommand::SetWheelSpeed, 9}},
        {&bar, {SpotCommand::SetFireTimeFromSlider, bar.width / 2, bar.width}},
        {&advanced(31), {SpotCommand::IncreaseFireTime}},
        {&advanced(32), {SpotCommand::DecreaseFireTime}},
        // The main page's own presses do nothing here.
        {&main(main_spot::SaveProfile), {}},
        {&main(main_spot::ImportSettings), {}},
    };
    for (const auto& c : advancedCases) {
        SCOPED_TRACE(c.spot->label);
        // No press on the advanced page switches away from it.
        EXPECT_EQ(pressAt(*c.spot).action, c.action);
        EXPECT_EQ(ui.currentPage, SkinPage::Advanced);
    }
    // The bar's left edge gives offset 0, fire time 0.
    EXPECT_EQ(Press(ui, layout, bar.x, bar.y).action,
              (SpotAction{SpotCommand::SetFireTimeFromSlider, 0, bar.width}));

    ui.currentPage = SkinPage::Color;
    // Colour spots 0 to 3 set the lighting mode of the same number.
    for (int mode = 0; mode <= 3; ++mode)
        EXPECT_EQ(pressAt(color(mode)).action, (SpotAction{SpotCommand::SetLedStatus, mode}));
    EXPECT_EQ(pressAt(main(main_spot::ExportSettings)).action, SpotAction{});
}

TEST_F(PageModelTest, TabsSwitchPagesWithTheirSideEffects) {
    struct Case {
        SkinPage from;
        int tab;
        SkinPage to;
        PageSwitch effects;
    };
    // The first flag is set by every real switch and stays clear for a page's own tab; leaving
    // Advanced sets the second, entering Advanced the third and entering Colour the fourth.
    const std::vector<Case> cases = {
        {SkinPage::Main, main_spot::AdvancedTab, SkinPage::Advanced, {true, false, true, false}},
        {SkinPage::Main, main_spot::ColorTab, SkinPage::Color, {true, false, false, true}},
        {SkinPage::Main, main_spot::MainTab, SkinPage::Main, {}},
        {SkinPage::Advanced, main_spot::MainTab, SkinPage::Main, {true, true, false, false}},
        {SkinPage::Advanced, main_spot::ColorTab, SkinPage::Color, {true, true, false, true}},
        {SkinPage::Advanced, main_spot::AdvancedTab, SkinPage::Advanced, {}},
        {SkinPage::Color, main_spot::MainTab, SkinPage::Main, {true, false, false, false}},
        {SkinPage::Color, main_spot::AdvancedTab, SkinPage::Advanced, {true, false, true, false}},
        {SkinPage::Color, main_spot::ColorTab, SkinPage::Color, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.from) << " tab " << c.tab);
        ui = {};
        ui.currentPage = c.from;
        const PressResult r = pressAt(main(c.tab));
        EXPECT_EQ(r.page, c.effects);
        EXPECT_EQ(r.action, SpotAction{});
        EXPECT_EQ(ui.currentPage, c.to);
    }
    // Back on the colour page before the preview has noticed the page change:
    // no second preview.
    ui = {};
    // The preview starts only once until an advance reports it finished, as the colour preview
    // test shows, so returning to Colour while it still runs asks for none.
    EXPECT_TRUE(ShowPage(ui, SkinPage::Color).startPreview);
    ShowPage(ui, SkinPage::Main);
    EXPECT_FALSE(ShowPage(ui, SkinPage::Color).startPreview);
}

TEST_F(PageModelTest, HoverRepaintsOnlyWhenASpotChanges) {
    const Point apply = Centre(main(main_spot::Apply));
    EXPECT_TRUE(TrackHover(ui, layout, apply.x, apply.y));
    EXPECT_EQ(ui.mainHover, main_spot::Apply);
    // A move inside the same spot reports no change.
    EXPECT_FALSE(TrackHover(ui, layout, apply.x + 1, apply.y));
    // Main-page spots are not hit-tested on the other pages.
    const Point button = Centre(main(25));
    ui.currentPage = SkinPage::Color;
    TrackHover(ui, layout, button.x, button.y);
    EXPECT_EQ(ui.mainHover, NoHotSpot);
    ui.currentPage = SkinPage::Main;
    TrackHover(ui, layout, button.x, button.y);
    EXPECT_EQ(ui.mainHover, 25);
    // Leaving clears the hover and reports a change once; a second leave has nothing to clear.
    EXPECT_TRUE(LeaveWindow(ui));
    EXPECT_EQ(ui.mainHover, NoHotSpot);
    EXPECT_FALSE(LeaveWindow(ui));
}

TEST_F(PageModelTest, DpiBarsCoverOneCellMoreThanTheColumn) {
    // Counts the fills drawn in the step's own colour.
    const auto fillsOfStep = [&](std::size_t step) {
        int n = 0;
        for (const auto& s : stepsOf(PaintKind::Fill))
            if (s.colour == DpiStepColor[step]) ++n;
        return n;
    };
    (void)setDpiSet(settings, 2, 0);
    // A set of 0 still draws one cell: a step fills cells 0 through its value, so 11 gives 12.
    EXPECT_EQ(fillsOfStep(2), 1);
    const HotSpot& cell = main(90);
    const auto fills = stepsOf(PaintKind::Fill);
    EXPECT_TRUE(std::any_of(fills.begin(), fills.end(), [&](const PaintStep& s) {
        // Each cell fill is inset one pixel on the left, right and top but reaches the cell's
        // bottom edge.
        return s.rect == PaintRect{cell.x + 1, cell.y + 1, cell.width - 2, cell.height - 1};
    }));
    (void)setDpiSet(settings, 2, 11);
    EXPECT_EQ(fillsOfStep(2), 12);
    // Drawn whether the step is enabled or not; the on/off spot only when on.
    (void)toggleDpiStep(settings, 3);
    // Turning step 3 off keeps its bar, but its on/off spot 49 is no longer drawn down; step 0's
    // spot 46 still is.
    EXPECT_EQ(fillsOfStep(3), settings.dpiSet[3] + 1);
    EXPECT_FALSE(hasCopy(plan(), main(49), PaintPicture::Down));
    EXPECT_TRUE(hasCopy(plan(), main(46), PaintPicture::Down));
}

TEST_F(PageModelTest, FireTimeBarLengthReadoutAndNoHeldLook) {
    ui.currentPage = SkinPage::Advanced;
    const HotSpot& bar = advanced(advanced_spot::FireTimeBar);
    // A press one pixel into the bar at its left edge gives offset 0, which the settings call
    // turns into fire time 0.
    const PressResult r = Press(ui, layout, bar.x, bar.y + 1);
    (void)setFireTimeFromSlider(settings, static_cast<std::uint32_t>(r.action.arg0),
                                static_cast<std::uint32_t>(r.action.arg1));
    EXPECT_EQ(settings.fireTime, 0);
    ASSERT_TRUE(ui.buttonHeld);
    auto steps = plan();
    EXPECT_TRUE(hasCopy(steps, bar, PaintPicture::Over)); // held, yet drawn hovered
    // The down copy starting at the bar's corner is the filled length, drawn for fire time 100
    // below; at 0 none appears.
    EXPECT_FALSE(std::any_of(steps.begin(), steps.end(), [&](const PaintStep& s) {
        return s.picture == PaintPicture::Down && s.rect.x == bar.x && s.rect.y == bar.y;
    }));
    EXPECT_EQ(textAt(advanced(advanced_spot::FireTimeReadout))->text, "0ms");

    settings.fireTime = 100; // a third of the bar, truncated
    steps = plan();
    // The filled length runs from the bar's left edge, its width the bar width divided by 3 in
    // integers.
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(), [&](const PaintStep& s) {
        return s.picture == PaintPicture::Down &&
               s.rect == PaintRect{bar.x, bar.y, bar.width / 3, bar.height};
    }));
}

TEST_F(PageModelTest, HoveredButtonLightsItsCompanionAndItsNameInRed) {
    const Point p = Centre(main(27));
    TrackHover(ui, layout, p.x, p.y);
    const auto steps = plan();
    EXPECT_TRUE(hasCopy(steps, main(27), PaintPicture::Over));
    // Hovering a button spot also lights the spot 90 further on, 117 for 27.
    EXPECT_TRUE(hasCopy(steps, main(27 + 90), PaintPicture::Over));
    const auto label = textAt(main(27));
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->text, layout.functionNames[3]);
    EXPECT_EQ(label->colour, kHoveredLabelColour);
    // The label starts 5 pixels in from the spot's left edge; only the hovered button's label
    // takes the hovered colour, so its neighbour 28 stays plain.
    EXPECT_EQ(label->rect.x, main(27).x + 5);
    EXPECT_EQ(textAt(main(28))->colour, kLabelColour);
}

TEST_F(PageModelTest, ButtonLabelsNameFunctionsAndUserMacros) {
    SetMacroName(macros.userMacros[2], "Copy all");
    struct Case {
        ButtonFunctionCode code;
        std::string label;
    };
    // User macro codes start at 41 for the first slot, so 43 names the third macro; an unnamed
    // slot such as 41 gives an empty label here, unlike the second-level popup, as do 53, 54, 0
    // and codes out of range.
    const std::vector<Case> cases = {
        {0, ""},
        {1, layout.functionNames[1]},
        {30, layout.functionNames[30]},
        {43, "Copy all"},
        {41, ""},
        {53, ""},
        {54, ""},
        {-1, ""},
        {60, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ButtonLabel(layout, macros, c.code), c.label) << c.code;
}

TEST_F(PageModelTest, CommonBarLooksFollowProfileTabLanguageAndHold) {
    settings.currentProfile = 3;
    auto steps = plan();
    // Profile 3 is drawn down at spot 6, the spot being the profile plus 3.
    EXPECT_TRUE(hasCopy(steps, main(6), PaintPicture::Down));
    EXPECT_TRUE(hasCopy(steps, main(main_spot::MainTab), PaintPicture::Down));
    EXPECT_TRUE(hasCopy(steps, main(main_spot::English), PaintPicture::Down));
    EXPECT_FALSE(hasCopy(steps, main(main_spot::Chinese), PaintPicture::Down));
    languageFlag = 2; // a hand-edited file: English, neither button down
    steps = plan();
    EXPECT_FALSE(hasCopy(steps, main(main_spot::English), PaintPicture::Down));
    EXPECT_FALSE(hasCopy(steps, main(main_spot::Chinese), PaintPicture::Down));

    (void)pressAt(main(main_spot::Apply));
    // While held the button shows the down picture; after release it goes back to the hovered one
    // because the pointer is still over it.
    EXPECT_TRUE(hasCopy(plan(), main(main_spot::Apply), PaintPicture::Down));
    releaseAt(main(main_spot::Apply));
    EXPECT_TRUE(hasCopy(plan(), main(main_spot::Apply), PaintPicture::Over));
}

TEST_F(PageModelTest, AdvancedLabelsTheProgramWrites) {
    ui.currentPage = SkinPage::Advanced;
    EXPECT_EQ(textAt(advanced(advanced_spot::Record))->text, "Record");
    // The counts are the 3 and 2 given to PaintInputs in plan().
    EXPECT_EQ(textAt(advanced(advanced_spot::PressCount))->text, "[↓]3");
    EXPECT_EQ(textAt(advanced(advanced_spot::ReleaseCount))->text, "[↑]2");
    isRecording = true;
    languageFlag = 0;
    // Language 0 with a recording running turns the record label into its Chinese stop text and
    // draws the button down.
    EXPECT_EQ(textAt(advanced(advanced_spot::Record))->text, "停止");
    EXPECT_TRUE(hasCopy(plan(), advanced(advanced_spot::Record), PaintPicture::Down));
}

TEST_F(PageModelTest, AFocusOnlyRecordingSaysSoInPlaceOfTheEditingHint) {
    ui.currentPage = SkinPage::Advanced;
    const HotSpot& hint = advanced(advanced_spot::EventEditHint);
    const std::string layoutText = hint.label;
    ASSERT_FALSE(layoutText.empty());
    struct Case {
        bool recording;
        bool focusOnly;
        std::uint8_t language;
        std::string text;
    };
    // The hint is replaced only when a recording is running and it is limited to this window;
    // every other combination keeps the layout's text.
    const Case cases[] = {
        {false, false, 1, layoutText},
        {true, false, 1, layoutText}, // a system-wide capture needs no notice
        {false, true, 1, layoutText}, // stale reach without a recording
        {true, true, 1, "Only keys typed here are recorded"},
        {true, true, 0, "仅录制在本窗口中输入的按键"},
    };
    for (const Case& c : cases) {
        isRecording = c.recording;
        focusOnlyRecording = c.focusOnly;
        languageFlag = c.language;
        const auto text = textAt(hint);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(text->text, c.text) << c.recording << c.focusOnly << int(c.language);
        // Fits the spot in the English font's seven pixels per character.
        EXPECT_LE(text->rect.width, hint.width);
    }
}

// Commands that replace or write the macros, hide or close the window, reset profiles or switch
// language end a recording; the second list, including toggling the recording and deleting a
// macro, leaves it running.
TEST(EndsRecording, WhatReplacesOrWritesTheMacrosOrHidesTheWindowStopsIt) {
    for (SpotCommand c : {SpotCommand::ImportMacros, SpotCommand::ExportMacros, SpotCommand::AddMacro,
                          SpotCommand::SaveMacroSettings, SpotCommand::HideToTray, SpotCommand::Close,
                          SpotCommand::ResetAllProfiles, SpotCommand::SwitchLanguage})
        EXPECT_TRUE(EndsRecording(c)) << int(c);
    for (SpotCommand c : {SpotCommand::ToggleRecording, SpotCommand::DeleteMacro, SpotCommand::ToggleLooping,
                          SpotCommand::SetDpiSpeed, SpotCommand::ApplySettings, SpotCommand::Minimise,
                          SpotCommand::SelectProfile, SpotCommand::None})
        EXPECT_FALSE(EndsRecording(c)) << int(c);
}

TEST_F(PageModelTest, ColourPageShowsTheAppliedDpiAndThePreviewPicture) {
    ui.currentPage = SkinPage::Color;
    settings.dpiLevel = 1;
    // Level 1 reads the applied code set in SetUp, giving 1600 in this layout.
    EXPECT_EQ(textAt(color(color_spot::DpiReadout))->text, "1600");
    (void)setDpiSet(settings, 1, 0); // not applied: the read-out stays
    EXPECT_EQ(textAt(color(color_spot::DpiReadout))->text, "1600");
    struct Case {
        bool gray;
        int phase;
        std::optional<PaintPicture> picture;
    };
    // A gray preview shows the gray picture whatever the phase; otherwise phase 0 shows blue, 1
    // draws no preview copy, 2 the hovered picture and 3 the down one.
    const std::vector<Case> cases = {
        {true, 2, PaintPicture::PreviewGray}, {false, 0, PaintPicture::PreviewBlue}, {false, 1, std::nullopt},
        {false, 2, PaintPicture::Over},       {false, 3, PaintPicture::Down},
    };
    for (const auto& c : cases) {
        ui.previewGray = c.gray;
        ui.previewPhase = c.phase;
        const auto steps = plan();
        const HotSpot& preview = color(color_spot::Preview);
        const auto found = std::find_if(steps.begin(), steps.end(), [&](const PaintStep& s) {
            return s.kind == PaintKind::Copy &&
                   s.rect == PaintRect{preview.x, preview.y, preview.width, preview.height};
        });
        if (c.picture) {
            ASSERT_NE(found, steps.end()) << c.phase;
            EXPECT_EQ(found->picture, *c.picture);
        } else {
            EXPECT_EQ(found, steps.end());
        }
    }
}

TEST_F(PageModelTest, HoverChangeRepaintsTheTwoSpotsNotTheFrame) {
    Point p = Centre(main(main_spot::Apply));
    TrackHover(ui, layout, p.x, p.y);
    const auto before = plan();
    p = Centre(main(main_spot::SaveProfile));
    TrackHover(ui, layout, p.x, p.y);
    // The rectangles that differ between the two plans, here only the old and new hovered spots.
    const auto areas = ChangedAreas(before, plan());
    ASSERT_FALSE(areas.empty());
    const auto covers = [&](const HotSpot& s) {
        return std::any_of(areas.begin(), areas.end(), [&](const PaintRect& r) {
            return r == PaintRect{s.x, s.y, s.width, s.height};
        });
    };
    EXPECT_TRUE(covers(main(main_spot::Apply)));
    EXPECT_TRUE(covers(main(main_spot::SaveProfile)));
    for (const auto& r : areas)
        EXPECT_LT(r.width * r.height, 800 * 640 / 10);
    EXPECT_TRUE(ChangedAreas(before, before).empty());
}

TEST(ColorPreviewTest, BlinksThroughTheStepColoursAndHoldsANewStep) {
    UiState ui;
    ShowPage(ui, SkinPage::Color);
    ColorPreview preview;
    // Starting sets phase 1; each advance then returns the delay before the next one.
    preview.start(ui, 1);
    EXPECT_EQ(ui.previewPhase, 1);

    struct Expect {
        std::int32_t dpiLevel;
        std::uint8_t led;
        bool gray;
        std::int32_t phase;
        int delay;
    };
    // Each dark step moves to the next phase, wrapping 3 to 0, and the following step lights it;
    // mode 0 waits 1200 ms and mode 1 800 ms. A new DPI level jumps lit to its own phase and holds
    // it 2000 ms; mode 2 stays lit in that phase and mode 3 stays dark.
    const std::vector<Expect> sequence = {
        {1, 0, true, 2, 1200},                          // dark, next colour
        {1, 0, false, 2, 1200},                         // lit
        {1, 1, true, 3, 800},                           // faster in mode 1
        {1, 1, false, 3, 800},  {1, 1, true, 0, 800},   // 3 wraps to 0
        {3, 0, false, 3, 2000}, {3, 0, false, 3, 1200}, // after the hold: the loop's own pause
        {3, 0, true, 0, 1200},  {2, 2, false, 2, 1200}, // steady in the active colour
        {2, 3, true, 2, 1200},                          // dark
    };
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& e = sequence[i];
        const auto step = preview.advance(ui, e.dpiLevel, e.led);
        EXPECT_TRUE(step.repaint);
        EXPECT_FALSE(step.finished);
        EXPECT_EQ(ui.previewGray, e.gray);
        EXPECT_EQ(ui.previewPhase, e.phase);
        EXPECT_EQ(step.delayMs, e.delay);
    }
    ShowPage(ui, SkinPage::Main);
    EXPECT_TRUE(ui.previewWorkerRunning);
    // The first advance after leaving the colour page finishes and clears the running flag, which
    // lets the next ShowPage start a new preview.
    const auto last = preview.advance(ui, 2, 0);
    EXPECT_TRUE(last.finished);
    EXPECT_FALSE(ui.previewWorkerRunning);
    EXPECT_TRUE(ShowPage(ui, SkinPage::Color).startPreview);
}

TEST(LeftClickWarning, OnlyWhenNoOtherButtonGivesTheLeftClick) {
    MouseSettings s;
    loadFactoryValues(s); // button 0 holds the only left click
    // Factory values leave button 0 the only left click, so it alone warns.
    EXPECT_TRUE(NeedsLeftClickWarning(s, 0));
    EXPECT_FALSE(NeedsLeftClickWarning(s, 3));
    s.buttonFunction[5] = kLeftClickCode;
    EXPECT_FALSE(NeedsLeftClickWarning(s, 0));
    for (auto& code : s.buttonFunction)
        code = 2; // hand-edited: nobody clicks left
    // With nobody holding the left click, every button index warns.
    for (std::size_t b = 0; b < ButtonCount; ++b)
        EXPECT_TRUE(NeedsLeftClickWarning(s, b)) << b;
}

} // namespace
} // namespace tq580
