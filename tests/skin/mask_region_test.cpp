/*
 * Checks that BuildMaskRegion turns a mask image into a QRegion holding exactly the pixels the cut
 * rule keeps, whatever the image format. RuleKeeps applies IsCutPixel pixel by pixel as the
 * reference. SampleMask mixes a dark blob, colours at the threshold and duplicated rows.
 * LoadMaskOutline is checked to read the mask from a skin folder and give its size and region.
 */
#include "skin/mask_rule.h"
#include "skin/qt/mask_region.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cstring>

namespace tq580 {
namespace {

// Reads through QImage::pixel, which returns RGB for any format, so the reference works for each
// format tested.
bool RuleKeeps(const QImage& image, int x, int y) {
    const QRgb c = image.pixel(x, y);
    return !IsCutPixel(static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                       static_cast<std::uint8_t>(qBlue(c)));
}

// A mask with a dark blob, light holes, threshold colours and a few rows that
// repeat.
QImage SampleMask(int width, int height) {
    QImage mask(width, height, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(101, 101, 101), qRgb(100, 255, 255), qRgb(255, 255, 100),
                            qRgb(255, 255, 255), qRgb(0, 0, 0),       qRgb(255, 100, 255)};
    std::uint32_t state = 99;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A seeded linear congruential step, so the sample is the same on every run.
            state = state * 1664525u + 1013904223u;
            // A disc around the centre with squared radius under twice the width; for width 31
            // that is under 62, about 7.8 pixels.
            const bool blob =
                (x - width / 2) * (x - width / 2) + (y - height / 2) * (y - height / 2) < width * 2;
            mask.setPixel(x, y, blob ? qRgb(20, 20, 20) : colours[(state >> 24) % 6]);
        }
        // Rows 1, 6, 11 and so on are copied into the next row, and ++y skips that copy so it is
        // not overwritten, giving identical neighbouring rows that the builder can merge into
        // bands.
        if (y % 5 == 1 && y + 1 < height) {
            std::memcpy(mask.scanLine(y + 1), mask.constScanLine(y),
                        static_cast<std::size_t>(mask.bytesPerLine()));
            ++y;
        }
    }
    return mask;
}

TEST(BuildMaskRegion, HoldsExactlyThePixelsTheRuleKeeps) {
    const QImage mask = SampleMask(31, 23);
    const QRegion region = BuildMaskRegion(mask);
    // The scan runs one pixel past every edge to check that the region holds nothing outside the
    // image.
    for (int y = -1; y <= mask.height(); ++y) {
        for (int x = -1; x <= mask.width(); ++x) {
            const bool inside = x >= 0 && y >= 0 && x < mask.width() && y < mask.height();
            ASSERT_EQ(region.contains(QPoint(x, y)), inside && RuleKeeps(mask, x, y)) << x << "," << y;
        }
    }
}

TEST(BuildMaskRegion, CombinesWithOtherRegionsLikeAPerPixelRegion) {
    // The window's repaint region is the outline xor-ed with control
    // rectangles: the region must be well formed for region operations.
    const QImage mask = SampleMask(24, 18);
    // The reference starts full and cuts single pixels with QRegion's own operations, giving a
    // region built by Qt against which the built one must compare equal.
    QRegion perPixel(0, 0, mask.width(), mask.height());
    for (int x = 0; x < mask.width(); ++x)
        for (int y = 0; y < mask.height(); ++y)
            if (!RuleKeeps(mask, x, y)) perPixel = perPixel.xored(QRect(x, y, 1, 1));

    const QRegion built = BuildMaskRegion(mask);
    EXPECT_EQ(built, perPixel);
    const QRect control(3, 4, 10, 6);
    EXPECT_EQ(built.xored(control), perPixel.xored(control));
    EXPECT_EQ(built.united(control), perPixel.united(control));
    EXPECT_EQ(built.boundingRect(), perPixel.boundingRect());
}

TEST(BuildMaskRegion, WhiteIsEmptyDarkIsFullOtherFormatsConverted) {
    QImage white(9, 4, QImage::Format_RGB32);
    white.fill(qRgb(255, 255, 255));
    EXPECT_TRUE(BuildMaskRegion(white).isEmpty());

    // Red is exactly 100, so no pixel is cut and the region is the whole 9x4 rectangle.
    QImage dark(9, 4, QImage::Format_RGB888);
    dark.fill(QColor(100, 255, 255));
    EXPECT_EQ(BuildMaskRegion(dark), QRegion(0, 0, 9, 4));

    QImage grey(3, 2, QImage::Format_Grayscale8);
    grey.fill(QColor(101, 101, 101));
    // Grey 101 is cut everywhere; only this pixel, set to grey 100, is kept.
    grey.setPixel(1, 1, 100);
    EXPECT_EQ(BuildMaskRegion(grey), QRegion(1, 1, 1, 1));

    EXPECT_TRUE(BuildMaskRegion(QImage()).isEmpty());
}

TEST(LoadMaskOutline, ReadsSizeAndOutlineFromTheSkinFolder) {
    test::TempFolder folder;
    const QImage mask = SampleMask(20, 12);
    // Saved in PNG format under the .jpg name that the loader is asked for.
    ASSERT_TRUE(mask.save(QString::fromStdString((folder.path() / "warning_mask.jpg").string()), "PNG"));

    const auto outline = LoadMaskOutline(folder.path(), "/warning_mask.jpg");
    ASSERT_TRUE(outline.has_value());
    EXPECT_EQ(outline->size, (SkinSize{20, 12}));
    EXPECT_EQ(outline->region, BuildMaskRegion(mask));
    // A mask file absent from the folder gives no outline.
    EXPECT_FALSE(LoadMaskOutline(folder.path(), "/main_mask.jpg").has_value());
}

} // namespace
} // namespace tq580
