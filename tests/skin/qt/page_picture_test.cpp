// Pictures kept only in parts, and packed at 3 bytes a pixel: drawing a
// rectangle from them gives the pixels the whole picture gives wherever a
// part was kept, and nothing elsewhere; the shipped pages' lit and pressed
// spots paint from their kept parts exactly as from the whole over and down
// pictures, at one and two device pixels per layout pixel and in between.
#include "skin/main_spots.h"
#include "skin/page_paint.h"
#include "skin/qt/page_painter.h"
#include "skin/qt/page_picture.h"
#include "skin/qt/skin_picture.h"
#include "skin/qt/text_fonts.h"
#include "tests/common/gui_application.h"
#include "tests/common/paint_states.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <array>
#include <set>
#include <tuple>
#include <vector>

namespace tq580 {
namespace {

// Every pixel a different colour, so a misplaced copy shows.
QImage Gradient(int width, int height, qreal ratio) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x + y) % 256));
    image.setDevicePixelRatio(ratio);
    return image;
}

// A frame of `size` layout pixels at `ratio`, in one colour.
QImage Frame(QSize size, qreal ratio, QRgb colour) {
    QImage frame((QSizeF(size) * ratio).toSize(), QImage::Format_RGB32);
    frame.setDevicePixelRatio(ratio);
    frame.fill(colour);
    return frame;
}

QImage Drawn(const PagePicture& picture, QSize size, qreal ratio, const std::vector<QRect>& targets) {
    QImage frame = Frame(size, ratio, qRgb(1, 2, 3));
    QPainter painter(&frame);
    if (ratio != 1 && ratio != 2) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const QRect& target : targets)
        picture.draw(painter, target);
    return frame;
}

// Each target drawn from the parts shows the whole picture's pixels where
// a part was kept and the frame's own outside them: parts touched by two
// targets, targets over two parts, past the picture's edge, over nothing.
TEST(PagePicture, DrawsTheWholePicturesPixelsWhereAPartWasKept) {
    const QSize size(40, 30);
    const std::vector<QRect> keep = {{2, 3, 10, 8}, {12, 5, 12, 12}, {14, 7, 3, 3}, {35, 25, 10, 10}};
    const struct {
        const char* what;
        QRect target;
    } cases[] = {
        {"inside one part", {3, 4, 5, 5}},
        {"one part exactly", {12, 5, 12, 12}},
        {"over two parts and the gap below", {4, 6, 16, 12}},
        {"past the picture's edge", {30, 20, 20, 20}},
        {"over nothing kept", {26, 0, 8, 4}},
    };
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage pixels =
            Gradient(static_cast<int>(size.width() * ratio), static_cast<int>(size.height() * ratio), ratio);
        const PagePicture whole(pixels);
        const PagePicture cut(pixels, keep);
        const PagePicture packed = cut.packed();
        EXPECT_TRUE(packed.isPacked());
        EXPECT_FALSE(cut.isPacked());
        EXPECT_LT(packed.bytes(), cut.bytes());
        EXPECT_EQ(packed.kept(), keep);
        EXPECT_EQ(whole.whole()->cacheKey(), pixels.cacheKey()) << "the whole picture is not copied";
        EXPECT_EQ(cut.whole(), nullptr);
        EXPECT_EQ(cut.kept(), keep);
        EXPECT_EQ(cut.pixelSize(), pixels.size());
        // The part inside another holds no pixels of its own; the one past
        // the edge holds only what lies inside.
        EXPECT_EQ(cut.bytes(), static_cast<std::size_t>((10 * 8 + 12 * 12 + 5 * 5) * 4 * ratio * ratio));
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << " at " << ratio);
            const QImage fromWhole = Drawn(whole, size, ratio, {c.target});
            const QImage fromCut = Drawn(cut, size, ratio, {c.target});
            EXPECT_EQ(Drawn(packed, size, ratio, {c.target}), fromCut) << "packed";
            const QImage untouched = Frame(size, ratio, qRgb(1, 2, 3));
            int shown = 0;
            for (int y = 0; y < fromCut.height(); ++y) {
                for (int x = 0; x < fromCut.width(); ++x) {
                    const QPoint layout(static_cast<int>(x / ratio), static_cast<int>(y / ratio));
                    const bool kept = std::any_of(keep.begin(), keep.end(),
                                                  [&](const QRect& r) { return r.contains(layout); });
                    const QRgb want = kept ? fromWhole.pixel(x, y) : untouched.pixel(x, y);
                    ASSERT_EQ(fromCut.pixel(x, y), want) << x << "," << y;
                    shown += kept && c.target.contains(layout) ? 1 : 0;
                }
            }
            EXPECT_EQ(shown > 0, std::string_view(c.what) != "over nothing kept");
        }
    }
}

// The shipped pages painted from the kept parts of their pictures: every
// piece any state copies from a picture other than the frame's shows the
// pixels the whole picture shows, on a screen of one device pixel per layout
// pixel (the plain pictures), two and one and a half (those of twice the
// density, the latter scaled smoothly).
class ShippedPagePictures : public ::testing::TestWithParam<std::tuple<SkinPage, qreal>> {
  protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }
    const std::filesystem::path skinFolder = MakeSkinFolder(TQ580_SOURCE_DIR "/data");
    const SkinSize size{800, 640};
};

