// The skin that ships in data/skins works with the code that reads it: every
// layout file and picture name is found, and the pictures of one window share
// their mask's size.
#include "skin/mask_outline_file.h"
#include "skin/qt/mask_region.h"
#include "skin/qt/skin_picture.h"
#include "skin/skin_layout.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace tq580 {
namespace {

const std::filesystem::path kSkinFolder = MakeSkinFolder(std::filesystem::path(TQ580_SOURCE_DIR) / "data");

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
    for (const auto& window : windows) {
        const auto outline = LoadMaskOutline(kSkinFolder, window.mask);
        ASSERT_TRUE(outline.has_value()) << window.mask;
        for (auto name : window.pictures) {
            const auto picture = LoadSkinPicture(kSkinFolder, name);
            ASSERT_TRUE(picture.has_value()) << name;
            EXPECT_EQ(SizeOf(*picture), outline->size) << name;
        }
    }
    for (std::string_view mask : {MainMask, WarningMask}) {
        const auto outline = LoadMaskOutline(kSkinFolder, mask);
        ASSERT_TRUE(outline.has_value());
        EXPECT_FALSE(outline->region.isEmpty()) << mask;
    }
}

// The window takes its outline from the file stored beside its mask, so that
// file must give exactly what decoding the picture gives; a picture
// regenerated without its outline fails here.
TEST(ShippedSkin, StoredOutlinesAreExactlyTheDecodedOnes) {
    for (std::string_view mask : kStoredOutlineMasks) {
        SCOPED_TRACE(mask);
        const auto stored = ReadStoredMaskOutline(kSkinFolder, mask);
        const auto decoded = DecodeMaskOutline(kSkinFolder, mask);
        ASSERT_TRUE(stored.has_value());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(stored->size, decoded->size);
        EXPECT_EQ(stored->region, decoded->region);
        EXPECT_TRUE(decoded->notice.empty()) << decoded->notice;
        EXPECT_FALSE(stored->region.isEmpty());
    }
    // No outline file of a mask the program does not shape with.
    for (const auto& entry : std::filesystem::directory_iterator(kSkinFolder)) {
        if (entry.path().extension() != ".outline") continue;
        const std::string name = "/" + entry.path().filename().string();
        EXPECT_TRUE(std::any_of(std::begin(kStoredOutlineMasks), std::end(kStoredOutlineMasks),
                                [&name](std::string_view mask) { return MaskOutlineName(mask) == name; }))
            << name;
    }
}

int Channel(QRgb c, int k) {
    return k == 0 ? qRed(c) : k == 1 ? qGreen(c) : qBlue(c);
}

// Share of 2 x 2 blocks whose pixels differ among themselves by more than
// JPEG noise (any channel): detail a picture of twice the density holds and a
// pixel-doubled one does not.
double DetailedBlocks(const QImage& dense) {
    long detailed = 0;
    long blocks = 0;
    for (int y = 0; y + 1 < dense.height(); y += 2) {
        for (int x = 0; x + 1 < dense.width(); x += 2) {
            const QRgb p[4] = {dense.pixel(x, y), dense.pixel(x + 1, y), dense.pixel(x, y + 1),
                               dense.pixel(x + 1, y + 1)};
            int range = 0;
            for (int k = 0; k < 3; ++k) {
                int lo = 255;
                int hi = 0;
                for (QRgb c : p) {
                    lo = std::min(lo, Channel(c, k));
                    hi = std::max(hi, Channel(c, k));
                }
                range = std::max(range, hi - lo);
            }
            detailed += range > 40 ? 1 : 0;
            ++blocks;
        }
    }
    return blocks == 0 ? 0 : double(detailed) / double(blocks);
}

// Mean difference per channel between `plain` and `dense` averaged over its
// 2 x 2 blocks: the two show the same picture.
double MeanDifference(const QImage& plain, const QImage& dense) {
    double sum = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QRgb a = plain.pixel(x, y);
            for (int k = 0; k < 3; ++k) {
                const int avg =
                    (Channel(dense.pixel(2 * x, 2 * y), k) + Channel(dense.pixel(2 * x + 1, 2 * y), k) +
                     Channel(dense.pixel(2 * x, 2 * y + 1), k) +
                     Channel(dense.pixel(2 * x + 1, 2 * y + 1), k) + 2) /
                    4;
                sum += std::abs(avg - Channel(a, k));
            }
        }
    }
    return sum / (3.0 * plain.width() * plain.height());
}

std::string EncodeJpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 95);
    return bytes.toStdString();
}

// Every picture also ships at twice the density: twice the size, the same
// picture, and finer than the plain one doubled pixel by pixel.
TEST(ShippedSkin, DensePicturesShowTheSamePictureWithRealDetail) {
    using namespace skin_pictures;
    for (std::string_view name :
         {MainMask,     MainNormal,      MainOver,     MainDown,        AdvancedNormal, AdvancedOver,
          AdvancedDown, ColorNormalPink, ColorOverRed, ColorDownPurple, ColorOverBlue,  ColorNormalGray,
          MenuMask,     MenuNormal,      MenuOver,     MenuDown,        SubMenuMask,    SubMenuNormal,
          SubMenuOver,  SubMenuDown,     WarningMask,  WarningNormal,   WarningOver}) {
        SCOPED_TRACE(std::string(name));
        const auto plain = LoadSkinPicture(kSkinFolder, name);
        const auto dense = LoadSkinPicture(kSkinFolder, ScaledPictureName(name, 2));
        ASSERT_TRUE(plain && dense);
        ASSERT_EQ(dense->size(), plain->size() * 2);
        EXPECT_LE(MeanDifference(*plain, *dense), 4.0) << "not the same picture";
        // The fault this catches: the plain picture doubled pixel by pixel
        // and saved as a JPEG, as blocky at 2x as no dense picture at all.
        const QImage doubled = *DecodeSkinPicture(
            EncodeJpeg(plain->scaled(plain->size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
        EXPECT_LT(DetailedBlocks(doubled), 0.001);
        const bool flat =
            name.find("mask") != std::string_view::npos || name == MenuNormal || name == SubMenuNormal;
        if (!flat) {
            EXPECT_GE(DetailedBlocks(*dense), 0.003) << "no finer than the plain picture doubled";
        }
    }
}

} // namespace
} // namespace tq580
