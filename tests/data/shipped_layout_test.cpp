// The shipped skin as the windows use it: every hot spot the windows act on
// exists inside its window's outline in both languages, spots that one page
// hit-tests do not overlap, labels fit, and a state piece copied from the over
// or down picture meets the normal picture without a seam.
#include "skin/hot_spot.h"
#include "skin/qt/mask_region.h"
#include "skin/qt/skin_picture.h"
#include "skin/qt/text_fonts.h"
#include "skin/skin_files.h"
#include "skin/skin_layout.h"
#include "tests/common/gui_application.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QRegion>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tq580 {
namespace {

namespace pics = skin_pictures;

const std::filesystem::path kSkinFolder = MakeSkinFolder(std::filesystem::path(TQ580_SOURCE_DIR) / "data");

// Indices the windows act on or copy pieces of.
std::vector<int> Range(int first, int last) {
    // Inclusive at both ends: Range(2, 18) gives the 17 indices 2 to 18.
    std::vector<int> v;
    for (int i = first; i <= last; ++i)
        v.push_back(i);
    return v;
}
// Concatenates in order and keeps duplicates.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}
// Index 1 is left out of the common bar.
const std::vector<int> kCommonBarRoles = Join({{0}, Range(2, 18)});
const std::vector<int> kMainRoles =
    Join({kCommonBarRoles, Range(25, 32), {41, 42}, Range(46, 49), Range(54, 57), Range(66, 113)});
// Main spots 115 to 122 are hit-tested as a page of their own and checked only against the over
// picture.
const std::vector<int> kMainCompanions = Range(115, 122);
const std::vector<int> kAdvancedRoles = Join({Range(0, 27), Range(30, 33)});
const std::vector<int> kColorRoles = {0, 1, 2, 3, 9, 11};

class ShippedLayout : public ::testing::TestWithParam<std::uint8_t> {
  protected:
    // Qt fonts and pictures need a QGuiApplication before any test of the suite runs.
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }

    static const SkinLayout& Layout(std::uint8_t language) {
        // Each language is loaded once and shared by every test in the process. Returned
        // references stay valid because std::map never moves its elements.
        static std::map<std::uint8_t, SkinLayout> layouts;
        auto it = layouts.find(language);
        if (it == layouts.end()) {
            SkinLayout layout;
            LoadAllLayouts(layout, kSkinFolder, language, {});
            it = layouts.emplace(language, std::move(layout)).first;
        }
        return it->second;
    }

    static const QRegion& Outline(std::string_view mask) {
        // Keyed by the view itself, so callers pass the pics constants. A mask that fails to load
        // is cached as an empty region, which callers reject with isEmpty.
        static std::map<std::string_view, QRegion> outlines;
        auto it = outlines.find(mask);
        if (it == outlines.end()) {
            const auto outline = LoadMaskOutline(kSkinFolder, mask);
            it = outlines.emplace(mask, outline ? outline->region : QRegion()).first;
        }
        return it->second;
    }

    // layout() and font() read GetParam, so only the parameterised tests use them. ShippedPictures
    // passes a language to Layout directly.
    const SkinLayout& layout() const { return Layout(GetParam()); }
    QFont font() const {
        const TextFonts fonts = MakeTextFonts();
        return LanguageFont(fonts, GetParam());
    }
};

QRect ToQRect(const HotSpot& s) {
    return {s.x, s.y, s.width, s.height};
}
// right and bottom are taken as exclusive: left 10 and right 30 give a width of 20.
QRect ToQRect(const ControlRect& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}
// A spot with a zero or negative side counts as absent.
bool Empty(const HotSpot& s) {
    return s.width <= 0 || s.height <= 0;
}
// True only when every pixel of r lies in the outline. A rectangle one pixel outside leaves the
// intersection smaller than r.
bool Inside(const QRegion& outline, const QRect& r) {
    return outline.intersected(r) == QRegion(r);
}

TEST_P(ShippedLayout, LoadsWithoutAnyMessage) {
    std::vector<std::string> messages;
    int exits = 0;
    SkinLayout loaded;
    // The second hook counts requests to quit, which a shipped skin must never make.
    const LayoutHooks hooks{[&](std::string_view m) { messages.emplace_back(m); }, [&] { ++exits; }};
    EXPECT_TRUE(LoadAllLayouts(loaded, kSkinFolder, GetParam(), hooks));
    // The streamed text is built only when the expectation fails, that is, when messages holds at
    // least one entry.
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(exits, 0);
}