TEST_P(ShippedPagePictures, PaintLitAndPressedSpotsAsFromTheWholePictures) {
    const auto [page, ratio] = GetParam();
    SkinLayout layout;
    ASSERT_TRUE(LoadAllLayouts(layout, skinFolder, 1, {}));
    const TextFonts fonts = MakeTextFonts();
    const TextMeasure measure = MeasureWith(fonts.english());
    // Every distinct piece the page's states copy, by picture.
    std::array<std::set<std::tuple<int, int, int, int>>, 5> pieces;
    test::ForEachPaintState(page, [&](const test::PaintState& state) {
        const PaintInputs in{layout, state.ui, state.settings, state.macros, size, 1, state.recording};
        for (const PaintStep& step : BuildPaintPlan(in, measure))
            if (step.kind == PaintKind::Copy)
                pieces[static_cast<std::size_t>(step.picture)].insert(
                    {step.rect.x, step.rect.y, step.rect.width, step.rect.height});
        return true;
    });
    const QSize layoutSize(size.width, size.height);
    std::array<std::shared_ptr<const PagePicture>, 5> wholes;
    std::array<std::shared_ptr<const PagePicture>, 5> cuts;
    std::array<std::shared_ptr<const PagePicture>, 5> packs;
    for (std::size_t role = 1; role < pieces.size(); ++role) {
        const auto picture = static_cast<PaintPicture>(role);
        if (pieces[role].empty()) continue;
        SCOPED_TRACE(PictureName(page, picture));
        std::vector<QRect> keep;
        for (const PaintRect& r : PictureAreas(layout, page, picture, size))
            keep.emplace_back(r.x, r.y, r.width, r.height);
        std::vector<QRect> targets;
        for (const auto& [x, y, width, height] : pieces[role])
            targets.emplace_back(x, y, width, height);
        const std::string name(PictureName(page, picture));
        auto pixels = ratio == 1 ? LoadSkinPicture(skinFolder, name)
                                 : LoadSkinPicture(skinFolder, ScaledPictureName(name, 2));
        ASSERT_TRUE(pixels.has_value());
        pixels->setDevicePixelRatio(ratio == 1 ? 1 : 2);
        wholes[role] = std::make_shared<const PagePicture>(*pixels);
        cuts[role] = std::make_shared<const PagePicture>(*pixels, keep);
        EXPECT_LT(cuts[role]->bytes(), wholes[role]->bytes());
        packs[role] = std::make_shared<const PagePicture>(cuts[role]->packed());
        const QImage fromWhole = Drawn(*wholes[role], layoutSize, ratio, targets);
        ASSERT_NE(fromWhole, Frame(layoutSize, ratio, qRgb(1, 2, 3)));
        for (const auto& [what, kept] :
             {std::pair{"cut", cuts[role]}, std::pair{"cut and packed", packs[role]}}) {
            const QImage fromCut = Drawn(*kept, layoutSize, ratio, targets);
            if (fromCut == fromWhole) continue;
            int differ = 0;
            for (int y = 0; y < fromCut.height(); ++y)
                for (int x = 0; x < fromCut.width(); ++x)
                    differ += fromCut.pixel(x, y) != fromWhole.pixel(x, y) ? 1 : 0;
            ADD_FAILURE() << what << ": " << differ << " pixels differ from the whole picture's";
        }
    }
    // And a whole plan with the first spot pressed, through the painter.
    UiState ui;
    ui.currentPage = page;
    ui.mainHover = ui.advancedHover = ui.colorHover = 0;
    ui.buttonHeld = true;
    MouseSettings settings;
    loadFactoryValues(settings);
    const MacroStore macros;
    const auto plan = BuildPaintPlan({layout, ui, settings, macros, size, 1}, measure);
    const std::string normalName(PictureName(page, PaintPicture::Normal));
    auto normal = LoadSkinPicture(skinFolder, ratio == 1 ? normalName : ScaledPictureName(normalName, 2));
    ASSERT_TRUE(normal.has_value());
    normal->setDevicePixelRatio(ratio == 1 ? 1 : 2);
    wholes[0] = cuts[0] = std::make_shared<const PagePicture>(*normal);
    packs[0] = std::make_shared<const PagePicture>(cuts[0]->packed());
    const auto paint = [&](const std::array<std::shared_ptr<const PagePicture>, 5>& pictures) {
        QImage frame = Frame(layoutSize, ratio, qRgb(1, 2, 3));
        QPainter painter(&frame);
        if (ratio != 1 && ratio != 2) painter.setRenderHint(QPainter::SmoothPixmapTransform);
        PaintSteps(
            painter, plan, QRegion(0, 0, size.width, size.height),
            [&](PaintPicture role) { return pictures[static_cast<std::size_t>(role)].get(); },
            fonts.english());
        return frame;
    };
    const QImage fromWholes = paint(wholes);
    EXPECT_EQ(paint(cuts), fromWholes);
    EXPECT_EQ(paint(packs), fromWholes) << "packed";
}

std::string ParamName(const ::testing::TestParamInfo<std::tuple<SkinPage, qreal>>& info) {
    const SkinPage page = std::get<0>(info.param);
    const char* name = page == SkinPage::Main ? "Main" : page == SkinPage::Advanced ? "Advanced" : "Lighting";
    return std::string(name) + "At" + std::to_string(static_cast<int>(std::get<1>(info.param) * 10));
}

INSTANTIATE_TEST_SUITE_P(Pages, ShippedPagePictures,
                         ::testing::Combine(::testing::Values(SkinPage::Main, SkinPage::Advanced,
                                                              SkinPage::Color),
                                            ::testing::Values(1.0, 2.0, 1.5)),
                         ParamName);

} // namespace
} // namespace tq580
