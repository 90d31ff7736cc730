/*
 * Tests for loading skin pictures from a folder, copying hot-spot rectangles between images,
 * presenting a frame and the picture cache. CopyHotSpot and PresentFrame are checked pixel by
 * pixel against gradients, at one and two device pixels per layout pixel. The cache tests write
 * files into a temporary folder and, where reads matter, count them through a reader passed to
 * SkinPictureCache. Across these tests the cache is expected to decode each file once, to read it
 * again only after it changes, to cut pictures to kept parts for pages, and to pack page pictures
 * after a frame while load() still returns them as decoded RGB32.
 */
#include "skin/qt/skin_picture.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include <climits>
#include <functional>
#include <optional>
#include <poll.h>
#include <vector>

namespace tq580 {
namespace {

// Every pixel a different colour, so a misplaced copy shows.
QImage Gradient(int width, int height) {
    // Channels wrap at 256, so colours repeat only in pictures wider or taller than tested here;
    // pixel (3, 2), for example, is qRgb(21, 22, 5).
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x + y) % 256));
    return image;
}

// The format parameter lets a test build a frame that is not RGB32, such as the premultiplied one
// below.
QImage Filled(int width, int height, QRgb colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// Encodes into memory so that the test files hold real PNG, JPEG or PPM bytes to decode, not raw
// pixels.
std::string Encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes.toStdString();
}

// The frame must show the picture inside `copied` and its old colour elsewhere.
void ExpectCopied(const QImage& frame, const QImage& picture, QRgb old, const QRect& copied) {
    // The frame and picture are read at the same coordinates, so a copy shifted by even one pixel
    // fails here.
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb want = copied.contains(x, y) ? picture.pixel(x, y) : old;
            // Alpha is forced to opaque on both sides so that a premultiplied ARGB frame compares
            // equal to an RGB32 picture of the same colour.
            ASSERT_EQ(frame.pixel(x, y) | 0xff000000u, want | 0xff000000u) << x << "," << y;
        }
    }
}

// Rectangles are layout pixels: at twice the density (pictures and frames of
// device pixel ratio 2) the same spot covers its pixels doubled.
TEST(CopyHotSpot, CopiesExactlyTheRectangle) {
    const QRgb old = qRgb(1, 2, 3);
    // A width of -1 selects the CopyHotSpot overload without a width argument; 0 or more passes it
    // explicitly.
    struct Case {
        const char* name;
        HotSpot spot;
        std::int32_t width; // < 0: the spot's own width
        QRect copied;
    };
    // Clipping examples: {-3, -2, 6, 5} spans x -3..2 and y -2..2, leaving QRect(0, 0, 3, 3)
    // inside the 16x12 picture, and {14, 10, 9, 9} leaves 2x2. In "huge" and "from far left", x
    // plus width lies at or beyond the int32 limits; INT32_MIN + INT32_MAX is -1, ending left of
    // column 0, so nothing is copied.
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
    for (const int scale : {1, 2}) {
        QImage picture = Gradient(16 * scale, 12 * scale);
        // Picture and frame share one ratio, so a spot given in layout pixels covers scale-times
        // as many device pixels in each direction.
        picture.setDevicePixelRatio(scale);
        const auto frameOf = [&] {
            QImage frame = Filled(16 * scale, 12 * scale, old);
            frame.setDevicePixelRatio(scale);
            return frame;
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale) + "x");
            // At 2x, "inside" expects QRect(6, 4, 8, 10) in device pixels.
            const QRect copied(c.copied.topLeft() * scale, c.copied.size() * scale);
            QImage frame = frameOf();
            // Both paths are checked with the same cases: writing directly into a QImage and
            // drawing through a QPainter.
            if (c.width < 0)
                CopyHotSpot(frame, picture, c.spot);
            else
                CopyHotSpot(frame, picture, c.spot, c.width);
            ExpectCopied(frame, picture, old, copied);

            QImage painted = frameOf();
            QPainter painter(&painted);
            if (c.width < 0)
                CopyHotSpot(painter, picture, c.spot);
            else
                CopyHotSpot(painter, picture, c.spot, c.width);
            // Ending the painter finishes its drawing before the pixels are read.
            painter.end();
            ExpectCopied(painted, picture, old, copied);
        }
    }
}

