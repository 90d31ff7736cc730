// The hot spots' tooltips on the shipped layouts: which spot a point finds on
// each page, and what its tip says. No Qt.
#include "skin/main_spots.h"
#include "skin/skin_files.h"
#include "skin/spot_tips.h"

#include <gtest/gtest.h>

namespace tq580 {
namespace {

struct Point {
    std::int32_t x;
    std::int32_t y;
};

// Integer division rounds down, so the probe stays inside any spot one pixel or more wide: a spot
// at x 10 with width 5 gives x 10 + 2 = 12, within 10..14.
Point Centre(const HotSpot& spot) {
    return {spot.x + spot.width / 2, spot.y + spot.height / 2};
}

// Each test starts from every shipped layout loaded from the source tree's data folder and from
// settings chosen so that the tips below have known values.
class SpotTipsTest : public ::testing::Test {
  protected:
    // Language 1 is the one whose tips are the English strings checked in the first test.
    void SetUp() override { load(1); }
    void load(std::uint8_t language) {
        // ASSERT_TRUE returns only from load itself, so a failed load skips the settings below and
        // leaves `language` unchanged.
        ASSERT_TRUE(LoadAllLayouts(layout, MakeSkinFolder(TQ580_SOURCE_DIR "/data"), language, {}));
        this->language = language;
        loadFactoryValues(settings);
        settings.currentProfile = 1;
        // Index 3 is the fourth button, so its tip reads "Button 4: DPI Up".
        settings.buttonFunction[3] = 15; // DPI Up
        // The DPI step holds an index into the DPI table, not the DPI itself. The tip for step 1
        // shows the value that index gives.
        settings.dpiSet[0] = 4;          // 1000 DPI
        settings.fireTime = 50;
        // The list is indexed by profile number, so slot 0 is never shown. Profile 1 is "Standard"
        // and profile 2 is "Office". Profile 4 has an empty name, and its tip is just "Profile 4",
        // with no separator.
        names = {"", "Standard", "Office", "", "", ""};
    }
    std::string tipAt(SkinPage page, Point p) {
        // The page is set both in the UI state and in the context, so the two agree on which
        // page's spots answer.
        ui.currentPage = page;
        const SpotContext context{layout, settings, macros, names, page, language, false};
        return SpotTipAt(context, ui, p.x, p.y);
    }
    // The casts turn the int offsets that the spot constants give into the arrays' size_t index.
    const HotSpot& main(int i) const { return layout.mainSpots[static_cast<std::size_t>(i)]; }
    const HotSpot& advanced(int i) const { return layout.advancedSpots[static_cast<std::size_t>(i)]; }
    const HotSpot& color(int i) const { return layout.colorSpots[static_cast<std::size_t>(i)]; }

    SkinLayout layout;
    UiState ui;
    MouseSettings settings;
    MacroStore macros;
    ProfileNames names;
    LanguageFlag language = 1;
};

TEST_F(SpotTipsTest, TipsNameWhatASpotDoesAndTheValueItsPictureDoesNotShow) {
    using namespace main_spot;
    struct Case {
        SkinPage page;
        const HotSpot* spot;
        std::string tip;
    };
    const Case cases[] = {
        {SkinPage::Main, &main(FirstButton + 3), "Button 4: DPI Up"},
        {SkinPage::Main, &main(FirstDpiEnable), "DPI step 1 on: 1000 DPI"},
        {SkinPage::Main, &main(FirstDpiGrid + DpiGridColumns + 3), "DPI step 2 at 800 DPI"},
        {SkinPage::Main, &main(FirstProfile + 1), "Profile 2 · Office"},
        {SkinPage::Main, &main(FirstProfile + 3), "Profile 4"},
        {SkinPage::Main, &main(Minimise), "Minimise"}, // a picture without words
        {SkinPage::Main, &main(SaveProfile), "Save profile"},
        {SkinPage::Main, &main(Apply), ""},           // its label says it all
        {SkinPage::Advanced, &main(SaveProfile), ""}, // drawn, but acts on the main page only
        {SkinPage::Advanced, &main(FirstProfile), "Profile 1 · Standard"},
        {SkinPage::Advanced, &advanced(advanced_spot::FireTimeBar), "Fire interval: 50 ms"},
        {SkinPage::Advanced, &advanced(advanced_spot::FirstPointerSpeed + 5), "Pointer speed 6"},
        {SkinPage::Color, &color(2), "Lighting steady"},
        {SkinPage::Main, &main(21), ""}, // a caption
    };
    // Each case probes the spot's centre, so it finds that spot and not a neighbour that shares
    // its edge. The failure message gives the page and the spot's corner.
    for (const auto& c : cases)
        EXPECT_EQ(tipAt(c.page, Centre(*c.spot)), c.tip)
            << "page " << int(c.page) << " at " << c.spot->x << "," << c.spot->y;
}

TEST_F(SpotTipsTest, ChineseTipsUseTheChineseSeparator) {
    // Reloading replaces the layouts and resets the settings, so the Chinese strings come from the
    // same values as the English ones. The fire interval uses the full-width colon.
    load(0);
    EXPECT_EQ(tipAt(SkinPage::Advanced, Centre(advanced(advanced_spot::FireTimeBar))), "连发间隔：50 ms");
    EXPECT_EQ(tipAt(SkinPage::Main, Centre(main(main_spot::Apply))), "") << "应用 says it all";
}

// The value is appended after ": " only when the name does not already contain it. The tip is
// empty when the drawn label equals the name. "Save" differs from "Save profile", so that tip
// stays.
TEST(SpotTip, TheValueFollowsTheNameOnlyWhenTheNameLacksIt) {
    struct Case {
        SpotDescription description;
        std::string_view label;
        std::string tip;
    };
    const Case cases[] = {
        {{"Button 1", SpotRole::PopupButton, "Left Click"}, "", "Button 1: Left Click"},
        {{"DPI step 1 at 400 DPI", SpotRole::RadioButton, "400 DPI"}, "", "DPI step 1 at 400 DPI"},
        {{"Apply", SpotRole::PushButton, ""}, "Apply", ""},
        {{"Save profile", SpotRole::PushButton, ""}, "Save", "Save profile"},
    };
    // Every case is built with language 1, the English joining.
    for (const auto& c : cases)
        EXPECT_EQ(SpotTip(c.description, c.label, 1), c.tip);
}

} // namespace
} // namespace tq580
