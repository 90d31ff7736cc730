// Paint plans of the shipped skin executed on an image: the DPI bars in the
// step colours, hovered spots from the over picture, partial repaints that
// end where a full paint ends.
#include "skin/main_spots.h"
#include "skin/page_paint.h"
#include "skin/qt/page_painter.h"
#include "skin/qt/skin_picture.h"
#include "skin/qt/text_fonts.h"
#include "tests/common/gui_application.h"
#include "tests/common/mapped_font_files.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <fstream>
#include <sys/wait.h>

namespace tq580 {
namespace {

class PagePainterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }

    void SetUp() override {
        ASSERT_TRUE(LoadAllLayouts(layout, skinFolder, 1, {}));
        loadFactoryValues(settings);
        settings.currentProfile = 1;
        fonts = MakeTextFonts();
    }

    std::vector<PaintStep> plan() {
        const PaintInputs in{layout, ui, settings, macros, size, 1, false, 0, 0};
        return BuildPaintPlan(in, MeasureWith(fonts.english()));
    }

    // Executes `steps` over `area` of `image` with the page's pictures.
    void paint(QImage& image, const std::vector<PaintStep>& steps, const QRegion& area) {
        std::array<std::shared_ptr<const PagePicture>, 5> loaded;
        for (PaintPicture role : PicturesUsed(steps, area))
            loaded[static_cast<std::size_t>(role)] =
                cache.loadForPage(skinFolder, PictureName(ui.currentPage, role), 1);
        QPainter painter(&image);
        painter.setClipRegion(area);
        PaintSteps(
            painter, steps, area,
            [&](PaintPicture role) { return loaded[static_cast<std::size_t>(role)].get(); }, fonts.english());
    }

    QImage fullPaint() {
        QImage image(size.width, size.height, QImage::Format_RGB32);
        paint(image, plan(), QRegion(0, 0, size.width, size.height));
        return image;
    }

    const std::filesystem::path skinFolder = MakeSkinFolder(TQ580_SOURCE_DIR "/data");
    const SkinSize size{800, 640};
    SkinLayout layout;
    UiState ui;
    MouseSettings settings;
    MacroStore macros;
    TextFonts fonts;
    SkinPictureCache cache;
};

TEST_F(PagePainterTest, DpiBarCellsHaveTheStepColours) {
    (void)setDpiSet(settings, 2, 0);
    const QImage image = fullPaint();
    for (std::size_t step = 0; step < DpiStepCount; ++step) {
        const HotSpot& first = layout.mainSpots[main_spot::FirstDpiGrid + 12 * step];
        EXPECT_EQ(image.pixel(first.x + 2, first.y + 2) & 0xFFFFFF, DpiStepColor[step].packed()) << step;
    }
    // Step 2 covers one cell: its column 1 keeps the picture.
    const HotSpot& second = layout.mainSpots[main_spot::FirstDpiGrid + 12 * 2 + 1];
    EXPECT_NE(image.pixel(second.x + 2, second.y + 2) & 0xFFFFFF, DpiStepColor[2].packed());
}

TEST_F(PagePainterTest, HoveredSpotComesFromTheOverPictureAndPartialRepaintMatchesAFullOne) {
    const auto over = LoadSkinPicture(skinFolder, skin_pictures::MainOver);
    const auto normal = LoadSkinPicture(skinFolder, skin_pictures::MainNormal);
    ASSERT_TRUE(over && normal);
    const HotSpot& apply = layout.mainSpots[main_spot::Apply];
    const QPoint probe(apply.x + 2, apply.y + 2);
    ASSERT_NE(over->pixel(probe), normal->pixel(probe));

    const HotSpot& save = layout.mainSpots[main_spot::SaveProfile];
    TrackHover(ui, layout, save.x + 1, save.y + 1);
    QImage shown = fullPaint();
    EXPECT_EQ(shown.pixel(probe), normal->pixel(probe));
    const auto before = plan();

    TrackHover(ui, layout, apply.x + 1, apply.y + 1);
    const auto after = plan();
    const QRegion changed = RepaintArea(ChangedAreas(before, after));
    EXPECT_LT(changed.boundingRect().width() * changed.boundingRect().height(), size.width * size.height / 4);
    paint(shown, after, changed);
    EXPECT_EQ(shown.pixel(probe), over->pixel(probe));
    EXPECT_EQ(shown, fullPaint());
}

// The English main page shows "中文" on its language button: drawn from the
// two ideographs the English font carries, not from the CJK face the Chinese
// interface opens (a 17 MB file, mapped only once Chinese text is drawn).
TEST_F(PagePainterTest, TheEnglishMainPagePaintedOpensNoCjkFace) {
    ASSERT_EQ(layout.mainSpots[main_spot::Chinese].label, "中文");
    // In a fresh run of this test alone: no other test has opened a face yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            (void)fullPaint();
            const auto english = test::MappedFontFiles();
            QImage chinese(64, 32, QImage::Format_RGB32);
            QPainter painter(&chinese);
            painter.setFont(fonts.chinese());
            painter.drawText(0, 20, QString::fromUtf8("中文"));
            const auto both = test::MappedFontFiles();
            std::fprintf(stderr, "%zu font files with the English page, %zu with Chinese text too\n",
                         english.size(), both.size());
            std::exit(!english.empty() && both.size() > english.size() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The system's font files that hold 中 (fontconfig's view, FONTCONFIG_FILE's
// if set); the program's own fonts, which Qt adds from memory, are no files.
int FacesWithChinese() {
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* chars = FcCharSetCreate();
    FcCharSetAddChar(chars, 0x4E2D);
    FcPatternAddCharSet(pattern, FC_CHARSET, chars);
    FcObjectSet* file = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* found = FcFontList(nullptr, pattern, file);
    int count = 0;
    for (int i = 0; found != nullptr && i < found->nfont; ++i) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(found->fonts[i], FC_FILE, 0, &name) == FcResultMatch && name[0] == '/')
            ++count;
    }
    if (found != nullptr) FcFontSetDestroy(found);
    FcObjectSetDestroy(file);
    FcCharSetDestroy(chars);
    FcPatternDestroy(pattern);
    return count;
}

