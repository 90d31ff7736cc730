// The skin that ships in data/skins works with the code that reads it: every
// layout file and picture name is found, and the pictures of one window share
// their mask's size.
#include "skin/qt/mask_region.h"
#include "skin/qt/skin_picture.h"
#include "skin/skin_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tq580 {
namespace {

// The shipped files are read in place from the source tree's data folder, with MakeSkinFolder
// adding skins to it.
const std::filesystem::path kSkinFolder = MakeSkinFolder(std::filesystem::path(TQ580_SOURCE_DIR) / "data");

// Both language flags, 0 and 1, must load every layout without sending a message or an exit
// request through the hooks.
TEST(ShippedSkin, LayoutsOfBothLanguagesLoadWithoutMessages) {
    for (const std::uint8_t language : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int(language));
        std::vector<std::string> messages;
        int exits = 0;
        SkinLayout layout;
        const LayoutHooks hooks{[&](std::string_view m) { messages.emplace_back(m); }, [&] { ++exits; }};
        EXPECT_TRUE(LoadAllLayouts(layout, kSkinFolder, language, hooks));
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(exits, 0);
        // Every control the advanced page creates has a real rectangle.
        for (const ControlRect& r : layout.controlRects) {
            EXPECT_LT(r.left, r.right);
            EXPECT_LT(r.top, r.bottom);
        }
        // Function name 1 must be filled in for both languages.
        EXPECT_FALSE(layout.functionNames[1].empty());
    }
}

TEST(ShippedSkin, PicturesLoadAndShareTheirWindowsSize) {
    struct Window {
        std::string_view mask;
        std::vector<std::string_view> pictures;
    };
    using namespace skin_pictures;
    const Window windows[] = {
        {MainMask,
         {MainNormal, MainOver, MainDown, AdvancedNormal, AdvancedOver, AdvancedDown, ColorNormalPink,
          ColorOverRed, ColorDownPurple, ColorOverBlue, ColorNormalGray}},
        {MenuMask, {MenuNormal, MenuOver, MenuDown}},
        {SubMenuMask, {SubMenuNormal, SubMenuOver, SubMenuDown}},
        {WarningMask, {WarningNormal, WarningOver}},
    };
    // ASSERT stops at the first mask or picture that fails to load, so neither outline nor picture
    // is dereferenced when empty. Every picture of a window must be exactly its mask's size.
    for (const auto& window : windows) {
        const auto outline = LoadMaskOutline(kSkinFolder, window.mask);
        ASSERT_TRUE(outline.has_value()) << window.mask;
        for (auto name : window.pictures) {
            const auto picture = LoadSkinPicture(kSkinFolder, name);
            ASSERT_TRUE(picture.has_value()) << name;
            EXPECT_EQ(SizeOf(*picture), outline->size) << name;
        }
    }
    // Only the main and warning masks are also required to give a non-empty region.
    for (std::string_view mask : {MainMask, WarningMask}) {
        const auto outline = LoadMaskOutline(kSkinFolder, mask);
        ASSERT_TRUE(outline.has_value());
        EXPECT_FALSE(outline->region.isEmpty()) << mask;
    }
}

} // namespace
} // namespace tq580
