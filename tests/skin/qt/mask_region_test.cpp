/*
 * Checks how a mask picture becomes a window outline region, and how that outline is loaded from a
 * skin folder. BuildMaskRegion holds the pixels that IsCutPixel does not reject; it is compared
 * pixel by pixel, and with a region built one pixel at a time. LoadMaskOutline decodes the
 * picture, or takes a stored outline file beside it when that file matches the picture's bytes;
 * ReadStoredMaskOutline and DecodeMaskOutline are each compared with it. Outlines past
 * kMaxOutlineRects become a box with a notice, and pictures with a side past kMaxSkinPictureSide
 * give no outline.
 */
#include "skin/mask_outline_file.h"
#include "skin/mask_rule.h"
#include "skin/qt/mask_region.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstring>
#include <fstream>

#include <sys/stat.h>

namespace tq580 {
namespace {

// A pixel belongs to the outline when IsCutPixel rejects its red, green and blue.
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
    // A fixed-seed linear congruential generator makes the mask the same on every run; its top
    // byte modulo 6 picks the colour.
    std::uint32_t state = 99;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // Draws a dark disc around the centre whose squared radius is below twice the width:
            // below 62 when the width is 31.
            const bool blob =
                (x - width / 2) * (x - width / 2) + (y - height / 2) * (y - height / 2) < width * 2;
            mask.setPixel(x, y, blob ? qRgb(20, 20, 20) : colours[(state >> 24) % 6]);
        }
        // Rows 1, 6, 11 and so on are copied into the next row, which is then skipped. This gives
        // pairs of equal rows that a region may join into one band.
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
    // Runs one pixel past each edge to show that the region holds nothing outside the picture.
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
    // The reference starts as the whole picture, and each cut pixel is xored away as a 1 by 1
    // rectangle.
    QRegion perPixel(0, 0, mask.width(), mask.height());
    for (int x = 0; x < mask.width(); ++x)
        for (int y = 0; y < mask.height(); ++y)
            if (!RuleKeeps(mask, x, y)) perPixel = perPixel.xored(QRect(x, y, 1, 1));

    const QRegion built = BuildMaskRegion(mask);
    EXPECT_EQ(built, perPixel);
    const QRect control(3, 4, 10, 6);
    // Equal regions must also give equal results under xor, union and bounding box with a control
    // rectangle.
    EXPECT_EQ(built.xored(control), perPixel.xored(control));
    EXPECT_EQ(built.united(control), perPixel.united(control));
    EXPECT_EQ(built.boundingRect(), perPixel.boundingRect());
}

TEST(BuildMaskRegion, WhiteIsEmptyDarkIsFullOtherFormatsConverted) {
    QImage white(9, 4, QImage::Format_RGB32);
    white.fill(qRgb(255, 255, 255));
    EXPECT_TRUE(BuildMaskRegion(white).isEmpty());

    QImage dark(9, 4, QImage::Format_RGB888);
    // Near the threshold, (100,255,255) is kept everywhere; in the grey picture 101 is cut and the
    // single pixel of 100 is kept.
    dark.fill(QColor(100, 255, 255));
    EXPECT_EQ(BuildMaskRegion(dark), QRegion(0, 0, 9, 4));

    QImage grey(3, 2, QImage::Format_Grayscale8);
    grey.fill(QColor(101, 101, 101));
    grey.setPixel(1, 1, 100);
    EXPECT_EQ(BuildMaskRegion(grey), QRegion(1, 1, 1, 1));

    // A null image gives an empty region.
    EXPECT_TRUE(BuildMaskRegion(QImage()).isEmpty());
}

TEST(LoadMaskOutline, ReadsSizeAndOutlineFromTheSkinFolder) {
    test::TempFolder folder;
    const QImage mask = SampleMask(20, 12);
    // Writes PNG content under a .jpg name, and the load below still succeeds.
    ASSERT_TRUE(mask.save(QString::fromStdString((folder.path() / "warning_mask.jpg").string()), "PNG"));

    const auto outline = LoadMaskOutline(folder.path(), "/warning_mask.jpg");
    ASSERT_TRUE(outline.has_value());
    EXPECT_EQ(outline->size, (SkinSize{20, 12}));
    EXPECT_EQ(outline->region, BuildMaskRegion(mask));
    // A picture that is not in the folder gives no outline.
    EXPECT_FALSE(LoadMaskOutline(folder.path(), "/main_mask.jpg").has_value());
}