TEST_P(ShippedLayout, EverySpotTheWindowsUseLiesInsideItsOutline) {
    struct Table {
        const char* name;
        const HotSpot* spots;
        std::vector<int> used;
        std::string_view mask;
    };
    const SkinLayout& l = layout();
    // The advanced and colour pages are drawn in the main window, so their spots are checked
    // against the main mask. Only the warning dialog has its own mask.
    const Table tables[] = {
        {"main", l.mainSpots.data(), Join({kMainRoles, kMainCompanions}), pics::MainMask},
        {"advanced", l.advancedSpots.data(), kAdvancedRoles, pics::MainMask},
        {"colour", l.colorSpots.data(), kColorRoles, pics::MainMask},
        {"warning", l.warningSpots.data(), {0, 1, 2}, pics::WarningMask},
    };
    for (const Table& t : tables) {
        const QRegion& outline = Outline(t.mask);
        ASSERT_FALSE(outline.isEmpty()) << t.mask;
        for (int i : t.used) {
            const HotSpot& s = t.spots[i];
            EXPECT_FALSE(Empty(s)) << t.name << " " << i;
            EXPECT_TRUE(Inside(outline, ToQRect(s))) << t.name << " " << i;
        }
    }
    // The advanced page's child controls must also be non-empty and lie inside the main outline.
    for (const ControlRect& r : l.controlRects) {
        EXPECT_FALSE(ToQRect(r).isEmpty());
        EXPECT_TRUE(Inside(Outline(pics::MainMask), ToQRect(r)));
    }
}

TEST_P(ShippedLayout, SpotsHitTestedOnOnePageDoNotOverlap) {
    // Each page hit-tests the common bar, its own spots and, on the advanced
    // page, has its four child controls on top; the companions are copied one
    // at a time and must not carry a neighbour's lit piece.
    const SkinLayout& l = layout();
    struct Page {
        const char* name;
        std::vector<std::pair<std::string, QRect>> rects;
    };
    // Spots with no area are skipped, so an unused slot never counts as an overlap.
    auto add = [](Page& page, const char* table, const auto& spots, int first, int last) {
        for (int i = first; i <= last; ++i)
            if (!Empty(spots[static_cast<std::size_t>(i)]))
                page.rects.emplace_back(std::string(table) + " " + std::to_string(i),
                                        ToQRect(spots[static_cast<std::size_t>(i)]));
    };
    Page main{"main", {}}, advanced{"advanced", {}}, color{"colour", {}}, companions{"companions", {}},
        warning{"warning", {}};
    // The main page hit-tests main spots 0 to 114. The other pages take only 0 to 19 of them and
    // add their own spots.
    add(main, "main", l.mainSpots, 0, 114);
    add(advanced, "main", l.mainSpots, 0, 19);
    add(advanced, "advanced", l.advancedSpots, 0, 37);
    for (std::size_t c = 0; c < l.controlRects.size(); ++c)
        advanced.rects.emplace_back("control " + std::to_string(c), ToQRect(l.controlRects[c]));
    add(color, "main", l.mainSpots, 0, 19);
    add(color, "colour", l.colorSpots, 0, 4);
    add(companions, "main", l.mainSpots, 115, 122);
    add(warning, "warning", l.warningSpots, 0, 1);
    // Every pair on a page is compared once. QRect::intersects is false for rectangles that only
    // abut, so spots may share an edge.
    for (const Page* page : {&main, &advanced, &color, &companions, &warning})
        for (std::size_t a = 0; a < page->rects.size(); ++a)
            for (std::size_t b = a + 1; b < page->rects.size(); ++b)
                EXPECT_FALSE(page->rects[a].second.intersects(page->rects[b].second))
                    << page->name << ": " << page->rects[a].first << " and " << page->rects[b].first;
}

