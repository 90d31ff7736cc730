/*
 * Tests the picture helpers of the Qt skin code on small in-memory images and a temporary folder.
 * CopyHotSpot is checked on clipped, empty and overflowing rectangles through both its image and
 * painter overloads. PresentFrame is checked for drawing only the requested top-left area.
 * LoadSkinPicture is checked for reading by content and for refusing bad files. SkinPictureCache
 * is checked for reusing decoded pictures, noticing replaced files and forgetting removed ones.
 */
#include "skin/qt/skin_picture.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include <climits>
#include <vector>

namespace tq580 {
namespace {

// Every pixel a different colour, so a misplaced copy shows.
QImage Gradient(int width, int height) {
    // Format_RGB32 matches the format the loader is expected to return, so images can be compared
    // with operator== later on.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x + y) % 256));
    return image;
}

QImage Filled(int width, int height, QRgb colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// Serialises the image into a QByteArray through a QBuffer in the named Qt format, giving raw file
// bytes for folder.write; the result of save is not checked, so a failed encode yields an empty
// string.
std::string Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// The frame must show the picture inside `copied` and its old colour elsewhere.
void ExpectCopied(const QImage& frame, const QImage& picture, QRgb old, const QRect& copied) {
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb want = copied.contains(x, y) ? picture.pixel(x, y) : old;
            // ORing in 0xff000000 forces the alpha byte to opaque on both sides, so opaque frames
            // in premultiplied ARGB compare by colour alone; the ASSERT only leaves this helper,
            // and the streamed coordinates name the first wrong pixel.
            ASSERT_EQ(frame.pixel(x, y) | 0xff000000u, want | 0xff000000u) << x << "," << y;
        }
    }
}

TEST(CopyHotSpot, CopiesExactlyTheRectangle) {
    const QImage picture = Gradient(16, 12);
    const QRgb old = qRgb(1, 2, 3);
    struct Case {
        const char* name;
        HotSpot spot;
        std::int32_t width; // < 0: the spot's own width
        QRect copied;
    };
    // Expected rectangles are the spot clipped to the 16x12 frame, e.g. (-3,-2) with size 6x5
    // covers x -3..2 and y -2..2, which leaves QRect(0,0,3,3); "huge" overflows x+width in 32 bits
    // and "from far left" ends at INT32_MIN+INT32_MAX = -1, so both copy nothing.
    const Case cases[] = {
        {"inside", {3, 2, 4, 5, ""}, -1, QRect(3, 2, 4, 5)},
        {"whole", {0, 0, 16, 12, ""}, -1, QRect(0, 0, 16, 12)},
        {"width given", {3, 2, 4, 5, ""}, 2, QRect(3, 2, 2, 5)},
        {"width zero", {3, 2, 4, 5, ""}, 0, QRect()},
        {"sticks out left and top", {-3, -2, 6, 5, ""}, -1, QRect(0, 0, 3, 3)},
        {"sticks out right and bottom", {14, 10, 9, 9, ""}, -1, QRect(14, 10, 2, 2)},
        {"outside", {20, 20, 3, 3, ""}, -1, QRect()},
        {"zero size", {3, 3, 0, 4, ""}, -1, QRect()},
        {"negative size", {3, 3, -4, 4, ""}, -1, QRect()},
        {"huge", {INT32_MAX - 1, INT32_MAX - 1, INT32_MAX, INT32_MAX, ""}, -1, QRect()},
        {"from far left", {INT32_MIN, 0, INT32_MAX, 1, ""}, -1, QRect()},
    };
    // Each case runs through both overloads on fresh frames, and the two must agree pixel for
    // pixel.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage frame = Filled(16, 12, old);
        if (c.width < 0)
            CopyHotSpot(frame, picture, c.spot);
        else
            CopyHotSpot(frame, picture, c.spot, c.width);
        ExpectCopied(frame, picture, old, c.copied);

        QImage painted = Filled(16, 12, old);
        QPainter painter(&painted);
        if (c.width < 0)
            CopyHotSpot(painter, picture, c.spot);
        else
            CopyHotSpot(painter, picture, c.spot, c.width);
        // Painting is ended before the pixels of the target image are read back.
        painter.end();
        ExpectCopied(painted, picture, old, c.copied);
    }
}

TEST(CopyHotSpot, WorksOntoFramesOfOtherFormatsAndSizes) {
    const QImage picture = Gradient(16, 12);
    const QRgb old = qRgb(9, 9, 9);
    // The target's format differs from the picture's RGB32, so the copy must convert pixels, not
    // just move bytes.
    QImage premultiplied = Filled(16, 12, old, QImage::Format_ARGB32_Premultiplied);
    CopyHotSpot(premultiplied, picture, {2, 3, 5, 4, ""});
    ExpectCopied(premultiplied, picture, old, QRect(2, 3, 5, 4));

    // A frame smaller than the picture clips the 5x5 spot at (4,4) to the 2x2 that fits inside
    // 6x6.
    QImage small = Filled(6, 6, old);
    CopyHotSpot(small, picture, {4, 4, 5, 5, ""});
    ExpectCopied(small, picture, old, QRect(4, 4, 2, 2));

    // Copying a picture onto itself changes nothing.
    QImage self = Gradient(16, 12);
    // Source and target are the same image here.
    CopyHotSpot(self, self, {0, 0, 16, 12, ""});
    EXPECT_EQ(self, picture);
}