std::string PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encodes to PNG in memory, so the same bytes can serve as the picture file and as the input
    // to the stored outline.
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

void Write(const std::filesystem::path& file, const std::string& bytes) {
    // Truncates, so each write replaces the file's whole content.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(LoadMaskOutline, TakesTheStoredOutlineOnlyWhileItMatchesThePicture) {
    const QImage mask = SampleMask(20, 12);
    QImage edited = mask;
    edited.setPixel(10, 6, qRgb(255, 255, 255)); // the blob's middle cut away
    ASSERT_NE(BuildMaskRegion(edited), BuildMaskRegion(mask));
    const std::string maskBytes = PngBytes(mask);
    // Unlike what the picture gives, so that a region shows where it came from.
    const QRegion storedRegion(2, 3, 4, 5);
    // The stored outline is tied to these exact picture bytes and this size, and lists one
    // rectangle unlike what the picture gives.
    const std::string stored = FormatMaskOutline(maskBytes, {20, 12}, {{2, 3, 4, 5}});

    struct Case {
        const char* name;
        std::optional<std::string> picture;
        std::optional<std::string> outline;
        std::optional<QRegion> region; // nothing: no outline at all
    };
    // An edited picture or a truncated outline makes the stored outline unusable, so the picture
    // is decoded. With no outline file the picture is also decoded. With no picture there is no
    // outline, even when an outline file exists.
    const Case cases[] = {
        {"matching", maskBytes, stored, storedRegion},
        {"picture edited", PngBytes(edited), stored, BuildMaskRegion(edited)},
        {"outline damaged", maskBytes, stored.substr(0, stored.size() - 3), BuildMaskRegion(mask)},
        {"outline missing", maskBytes, std::nullopt, BuildMaskRegion(mask)},
        {"picture missing", std::nullopt, stored, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        if (c.picture) Write(folder.path() / "warning_mask.jpg", *c.picture);
        if (c.outline) Write(folder.path() / "warning_mask.outline", *c.outline);
        const auto outline = LoadMaskOutline(folder.path(), "/warning_mask.jpg");
        ASSERT_EQ(outline.has_value(), c.region.has_value());
        // Cases without an outline leave the loop here, so *c.picture below is reached only when a
        // picture was written.
        if (!outline) continue;
        EXPECT_EQ(outline->size, (SkinSize{20, 12}));
        EXPECT_EQ(outline->region, *c.region);
        EXPECT_TRUE(outline->notice.empty());
        // The two single ways agree with the combined one.
        const auto read = ReadStoredMaskOutline(folder.path(), "/warning_mask.jpg");
        // Reading the stored outline alone succeeds only in the matching case, which is the only
        // case expecting the stored region.
        EXPECT_EQ(read.has_value(), *c.region == storedRegion);
        EXPECT_EQ(DecodeMaskOutline(folder.path(), "/warning_mask.jpg")->region,
                  BuildMaskRegion(*DecodeSkinPicture(*c.picture)));
    }

    // An outline that is no regular file is not waited on nor read.
    test::TempFolder folder;
    Write(folder.path() / "warning_mask.jpg", maskBytes);
    // Puts a named pipe in place of the outline file. Opening a pipe for reading would block until
    // a writer appears, so the loader has to pass over it and decode the picture.
    ASSERT_EQ(::mkfifo((folder.path() / "warning_mask.outline").c_str(), 0600), 0);
    const auto outline = LoadMaskOutline(folder.path(), "/warning_mask.jpg");
    ASSERT_TRUE(outline.has_value());
    EXPECT_EQ(outline->region, BuildMaskRegion(mask));
}

// A checkerboard-like mask: `rows` rows of `runs` one-pixel kept runs each,
// shifted by one pixel from row to row so no two rows merge into one band.
QImage Stripes(int runs, int rows) {
    // The width is twice runs, and row y keeps the columns with y's parity. Each row therefore
    // gives runs separate one-pixel rectangles, and no row matches the row above it.
    QImage mask(2 * runs, rows, QImage::Format_RGB32);
    mask.fill(qRgb(255, 255, 255));
    for (int y = 0; y < rows; ++y)
        for (int x = y % 2; x < mask.width(); x += 2)
            mask.setPixel(x, y, qRgb(0, 0, 0));
    return mask;
}

TEST(BuildMaskRegion, AnOutlineOfTooManyPartsBecomesTheBoxAroundThem) {
    const int runs = 128;
    // rowsAtLimit rows of runs rectangles each reach exactly kMaxOutlineRects, which must still be
    // kept as they are, with no notice.
    const int rowsAtLimit = static_cast<int>(kMaxOutlineRects) / runs;
    std::string notice;
    const QRegion atLimit = BuildMaskRegion(Stripes(runs, rowsAtLimit), &notice);
    EXPECT_EQ(static_cast<std::size_t>(atLimit.rectCount()), kMaxOutlineRects);
    EXPECT_TRUE(notice.empty()) << notice;

    // One row more: the box, said so. Kept pixels start at column 0 and end
    // at the last one.
    QImage over = Stripes(runs, rowsAtLimit + 1);
    const QRegion box = BuildMaskRegion(over, &notice);
    // Row 0 starts at column 0 and row 1 ends at the last column, so the box is the whole picture.
    EXPECT_EQ(box, QRegion(0, 0, over.width(), over.height()));
    EXPECT_NE(notice.find("outline"), std::string::npos) << notice;
    // The box hugs the kept pixels, wherever they are.
    QImage framed(over.width() + 10, over.height() + 7, QImage::Format_RGB32);
    framed.fill(qRgb(255, 255, 255));
    // Drawn at (4,3) inside a white border, the box moves with the kept pixels.
    QPainter(&framed).drawImage(4, 3, over);
    EXPECT_EQ(BuildMaskRegion(framed), QRegion(4, 3, over.width(), over.height()));
}

TEST(LoadMaskOutline, AHostileOutlinePictureIsBoundedInPartsAndSize) {
    test::TempFolder folder;
    // A few kilobytes of PNG that would need two million rectangles.
    QImage board(2100, 2100, QImage::Format_Mono);
    // Alternating pixels split every row into single-pixel runs, far past the rectangle limit.
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x)
            board.setPixel(x, y, static_cast<uint>((x + y) % 2));
    ASSERT_TRUE(board.save(QString::fromStdString((folder.path() / "main_mask.jpg").string()), "PNG"));
    const auto outline = LoadMaskOutline(folder.path(), "/main_mask.jpg");
    ASSERT_TRUE(outline.has_value());
    EXPECT_EQ(outline->size, (SkinSize{2100, 2100}));
    EXPECT_LE(static_cast<std::size_t>(outline->region.rectCount()), kMaxOutlineRects);
    // The bounded result still spans the whole picture and comes with a notice.
    EXPECT_EQ(outline->region.boundingRect(), QRect(0, 0, 2100, 2100));
    EXPECT_FALSE(outline->notice.empty());

    // A picture larger than a skin may hold is not decoded at all.
    const struct {
        int width, height;
        bool loads;
    } sizes[] = {{kMaxSkinPictureSide, 2, true},
                 {kMaxSkinPictureSide + 1, 2, false},
                 {2, kMaxSkinPictureSide + 1, false}};
    // The side limit is inclusive: one pixel over, in either width or height, gives no outline.
    for (const auto& c : sizes) {
        QImage picture(c.width, c.height, QImage::Format_Mono);
        picture.fill(0);
        ASSERT_TRUE(
            picture.save(QString::fromStdString((folder.path() / "warning_mask.jpg").string()), "PNG"));
        EXPECT_EQ(LoadMaskOutline(folder.path(), "/warning_mask.jpg").has_value(), c.loads)
            << c.width << "x" << c.height;
    }
}

} // namespace
} // namespace tq580