TEST_P(ShippedLayout, ActingSpotsCarryLabelsThatFit) {
    // Spots drawn with a label must show one, and every label must fit its
    // spot in the language's font (the window centres it and lets it overflow).
    const SkinLayout& l = layout();
    const QFontMetrics m(font());
    // A label must fit both ways: its advance within the spot's width and the font's line height
    // within its height.
    auto fits = [&](const HotSpot& s, const std::string& text) {
        const QString t = QString::fromStdString(text);
        return m.horizontalAdvance(t) <= s.width && m.height() <= s.height;
    };
    struct Labelled {
        const char* name;
        const HotSpot* spots;
        int count;
        std::vector<int> needLabel;
    };
    // count is how many entries of the table are scanned for labels; needLabel lists the entries
    // that must have one.
    const Labelled tables[] = {
        {"main", l.mainSpots.data(), 54, Join({{0, 2, 3}, Range(4, 11), Range(14, 18), {41, 42}})},
        {"advanced", l.advancedSpots.data(), 52, Range(0, 27)},
        {"colour", l.colorSpots.data(), 13, Range(0, 3)},
        {"warning", l.warningSpots.data(), 3, {0, 1, 2}},
    };
    for (const Labelled& t : tables) {
        for (int i : t.needLabel)
            EXPECT_FALSE(t.spots[i].label.empty()) << t.name << " " << i;
        for (int i = 0; i < t.count; ++i)
            if (!t.spots[i].label.empty()) {
                EXPECT_TRUE(fits(t.spots[i], t.spots[i].label))
                    << t.name << " " << i << ": " << t.spots[i].label;
            }
    }
    // Texts the program puts into spots: the fire-time read-out, the press and
    // release counters, the record button, the DPI read-out.
    const std::string record = GetParam() ? "Record" : "录制";
    const std::string stop = GetParam() ? "Stop" : "停止";
    // Sample texts at the widths the program shows: a three-digit fire time, arrowed three-digit
    // counters, both states of the record button and a four-digit DPI.
    const std::pair<const HotSpot*, std::string> programTexts[] = {
        {&l.advancedSpots[33], "300ms"}, {&l.advancedSpots[43], "[↓]216"}, {&l.advancedSpots[44], "[↑]216"},
        {&l.advancedSpots[4], record},   {&l.advancedSpots[4], stop},      {&l.colorSpots[9], "4800"},
    };
    for (const auto& [spot, text] : programTexts)
        EXPECT_TRUE(fits(*spot, text)) << text;
}

TEST_P(ShippedLayout, FunctionNamesAreCompleteAndFitWhereTheyShow) {
    const SkinLayout& l = layout();
    const QFontMetrics m(font());
    const auto menuMask = LoadSkinPicture(kSkinFolder, pics::MenuMask);
    const auto subMask = LoadSkinPicture(kSkinFolder, pics::SubMenuMask);
    ASSERT_TRUE(menuMask && subMask);
    // A button's name starts 5 pixels into its field; the field's right end
    // carries the drop-down mark.
    const int fieldRoom = l.mainSpots[25].width - 5 - 24;
    // Index 0 is skipped; function names are checked from 1.
    for (std::size_t k = 1; k < l.functionNames.size(); ++k) {
        const QString name = QString::fromStdString(l.functionNames[k]);
        EXPECT_FALSE(name.isEmpty()) << k;
        const int width = m.horizontalAdvance(name);
        EXPECT_LE(width, fieldRoom) << k;
        // Names 1 to 10 show in the first-level menu, whose width loses 24 pixels at each side.
        // The others show in the second-level menu at its full width.
        const int popupWidth = k <= 10 ? menuMask->width() - 2 * 24 : subMask->width();
        EXPECT_LE(width, popupWidth) << k;
    }
}

TEST_P(ShippedLayout, FunctionNamesAreTheWholeValueOfTheirEntry) {
    // A comma in a name would silently cut it at the comma.
    const auto document = ini::IniDocument::Load(LayoutFilePath(kSkinFolder, LayoutFile::Main, GetParam()));
    ASSERT_TRUE(document.exists());
    for (int k = 1; k <= 54; ++k)
        EXPECT_EQ(document.get("FUN_STRING", std::to_string(k), kLayoutValueBufferChars),
                  layout().functionNames[static_cast<std::size_t>(k)]);
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedLayout, ::testing::Values(std::uint8_t{1}, std::uint8_t{0}),
                         [](const auto& param) { return param.param ? "English" : "Chinese"; });

// Reuses the fixture's cached loaders without the language parameter, so its tests run once.
class ShippedPictures : public ShippedLayout {};