TEST(PresentFrame, DrawsTheFrameSizeAtTheOrigin) {
    const QImage frame = Gradient(10, 8);
    const QRgb old = qRgb(4, 5, 6);
    QImage window = Filled(14, 12, old);
    QPainter painter(&window);
    // Only the 7x5 top-left corner of the 10x8 frame may land in the 14x12 window; everything
    // outside keeps the old colour.
    PresentFrame(painter, frame, {7, 5});
    painter.end();
    ExpectCopied(window, frame, old, QRect(0, 0, 7, 5));
}

class Pictures : public ::testing::Test {
  protected:
    test::TempFolder folder;
};

TEST_F(Pictures, LoadsAnyFormatAsExactRgbAndNothingForBadFiles) {
    const QImage source = Gradient(16, 12);
    // PNG bytes under a .jpg name, so the loader has to recognise the content rather than trust
    // the extension; the test expects SubMenuOver to read this file.
    folder.write("advanced menu_over.jpg", Encode(source, "PNG"));
    folder.write("main_normal.jpg", Encode(source, "JPG"));
    folder.write("main_over.jpg", "not a picture");
    folder.write("main_down.jpg", "");
    std::filesystem::create_directories(folder.path() / "menu_over.jpg");

    const auto png = LoadSkinPicture(folder.path(), skin_pictures::SubMenuOver);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->format(), QImage::Format_RGB32);
    // Exact equality holds only because PNG is lossless; the JPEG below is checked by format and
    // size alone.
    EXPECT_EQ(*png, source);
    EXPECT_EQ(SizeOf(*png), (SkinSize{16, 12}));

    const auto jpeg = LoadSkinPicture(folder.path(), skin_pictures::MainNormal);
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_EQ(jpeg->format(), QImage::Format_RGB32);
    EXPECT_EQ(SizeOf(*jpeg), (SkinSize{16, 12}));

    for (auto name : {skin_pictures::MainOver, skin_pictures::MainDown, skin_pictures::MenuOver,
                      skin_pictures::MainMask}) {
        EXPECT_FALSE(LoadSkinPicture(folder.path(), name).has_value()) << name;
    }
}

TEST_F(Pictures, CacheShowsAReplacedPictureAndForgetsARemovedOne) {
    SkinPictureCache cache;
    const QImage red = Filled(8, 8, qRgb(255, 0, 0));
    const QImage blue = Filled(8, 8, qRgb(0, 0, 255));
    // PPM: same size on disk for both colours, so only the content tells the
    // two files apart (they are also written within the same clock tick).
    const std::string redFile = Encode(red, "PPM");
    const std::string blueFile = Encode(blue, "PPM");
    ASSERT_EQ(redFile.size(), blueFile.size());
    folder.write("main_over.jpg", redFile);

    auto first = cache.load(folder.path(), skin_pictures::MainOver);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, red);
    auto again = cache.load(folder.path(), skin_pictures::MainOver);
    ASSERT_TRUE(again.has_value());
    // Equal cacheKey values mean the second load handed back the same shared image data instead of
    // decoding again.
    EXPECT_EQ(again->cacheKey(), first->cacheKey()) << "an unchanged file is not decoded again";

    folder.write("main_over.jpg", blueFile);
    auto replaced = cache.load(folder.path(), skin_pictures::MainOver);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(*replaced, blue);

    // A frame drawn on a cached picture leaves the cache alone.
    QImage frame = *replaced;
    CopyHotSpot(frame, red, {0, 0, 4, 4, ""});
    EXPECT_EQ(*cache.load(folder.path(), skin_pictures::MainOver), blue);

    // A broken file yields nothing, rewriting a good file brings the picture back, and a removed
    // file yields nothing and leaves the cache empty.
    folder.write("main_over.jpg", "broken");
    EXPECT_FALSE(cache.load(folder.path(), skin_pictures::MainOver).has_value());
    folder.write("main_over.jpg", redFile);
    EXPECT_EQ(*cache.load(folder.path(), skin_pictures::MainOver), red);
    std::filesystem::remove(folder.path() / "main_over.jpg");
    EXPECT_FALSE(cache.load(folder.path(), skin_pictures::MainOver).has_value());
    EXPECT_EQ(cache.size(), 0u);
}

} // namespace
} // namespace tq580