// The "中文" label of the English page draws from the two glyphs built into
// the program: under a fontconfig that knows no CJK face (DejaVu's folder
// only) it shows the pixels it shows with the system's fonts, WenQuanYi among
// them, and no empty boxes. Each paint in a fresh process, whose fontconfig
// reads the file it was started with.
TEST_F(PagePainterTest, TheLanguageLabelLooksTheSameOnASystemWithoutAnyCjkFace) {
    const HotSpot& label = layout.mainSpots[main_spot::Chinese];
    ASSERT_EQ(label.label, "中文");
    const QRect area(label.x, label.y, label.width, label.height);
    // The system's rules (hinting, antialiasing) over DejaVu's folder alone.
    // The fresh processes run this test again: they write into this run's folder.
    test::TempFolder own;
    const char* given = std::getenv("TQ580_LABEL_FOLDER");
    const std::filesystem::path folder = given != nullptr ? std::filesystem::path(given) : own.path();
    ::setenv("TQ580_LABEL_FOLDER", folder.c_str(), 1);
    const auto latinOnly = folder / "fonts.conf";
    std::ofstream(latinOnly)
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
        << "<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
        << "<include ignore_missing=\"yes\">/etc/fonts/conf.d</include><cachedir>"
        << (folder / "cache").string() << "</cachedir></fontconfig>\n";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Paints the page in a fresh process with `config` (none: the system's);
    // the label's pixels and the number of faces holding 中 there.
    const auto paintLabel = [&](const std::filesystem::path* config, const std::filesystem::path& picture,
                                int& faces) {
        if (config != nullptr)
            ::setenv("FONTCONFIG_FILE", config->c_str(), 1);
        else
            ::unsetenv("FONTCONFIG_FILE");
        EXPECT_EXIT(
            {
                const bool saved = fullPaint().copy(area).save(QString::fromStdString(picture.string()));
                std::exit(saved ? std::min(FacesWithChinese(), 100) : 101);
            },
            [&faces](int status) {
                faces = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return faces >= 0 && faces <= 100;
            },
            "");
        ::unsetenv("FONTCONFIG_FILE");
        return QImage(QString::fromStdString(picture.string())).convertToFormat(QImage::Format_RGB32);
    };
    int systemFaces = -1;
    int latinFaces = -1;
    const QImage withSystemFonts = paintLabel(nullptr, folder / "system.png", systemFaces);
    const QImage withoutCjk = paintLabel(&latinOnly, folder / "latin.png", latinFaces);
    ::unsetenv("TQ580_LABEL_FOLDER");
    EXPECT_EQ(latinFaces, 0) << "the Latin-only fontconfig still has faces with Chinese";
    if (systemFaces < 1) GTEST_SKIP() << "no CJK face installed (fonts-wqy-zenhei) to compare with";
    ASSERT_EQ(withSystemFonts.size(), area.size());
    ASSERT_EQ(withoutCjk.size(), area.size());
    int differ = 0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            differ += withSystemFonts.pixel(x, y) != withoutCjk.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differ, 0) << "pixels of the label that differ without a CJK face";
}

// On a screen of twice the density a picture of twice the density is copied
// device pixel for device pixel: a hot spot covers exactly its layout pixels
// doubled, none more, nothing scaled. A spot reaching past the picture is cut
// at the picture's edge.
TEST(DensePaint, HotSpotsCoverExactlyTheirPixelsDoubled) {
    test::EnsureGuiApplication();
    QImage dense(2 * 12, 2 * 10, QImage::Format_RGB32);
    for (int y = 0; y < dense.height(); ++y)
        for (int x = 0; x < dense.width(); ++x)
            dense.setPixel(x, y, qRgb(x * 9, y * 11, (x * y) % 256));
    dense.setDevicePixelRatio(2);
    const PagePicture whole(dense);
    const struct {
        PaintRect spot;
        QRect devicePixels;
    } cases[] = {
        {{3, 2, 5, 4}, QRect(6, 4, 10, 8)},
        {{0, 0, 1, 1}, QRect(0, 0, 2, 2)},
        {{9, 7, 8, 8}, QRect(18, 14, 6, 6)}, // past the picture's edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spot.x);
        QImage frame(2 * 16, 2 * 14, QImage::Format_RGB32);
        frame.fill(qRgb(1, 2, 3));
        frame.setDevicePixelRatio(2);
        {
            QPainter painter(&frame);
            const std::vector<PaintStep> plan = {{PaintKind::Copy, c.spot, PaintPicture::Normal, {}, ""}};
            PaintSteps(
                painter, plan, QRegion(0, 0, 16, 14), [&](PaintPicture) { return &whole; }, QFont());
        }
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb want = c.devicePixels.contains(x, y) ? dense.pixel(x, y) : qRgb(1, 2, 3);
                ASSERT_EQ(frame.pixel(x, y), want) << x << "," << y;
            }
    }
}

} // namespace
} // namespace tq580