TEST_F(ShippedPictures, BothLanguagesShareEveryRectangle) {
    // The pictures are the same for both languages, so only the labels may differ.
    const SkinLayout& en = Layout(1);
    const SkinLayout& cn = Layout(0);
    // Compares only position and size; labels are allowed to differ.
    auto same = [](const HotSpot& a, const HotSpot& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    for (std::size_t i = 0; i < en.mainSpots.size(); ++i)
        EXPECT_TRUE(same(en.mainSpots[i], cn.mainSpots[i])) << i;
    for (std::size_t i = 0; i < en.advancedSpots.size(); ++i)
        EXPECT_TRUE(same(en.advancedSpots[i], cn.advancedSpots[i])) << i;
    for (std::size_t i = 0; i < en.colorSpots.size(); ++i)
        EXPECT_TRUE(same(en.colorSpots[i], cn.colorSpots[i])) << i;
    for (std::size_t i = 0; i < en.warningSpots.size(); ++i)
        EXPECT_TRUE(same(en.warningSpots[i], cn.warningSpots[i])) << i;
    EXPECT_EQ(en.controlRects, cn.controlRects);
}

TEST_F(ShippedPictures, PopupPicturesHoldEveryRowAndTheClosingLine) {
    // A popup copies rows x itemHeight + 1 lines from its normal picture.
    const struct {
        std::string_view mask;
        int rows;
        std::vector<std::string_view> pictures;
    } popups[] = {
        {pics::MenuMask, 10, {pics::MenuNormal, pics::MenuOver, pics::MenuDown}},
        {pics::SubMenuMask, 12, {pics::SubMenuNormal, pics::SubMenuOver, pics::SubMenuDown}},
    };
    for (const auto& popup : popups) {
        const auto mask = LoadSkinPicture(kSkinFolder, popup.mask);
        ASSERT_TRUE(mask.has_value()) << popup.mask;
        // Integer division: a 305-pixel mask with 10 rows gives 30-pixel items, so each picture
        // needs at least 301 lines.
        const int itemHeight = mask->height() / popup.rows;
        EXPECT_GE(itemHeight, 20) << popup.mask;
        for (auto name : popup.pictures) {
            const auto picture = LoadSkinPicture(kSkinFolder, name);
            ASSERT_TRUE(picture.has_value()) << name;
            EXPECT_EQ(picture->width(), mask->width()) << name;
            EXPECT_GE(picture->height(), popup.rows * itemHeight + 1) << name;
        }
    }
}

// Largest difference of one channel between two pictures at (x, y).
int ChannelDifference(const QImage& a, const QImage& b, int x, int y) {
    // Alpha is ignored; only red, green and blue count.
    const QRgb p = a.pixel(x, y);
    const QRgb q = b.pixel(x, y);
    return std::max(
        {std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
}

// Over the outermost ring of pixels of the rectangle.
int RingDifference(const QImage& a, const QImage& b, const QRect& r) {
    int worst = 0;
    // QRect's right() and bottom() are the last pixels inside, so these loops include both edges.
    for (int x = r.left(); x <= r.right(); ++x)
        worst =
            std::max({worst, ChannelDifference(a, b, x, r.top()), ChannelDifference(a, b, x, r.bottom())});
    for (int y = r.top(); y <= r.bottom(); ++y)
        worst =
            std::max({worst, ChannelDifference(a, b, r.left(), y), ChannelDifference(a, b, r.right(), y)});
    return worst;
}

// Over the rectangle without its ring.
int InnerDifference(const QImage& a, const QImage& b, const QRect& r) {
    int worst = 0;
    // A rectangle under three pixels wide or high has no interior. It returns 0 and so fails the
    // visible-change check.
    for (int y = r.top() + 1; y < r.bottom(); ++y)
        for (int x = r.left() + 1; x < r.right(); ++x)
            worst = std::max(worst, ChannelDifference(a, b, x, y));
    return worst;
}

// Where a state piece lies on the frame, its edge must match what surrounds it
// (the normal picture): JPEG's half-resolution colour smears sharp colour edges
// by up to about a hundred levels, so more than this shows as a seam.
constexpr int kSeamTolerance = 24;
// A state must be visible: somewhere in the piece a channel moves this much.
constexpr int kVisibleChange = 48;

TEST_F(ShippedPictures, StatePiecesDifferFromNormalAndMeetItWithoutASeam) {
    const SkinLayout& l = Layout(1);
    struct Pieces {
        const char* name;
        std::string_view normal;
        std::vector<std::string_view> states;
        std::vector<QRect> rects;
    };
    auto rects = [](const auto& spots, const std::vector<int>& indices) {
        std::vector<QRect> v;
        for (int i : indices)
            v.push_back(ToQRect(spots[static_cast<std::size_t>(i)]));
        return v;
    };
    // Splits the mask's height into count equal rows at full width. A missing mask gives no rows,
    // which the empty check below rejects.
    auto rows = [](std::string_view maskName, int count) {
        std::vector<QRect> v;
        const auto mask = LoadSkinPicture(kSkinFolder, maskName);
        if (!mask) return v;
        const int h = mask->height() / count;
        for (int r = 0; r < count; ++r)
            v.emplace_back(0, r * h, mask->width(), h);
        return v;
    };
    // Unlike kAdvancedRoles, advanced spot 33 is not checked here for state pieces.
    const std::vector<int> advancedActing = Join({Range(0, 27), Range(30, 32)});
    const std::vector<int> colorActing = Range(0, 3);
    // Each entry pairs the picture a piece sits on with the pictures it is copied from and the
    // rectangles copied. The lighting preview, colour spot 11, is checked against four pictures.
    const Pieces pieces[] = {
        {"main page", pics::MainNormal, {pics::MainOver, pics::MainDown}, rects(l.mainSpots, kMainRoles)},
        {"mouse buttons", pics::MainNormal, {pics::MainOver}, rects(l.mainSpots, kMainCompanions)},
        {"advanced bar",
         pics::AdvancedNormal,
         {pics::AdvancedOver, pics::AdvancedDown},
         rects(l.mainSpots, kCommonBarRoles)},
        {"advanced page",
         pics::AdvancedNormal,
         {pics::AdvancedOver, pics::AdvancedDown},
         rects(l.advancedSpots, advancedActing)},
        {"colour bar",
         pics::ColorNormalPink,
         {pics::ColorOverRed, pics::ColorDownPurple},
         rects(l.mainSpots, kCommonBarRoles)},
        {"colour page",
         pics::ColorNormalPink,
         {pics::ColorOverRed, pics::ColorDownPurple},
         rects(l.colorSpots, colorActing)},
        {"lighting preview",
         pics::ColorNormalPink,
         {pics::ColorOverRed, pics::ColorDownPurple, pics::ColorOverBlue, pics::ColorNormalGray},
         rects(l.colorSpots, {11})},
        {"menu rows", pics::MenuNormal, {pics::MenuOver, pics::MenuDown}, rows(pics::MenuMask, 10)},
        {"second-level rows",
         pics::SubMenuNormal,
         {pics::SubMenuOver, pics::SubMenuDown},
         rows(pics::SubMenuMask, 12)},
        {"warning buttons", pics::WarningNormal, {pics::WarningOver}, rects(l.warningSpots, {0, 1})},
    };
    for (const Pieces& p : pieces) {
        const auto normal = LoadSkinPicture(kSkinFolder, p.normal);
        ASSERT_TRUE(normal.has_value()) << p.normal;
        ASSERT_FALSE(p.rects.empty()) << p.name;
        for (auto stateName : p.states) {
            const auto state = LoadSkinPicture(kSkinFolder, stateName);
            ASSERT_TRUE(state.has_value()) << stateName;
            for (std::size_t i = 0; i < p.rects.size(); ++i) {
                const QRect& r = p.rects[i];
                // Asserted first, so the pixel reads below stay inside both pictures.
                ASSERT_TRUE(normal->rect().contains(r)) << p.name << " " << i;
                // Each piece must match the normal picture along its border within kSeamTolerance.
                // It must also differ somewhere inside by at least kVisibleChange.
                EXPECT_LE(RingDifference(*normal, *state, r), kSeamTolerance)
                    << p.name << " piece " << i << " from " << stateName;
                EXPECT_GE(InnerDifference(*normal, *state, r), kVisibleChange)
                    << p.name << " piece " << i << " from " << stateName;
            }
        }
    }
}

} // namespace
} // namespace tq580