TEST(CopyHotSpot, WorksOntoFramesOfOtherFormatsAndSizes) {
    const QImage picture = Gradient(16, 12);
    const QRgb old = qRgb(9, 9, 9);
    QImage premultiplied = Filled(16, 12, old, QImage::Format_ARGB32_Premultiplied);
    CopyHotSpot(premultiplied, picture, {2, 3, 5, 4, ""});
    ExpectCopied(premultiplied, picture, old, QRect(2, 3, 5, 4));

    QImage small = Filled(6, 6, old);
    // The frame is smaller than the picture: the spot {4, 4, 5, 5} is cut at the frame's 6x6 edge
    // to 2x2.
    CopyHotSpot(small, picture, {4, 4, 5, 5, ""});
    ExpectCopied(small, picture, old, QRect(4, 4, 2, 2));

    // Copying a picture onto itself changes nothing.
    QImage self = Gradient(16, 12);
    // The source and destination are the same image; the result must still equal a fresh gradient.
    CopyHotSpot(self, self, {0, 0, 16, 12, ""});
    EXPECT_EQ(self, picture);
}

TEST(PresentFrame, DrawsTheFrameSizeAtTheOrigin) {
    const QRgb old = qRgb(4, 5, 6);
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        QImage frame = Gradient(10 * scale, 8 * scale);
        frame.setDevicePixelRatio(scale);
        QImage window = Filled(14 * scale, 12 * scale, old);
        window.setDevicePixelRatio(scale);
        QPainter painter(&window);
        // Only the 7x5 layout pixels given are drawn, at the origin; at scale 2 that is 14x10
        // device pixels, and the rest of the window keeps its old colour.
        PresentFrame(painter, frame, {7, 5});
        painter.end();
        ExpectCopied(window, frame, old, QRect(0, 0, 7 * scale, 5 * scale));
    }
}

class Pictures : public ::testing::Test {
  protected:
    // Each test gets its own empty folder.
    test::TempFolder folder;
};

// File names, not extensions, decide which picture is read: PNG bytes in a .jpg file decode by
// their content. JPEG is lossy, so only its format and size are compared. Text, an empty file, a
// directory with a picture's name and a file never written must each give no picture.
TEST_F(Pictures, LoadsAnyFormatAsExactRgbAndNothingForBadFiles) {
    const QImage source = Gradient(16, 12);
    folder.write("advanced menu_over.jpg", Encode(source, "PNG"));
    folder.write("main_normal.jpg", Encode(source, "JPG"));
    folder.write("main_over.jpg", "not a picture");
    folder.write("main_down.jpg", "");
    std::filesystem::create_directories(folder.path() / "menu_over.jpg");

    const auto png = LoadSkinPicture(folder.path(), skin_pictures::SubMenuOver);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->format(), QImage::Format_RGB32);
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
    // Equal cacheKey values mean the second load returned the same decoded data, with no new
    // decode.
    EXPECT_EQ(again->cacheKey(), first->cacheKey()) << "an unchanged file is not decoded again";

    folder.write("main_over.jpg", blueFile);
    auto replaced = cache.load(folder.path(), skin_pictures::MainOver);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ(*replaced, blue);

    // A frame drawn on a cached picture leaves the cache alone.
    QImage frame = *replaced;
    // Drawing on the copy must leave the cached image unchanged, because QImage detaches shared
    // data before it is written.
    CopyHotSpot(frame, red, {0, 0, 4, 4, ""});
    EXPECT_EQ(*cache.load(folder.path(), skin_pictures::MainOver), blue);

    folder.write("main_over.jpg", "broken");
    // A broken file gives nothing, and a later valid rewrite is decoded again rather than blocked
    // by the failure.
    EXPECT_FALSE(cache.load(folder.path(), skin_pictures::MainOver).has_value());
    folder.write("main_over.jpg", redFile);
    EXPECT_EQ(*cache.load(folder.path(), skin_pictures::MainOver), red);
    std::filesystem::remove(folder.path() / "main_over.jpg");
    EXPECT_FALSE(cache.load(folder.path(), skin_pictures::MainOver).has_value());
    // A removed file leaves no entry in the cache.
    EXPECT_EQ(cache.size(), 0u);
}

// Hovering loads the same pictures at every repaint: with the file watch, a
// file is read again only after it changed, however it changed.
TEST_F(Pictures, CacheReadsAFileAgainOnlyAfterItChanged) {
    const QImage red = Filled(8, 8, qRgb(255, 0, 0));
    const QImage blue = Filled(8, 8, qRgb(0, 0, 255));
    const std::string redFile = Encode(red, "PPM");
    const std::string blueFile = Encode(blue, "PPM");
    const std::filesystem::path over = folder / "main_over.jpg";
    struct Case {
        const char* what;
        bool presentBefore;
        std::function<void()> change;
        std::optional<QImage> after;
    };
    // Each case starts with a fresh cache and a reset file. "appearing" starts with no file: 20
    // loads of a missing file still count one read, so a missing file is not read again on every
    // load either.
    const std::vector<Case> cases = {
        {"written in place", true, [&] { folder.write("main_over.jpg", blueFile); }, blue},
        {"renamed over", true,
         [&] {
             folder.write("new.tmp", blueFile);
             std::filesystem::rename(folder / "new.tmp", over);
         },
         blue},
        {"removed", true, [&] { std::filesystem::remove(over); }, std::nullopt},
        {"appearing", false, [&] { folder.write("main_over.jpg", blueFile); }, blue},
        {"broken", true, [&] { folder.write("main_over.jpg", "broken"); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(over);
        if (c.presentBefore) folder.write("main_over.jpg", redFile);
        int reads = 0;
        // The reader passed in replaces the cache's own file read, so the test can count how often
        // the file is read.
        SkinPictureCache cache([&reads](const std::filesystem::path& file) {
            ++reads;
            return platform::ReadFile(file);
        });
        for (int i = 0; i < 20; ++i) {
            const auto loaded = cache.load(folder.path(), skin_pictures::MainOver);
            ASSERT_EQ(loaded.has_value(), c.presentBefore);
            if (loaded) {
                EXPECT_EQ(*loaded, red);
            }
        }
        EXPECT_EQ(reads, 1) << "an unchanged file is read once";
        // forgetChanged() reports whether a held picture changed; nothing has been touched yet, so
        // it must be false.
        EXPECT_FALSE(cache.forgetChanged()) << "nothing changed yet";

        c.change();
        const auto loaded = cache.load(folder.path(), skin_pictures::MainOver);
        ASSERT_EQ(loaded.has_value(), c.after.has_value());
        if (loaded) {
            EXPECT_EQ(*loaded, *c.after);
        }
        // The change, even a removal or a rename over the file, costs exactly one more read.
        EXPECT_EQ(reads, 2);
        cache.load(folder.path(), skin_pictures::MainOver);
        EXPECT_EQ(reads, 2) << "read again only once per change";
    }
}

// The window repaints when a picture it holds changes: the descriptor becomes
// readable and forgetChanged() says a held picture went.
TEST_F(Pictures, CacheSignalsAChangeOfAHeldPicture) {
    folder.write("main_over.jpg", Encode(Filled(4, 4, qRgb(1, 2, 3)), "PPM"));
    // The unrelated file sits in the same folder, so the cache must tell changes to its own files
    // from changes to others.
    folder.write("unrelated.txt", "x");
    SkinPictureCache cache;
    ASSERT_TRUE(cache.load(folder.path(), skin_pictures::MainOver).has_value());
    ASSERT_GE(cache.changeDescriptor(), 0);
    folder.write("unrelated.txt", "y");
    EXPECT_FALSE(cache.forgetChanged()) << "a file the cache does not hold";
    folder.write("main_over.jpg", Encode(Filled(4, 4, qRgb(9, 9, 9)), "PPM"));
    pollfd fd{cache.changeDescriptor(), POLLIN, 0};
    // Waits up to one second for the change descriptor to become readable after the held file is
    // rewritten.
    EXPECT_EQ(::poll(&fd, 1, 1000), 1);
    EXPECT_TRUE(cache.forgetChanged());
    // forgetChanged() dropped the changed picture, so the next load decodes the new colour 9, 9,
    // 9.
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.load(folder.path(), skin_pictures::MainOver)->pixel(0, 0), qRgb(9, 9, 9));
}

// A page keeps only parts of a picture: cut once as it is decoded, cut
// again from the whole picture when that is held, read and decoded again
// only when no whole picture is held to cut from or the whole is asked for.
TEST_F(Pictures, CacheCutsPicturesForPagesAndReadsAgainOnlyWithoutAWholeOne) {
    const QImage source = Gradient(16, 12);
    folder.write("main_down.jpg", Encode(source, "PPM"));
    int reads = 0;
    SkinPictureCache cache([&reads](const std::filesystem::path& file) {
        ++reads;
        return platform::ReadFile(file);
    });
    const std::vector<QRect> spots = {{1, 1, 4, 4}, {8, 2, 6, 3}};
    const std::vector<QRect> others = {{0, 6, 16, 6}};
    // A null keep list asks loadForPage for the whole picture; a list asks for only those parts.
    const auto whole = [&] { return cache.loadForPage(folder.path(), skin_pictures::MainDown, 1); };
    const auto cut = [&](const std::vector<QRect>& keep) {
        return cache.loadForPage(folder.path(), skin_pictures::MainDown, 1, &keep);
    };
    const struct {
        const char* what;
        std::function<std::shared_ptr<const PagePicture>()> load;
        const std::vector<QRect>* kept; // null: whole
        // Running count of reads expected after this step, not per step: 1 while the same parts
        // are asked, 2 when other parts are asked with no whole held, 3 for the whole, and no
        // further read when cutting from the whole held.
        int reads;
    } steps[] = {
        {"cut as decoded", [&] { return cut(spots); }, &spots, 1},
        {"the same parts again", [&] { return cut(spots); }, &spots, 1},
        {"other parts, no whole held", [&] { return cut(others); }, &others, 2},
        {"whole", whole, nullptr, 3},
        {"whole again", whole, nullptr, 3},
        {"cut from the whole held", [&] { return cut(spots); }, &spots, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const auto picture = step.load();
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(reads, step.reads);
        EXPECT_EQ(picture->pixelSize(), source.size());
        if (step.kept == nullptr) {
            ASSERT_NE(picture->whole(), nullptr);
            EXPECT_EQ(*picture->whole(), source);
        } else {
            EXPECT_EQ(picture->whole(), nullptr);
            EXPECT_EQ(picture->kept(), *step.kept);
            // A cut picture must hold fewer bytes than the whole decode, which is 16 * 12 * 4 =
            // 768.
            EXPECT_LT(picture->bytes(), static_cast<std::size_t>(source.sizeInBytes()));
        }
        // Every form of the one file shares a single cache entry.
        EXPECT_EQ(cache.size(), 1u);
    }
    // A whole load of a file held cut reads it again, and gives it whole.
    EXPECT_EQ(*cache.load(folder.path(), skin_pictures::MainDown), source);
    // load() wants the whole picture, and the last one held is cut, so the file is read a fourth
    // time.
    EXPECT_EQ(reads, 4);
}

// After a frame the pictures held for pages are packed, once; those loaded
// whole stay as decoded, and one packed for a page comes back from load() as
// decoded.
TEST_F(Pictures, CachePacksOnlyThePagesPicturesAndLoadGivesThemAsDecoded) {
    const QImage source = Gradient(16, 12);
    folder.write("main_down.jpg", Encode(source, "PPM"));
    folder.write("main_over.jpg", Encode(source, "PPM"));
    folder.write("menu_over.jpg", Encode(source, "PPM"));
    SkinPictureCache cache;
    const std::vector<QRect> spots = {{1, 1, 4, 4}};
    ASSERT_NE(cache.loadForPage(folder.path(), skin_pictures::MainDown, 1, &spots), nullptr);
    ASSERT_NE(cache.loadForPage(folder.path(), skin_pictures::MainOver, 1), nullptr);
    ASSERT_TRUE(cache.load(folder.path(), skin_pictures::MenuOver).has_value());

    // The first pack reports work done; the second finds nothing left and returns false.
    EXPECT_TRUE(cache.packPagePictures());
    EXPECT_FALSE(cache.packPagePictures()) << "packed twice";
    EXPECT_TRUE(cache.loadForPage(folder.path(), skin_pictures::MainDown, 1, &spots)->isPacked());
    const auto over = cache.loadForPage(folder.path(), skin_pictures::MainOver, 1);
    EXPECT_TRUE(over->isPacked());
    // A packed whole picture uses 3 bytes per pixel.
    EXPECT_EQ(over->whole()->format(), QImage::Format_RGB888);
    // MenuOver was loaded with load(), so packing leaves it unpacked even when it is later fetched
    // with loadForPage.
    EXPECT_FALSE(cache.loadForPage(folder.path(), skin_pictures::MenuOver, 1)->isPacked());

    const auto decoded = cache.load(folder.path(), skin_pictures::MainOver);
    ASSERT_TRUE(decoded.has_value());
    // load() gives the RGB32 decode equal to the source, not the packed RGB888 copy, while the
    // cache keeps all three entries.
    EXPECT_EQ(decoded->format(), QImage::Format_RGB32);
    EXPECT_EQ(*decoded, source);
    EXPECT_EQ(cache.size(), 3u);
}

} // namespace
} // namespace tq580
