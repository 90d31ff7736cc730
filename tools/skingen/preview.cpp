/*
 * Draws every window of the program as PNG files from a skin folder's pictures and layout files,
 * using the program's own readers and its own paint order. For each language, WritePreviews builds
 * a Context (layout, fonts, macros) and renders a set of Scenes through ComposeWindow, then the
 * popups through ComposeMenus and ComposePopup, then the warning dialog. Outlined clips the main
 * window and the dialog to their mask outlines. Any missing picture or unwritable file stops the
 * run with a message; files written before that stay in the output folder.
 */
#include "tools/skingen/preview.h"

#include "macros/macro_files.h"
#include "macros/macro_store.h"
#include "skin/hot_spot.h"
#include "skin/qt/mask_region.h"
#include "skin/qt/skin_picture.h"
#include "skin/qt/text_fonts.h"
#include "skin/skin_files.h"
#include "skin/skin_layout.h"

#include <QFontMetrics>
#include <QPainter>

#include <array>
#include <optional>
#include <vector>

namespace tq580::skingen {
namespace {

namespace fs = std::filesystem;
namespace pics = skin_pictures;

const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const std::array<QColor, 4> kStepColour = {QColor(0, 0, 255), QColor(255, 0, 255), QColor(255, 0, 0),
                                           QColor(128, 0, 255)};

// The state shown in the previews: the factory profile with step 4 switched
// off and step 2 active, and a few macros.
struct Scene {
    // Function code per mouse button 0-7. ButtonLabel turns codes 41 to 53 into user macro names
    // and any other code into a function name.
    std::array<int, 8> buttonFunction = {1, 2, 3, 15, 16, 5, 4, 13};
    std::array<int, 4> dpiSet = {4, 6, 8, 10};
    std::array<int, 4> dpiEnabled = {1, 1, 1, 0};
    // Chooses the main spot 54 + dpiLevel shown down; the default 1 gives spot 55.
    int dpiLevel = 1;
    int wheelStatus = 0;
    int currentProfile = 1;
    int dpiSpeed = 5;
    int wheelSpeed = 2;
    int fireTime = 50;
    int macroMode = 0;
    bool looping = true;
    int ledStatus = 0;
    int appliedDpi = 1600;
    int page = 0;
    // On page 0 and for the common bar this indexes mainSpots; otherwise it indexes the shown
    // page's table. ComposeWindow splits it into mainHover and pageHover.
    int hover = NoHotSpot; // index into the page's own table (common bar: main table)
    bool hoverIsCommon = false;
};

struct Context {
    fs::path skinFolder;
    // Nonzero picks the English layout and files, which get the _en suffix; 0 picks the Chinese
    // ones.
    std::uint8_t language = 1;
    SkinLayout layout;
    TextFonts fonts;
    MacroStore macros;
};

const QFont& Font(const Context& c) {
    return LanguageFont(c.fonts, c.language);
}

// Text as the window draws it: measured in the language's font, placed by its
// top-left corner, transparent background.
void DrawText(QPainter& p, const Context& c, int x, int y, const std::string& text, QColor colour) {
    if (text.empty()) return;
    p.setFont(Font(c));
    p.setPen(colour);
    // drawText takes a baseline, so adding the ascent makes y the text's top edge, as the window
    // places it.
    p.drawText(x, y + QFontMetrics(Font(c)).ascent(), QString::fromStdString(text));
}

void DrawCentred(QPainter& p, const Context& c, const HotSpot& spot, const std::string& text, QColor colour) {
    const QFontMetrics m(Font(c));
    const QString t = QString::fromStdString(text);
    // CentreText works from the text's advance and line height, so the label is centred in the
    // font actually used.
    const TextOrigin o = CentreText(spot, m.horizontalAdvance(t), m.height());
    DrawText(p, c, o.x, o.y, text, colour);
}

std::optional<SkinPicture> Load(const Context& c, std::string_view name) {
    return LoadSkinPicture(c.skinFolder, name);
}

// A missing over or down picture is skipped. Only the normal picture is required, and
// ComposeWindow and ComposePopup check for it.
void Copy(QImage& frame, const std::optional<SkinPicture>& picture, const HotSpot& spot) {
    if (picture) CopyHotSpot(frame, *picture, spot);
}

void Copy(QImage& frame, const std::optional<SkinPicture>& picture, const HotSpot& spot, int width) {
    if (picture) CopyHotSpot(frame, *picture, spot, width);
}

std::string ButtonLabel(const Context& c, int code) {
    if (code >= 41 && code <= 53) return c.macros.userMacros[static_cast<std::size_t>(code - 41)].name;
    if (code >= 0 && code < static_cast<int>(c.layout.functionNames.size()))
        return c.layout.functionNames[static_cast<std::size_t>(code)];
    return {};
}

// One paint of the main window, in the order the window paints.
QImage ComposeWindow(const Context& c, const Scene& s) {
    const PagePictures& names = PicturesOfPage(s.page);
    const auto normal = Load(c, names.normal);
    const auto over = Load(c, names.over);
    const auto down = Load(c, names.down);
    if (!normal) return {};
    // Converting to RGB32 gives an opaque frame that QPainter and the spot copies can write into.
    QImage frame = normal->convertToFormat(QImage::Format_RGB32);
    const SkinLayout& l = c.layout;
    // On page 0, and for a common-bar hover, the hover indexes mainSpots; on the other pages a
    // page hover must not light the main table's spot with the same number.
    const int mainHover = s.hoverIsCommon || s.page == 0 ? s.hover : NoHotSpot;
    const int pageHover = s.hoverIsCommon ? NoHotSpot : s.hover;

    // Page state.
    if (s.page == 0) {
        if (mainHover != NoHotSpot) Copy(frame, over, l.mainSpots[static_cast<std::size_t>(mainHover)]);
        Copy(frame, down, l.mainSpots[static_cast<std::size_t>(54 + s.dpiLevel)]);
        QPainter p(&frame);
        for (int step = 0; step < 4; ++step) {
            const int first = 66 + 12 * step;
            // The bound is inclusive, so a setting of n fills n + 1 cells. Step 0 with dpiSet 4
            // fills spots 66 to 70.
            for (int i = first; i <= first + s.dpiSet[static_cast<std::size_t>(step)]; ++i) {
                const HotSpot& h = l.mainSpots[static_cast<std::size_t>(i)];
                // Inset by one pixel on the left, right and top. The height of h.height - 1
                // starting at h.y + 1 still reaches the spot's bottom edge.
                p.fillRect(h.x + 1, h.y + 1, h.width - 2, h.height - 1,
                           kStepColour[static_cast<std::size_t>(step)]);
            }
            if (s.dpiEnabled[static_cast<std::size_t>(step)] == 1)
                Copy(frame, down, l.mainSpots[static_cast<std::size_t>(46 + step)]);
        }
        p.end();
        Copy(frame, down, l.mainSpots[s.wheelStatus != 0 ? 42 : 41]);
        // A hovered function field (25-32) also lights spot k + 90 from the over picture. The
        // main_hover scene's 27 lights 117.
        if (mainHover >= 25 && mainHover <= 32)
            Copy(frame, over, l.mainSpots[static_cast<std::size_t>(mainHover + 90)]);
    } else if (s.page == 1) {
        if (pageHover != NoHotSpot) Copy(frame, over, l.advancedSpots[static_cast<std::size_t>(pageHover)]);
        Copy(frame, down, l.advancedSpots[static_cast<std::size_t>(8 + s.dpiSpeed)]);
        Copy(frame, down, l.advancedSpots[static_cast<std::size_t>(18 + s.wheelSpeed)]);
        const HotSpot& bar = l.advancedSpots[30];
        Copy(frame, down, bar,
             static_cast<int>(static_cast<unsigned>(s.fireTime) * static_cast<unsigned>(bar.width) / 300u));
        if (s.macroMode != 0) Copy(frame, down, l.advancedSpots[7]);
        if (s.looping) Copy(frame, down, l.advancedSpots[6]);
    } else {
        if (pageHover != NoHotSpot) Copy(frame, over, l.colorSpots[static_cast<std::size_t>(pageHover)]);
        // ledStatus indexes colorSpots directly, so its value must lie within the table's 13
        // entries.
        Copy(frame, down, l.colorSpots[static_cast<std::size_t>(s.ledStatus)]);
        // Spot 11 always comes from its own picture, which is loaded again on every call, not from
        // the page's down picture.
        Copy(frame, Load(c, pics::ColorOverBlue), l.colorSpots[11]);
    }

    // Common bar.
    const int tab = 9 + s.page;
    for (int i = 0; i < 20; ++i) {
        const HotSpot& h = l.mainSpots[static_cast<std::size_t>(i)];
        // Down wins over hover. Profile n is spot n + 3 (profile 1 gives 4), the tab is 9 + page,
        // and language 0 or 1 holds spot 17 or 18 down.
        if (i == s.currentProfile + 3 || i == tab || (i == 17 && c.language == 0) ||
            (i == 18 && c.language == 1))
            Copy(frame, down, h);
        else if (i == mainHover)
            Copy(frame, over, h);
    }

    // Labels.
    QPainter p(&frame);
    // Label indices k below 20 are the common bar in mainSpots. Past 20, page 1 runs advanced 0-51
    // and page 2 runs color 0-12, matching those tables' sizes; page 0 takes main 20-53.
    const int count = s.page == 0 ? 54 : s.page == 1 ? 72 : 33;
    for (int k = 0; k < count; ++k) {
        if (s.page == 0 && k >= 25 && k <= 32) {
            const HotSpot& h = l.mainSpots[static_cast<std::size_t>(k)];
            const std::string name = ButtonLabel(c, s.buttonFunction[static_cast<std::size_t>(k - 25)]);
            const QFontMetrics m(Font(c));
            // Function fields are drawn left-aligned 5 pixels in and centred only vertically, in
            // red when hovered.
            const int ty = h.y + (h.height - m.height()) / 2;
            DrawText(p, c, h.x + 5, ty, name, k == mainHover ? kRed : kWhite);
        } else if (k < 20 || s.page == 0) {
            const HotSpot& h = l.mainSpots[static_cast<std::size_t>(k)];
            DrawCentred(p, c, h, h.label, kWhite);
        } else if (s.page == 2) {
            const std::size_t j = static_cast<std::size_t>(k - 20);
            // Colour spot 9 shows the applied DPI number in place of its label.
            DrawCentred(p, c, l.colorSpots[j], j == 9 ? std::to_string(s.appliedDpi) : l.colorSpots[j].label,
                        kWhite);
        } else {
            const std::size_t j = static_cast<std::size_t>(k - 20);
            std::string text = l.advancedSpots[j].label;
            // The Record label's text is chosen here from the language and not read from the
            // layout file; 362 to 364 likewise put fixed sample values into spots 33, 43 and 44.
            if (j == 4) text = c.language ? "Record" : "录制";
            if (j == 33) text = std::to_string(s.fireTime) + "ms";
            if (j == 43) text = "[↓]4";
            if (j == 44) text = "[↑]4";
            DrawCentred(p, c, l.advancedSpots[j], text, static_cast<int>(j) == pageHover ? kRed : kWhite);
        }
    }

    // The advanced page's child controls: white on black in the language's font.
    if (s.page == 1) {
        const auto& r = l.controlRects;
        auto box = [&](const ControlRect& cr) {
            // Each control rectangle is painted black first, because the program shows these
            // controls as child widgets that the skin pictures do not contain.
            p.fillRect(QRect(cr.left, cr.top, cr.right - cr.left, cr.bottom - cr.top), Qt::black);
        };
        for (const ControlRect& cr : r)
            box(cr);
        const QFontMetrics m(Font(c));
        DrawText(p, c, r[kLoopCountEditRect].left + 22, r[kLoopCountEditRect].top + 2, "1", kWhite);
        DrawText(p, c, r[kMacroNameEditRect].left + 4, r[kMacroNameEditRect].top + 2,
                 c.macros.userMacros[2].name, kWhite);
        for (int i = 0; i < c.macros.userMacroCount; ++i) {
            // List rows stack one font height apart, starting 2 pixels below the box's top. Row 2
            // gets the selection fill, matching macro 2 in the name field.
            const int y = r[kMacroListRect].top + 2 + i * m.height();
            if (i == 2)
                p.fillRect(QRect(r[kMacroListRect].left + 1, y,
                                 r[kMacroListRect].right - r[kMacroListRect].left - 2, m.height()),
                           QColor(0, 120, 215));
            DrawText(p, c, r[kMacroListRect].left + 3, y,
                     c.macros.userMacros[static_cast<std::size_t>(i)].name, kWhite);
        }
        const char* const events[] = {"[↓] LMENU 20ms", "[↓] TAB 20ms", "[↑] TAB 20ms", "[↑] LMENU 20ms"};
        for (int i = 0; i < 4; ++i)
            DrawText(p, c, r[kEventListRect].left + 3, r[kEventListRect].top + 2 + i * m.height(), events[i],
                     kWhite);
    }
    return frame;
}

// The window's outline applied: transparent outside it.
QImage Outlined(const QImage& frame, const QRegion& outline) {
    // Starts fully transparent, so only pixels inside the clip region come from the frame.
    QImage out(frame.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setClipRegion(outline);
    p.drawImage(0, 0, frame);
    return out;
}

struct Popup {
    QImage image;
    int itemWidth = 0;
    int itemHeight = 0;
};

// One popup: `rows` rows with `labels`, row `hover` (1-based) highlighted.
Popup ComposePopup(const Context& c, bool second, int rows, const std::vector<std::string>& labels,
                   int hover) {
    const auto mask = Load(c, second ? pics::SubMenuMask : pics::MenuMask);
    const auto normal = Load(c, second ? pics::SubMenuNormal : pics::MenuNormal);
    const auto over = Load(c, second ? pics::SubMenuOver : pics::MenuOver);
    if (!mask || !normal) return {};
    Popup popup;
    popup.itemWidth = mask->width();
    // The item height is the mask's height divided by its row count, using integer division.
    popup.itemHeight = mask->height() / (second ? 12 : 10);
    QImage frame = normal->convertToFormat(QImage::Format_RGB32);
    if (hover != NoHotSpot)
        Copy(frame, over, HotSpot{0, (hover - 1) * popup.itemHeight, popup.itemWidth, popup.itemHeight, {}});
    QPainter p(&frame);
    for (int r = 1; r <= rows; ++r) {
        const HotSpot row{0, (r - 1) * popup.itemHeight, popup.itemWidth, popup.itemHeight, {}};
        DrawCentred(p, c, row, labels[static_cast<std::size_t>(r - 1)], r == hover ? kRed : kWhite);
    }
    p.end();
    // Cropped to the rows actually used plus one pixel line, so the bottom border under the last
    // row remains visible.
    popup.image = frame.copy(0, 0, popup.itemWidth, rows * popup.itemHeight + 1);
    return popup;
}

QImage ComposeMenus(const Context& c, int heading) {
    std::vector<std::string> first;
    for (int r = 1; r <= 10; ++r)
        first.push_back(c.layout.functionNames[static_cast<std::size_t>(r)]);
    // The first level lists function names 1 to 10, with the row equal to heading highlighted.
    const Popup top = ComposePopup(c, false, 10, first, heading);

    std::vector<std::string> second;
    int rows = 0;
    int base = 0;
    int offset = 0; // in first-level rows
    // offset places the second level relative to the first, in first-level rows. Heading 8's -2 is
    // why the top popup is drawn two rows down the canvas. For heading 9 with 4 macros, offset 5
    // makes the sub popup's last row line up with row 9.
    switch (heading) {
    case 7:
        rows = 6, base = 10, offset = 1;
        break;
    case 8:
        rows = 10, base = 20, offset = -2;
        break;
    case 9:
        rows = c.macros.userMacroCount, offset = 9 - rows;
        break;
    default:
        rows = 8, base = 30, offset = 2;
        break;
    }
    for (int d = 1; d <= rows; ++d)
        second.push_back(heading == 9 ? c.macros.userMacros[static_cast<std::size_t>(d - 1)].name
                                      : c.layout.functionNames[static_cast<std::size_t>(base + d)]);
    // Row 3 of the second level is shown hovered when it has at least three rows.
    const Popup sub = ComposePopup(c, true, rows, second, rows >= 3 ? 3 : NoHotSpot);

    const int pad = 16;
    const int ih = top.itemHeight;
    // Twelve rows of height plus one pixel line leave room for the two rows above the first level
    // and a second level hanging below it.
    QImage canvas(pad * 2 + top.itemWidth + sub.itemWidth, pad * 2 + 12 * ih + 1, QImage::Format_RGB32);
    canvas.fill(QColor(58, 62, 70));
    QPainter p(&canvas);
    p.drawImage(pad, pad + 2 * ih, top.image);
    p.drawImage(pad + top.itemWidth, pad + 2 * ih + offset * ih, sub.image);
    return canvas;
}

QImage ComposeWarning(const Context& c) {
    const auto normal = Load(c, pics::WarningNormal);
    const auto over = Load(c, pics::WarningOver);
    const auto outline = LoadMaskOutline(c.skinFolder, pics::WarningMask);
    if (!normal || !outline) return {};
    QImage frame = normal->convertToFormat(QImage::Format_RGB32);
    // Only warning spot 0 is shown in its over state; every label is drawn in red.
    Copy(frame, over, c.layout.warningSpots[0]);
    QPainter p(&frame);
    for (const HotSpot& h : c.layout.warningSpots)
        DrawCentred(p, c, h, h.label, kRed);
    p.end();
    return Outlined(frame, outline->region);
}

std::string Save(const QImage& image, const fs::path& file) {
    // A null image means composing failed, which in these functions happens when the normal or
    // mask picture is missing.
    if (image.isNull()) return "cannot compose " + file.filename().string() + " (pictures missing?)";
    if (!image.save(QString::fromStdString(file.string()), "png")) return "cannot write " + file.string();
    return {};
}

} // namespace

std::string WritePreviews(const fs::path& skinFolder, const fs::path& outFolder) {
    std::error_code ec;
    fs::create_directories(outFolder, ec);
    if (ec) return "cannot create " + outFolder.string() + ": " + ec.message();
    const auto mainOutline = LoadMaskOutline(skinFolder, pics::MainMask);
    if (!mainOutline) return "cannot read the main mask in " + skinFolder.string();

    // English is rendered before Chinese, and each language gets a fresh Context with its own
    // layout, fonts and macros.
    for (std::uint8_t language : {std::uint8_t{1}, std::uint8_t{0}}) {
        Context c;
        c.skinFolder = skinFolder;
        c.language = language;
        c.fonts = MakeTextFonts();
        std::string message;
        LayoutHooks hooks;
        hooks.showMessage = [&](std::string_view text) { message = std::string(text); };
        // Any message the layout readers report counts as failure, even when LoadAllLayouts
        // returned true.
        if (!LoadAllLayouts(c.layout, skinFolder, language, hooks) || !message.empty())
            return "layout files of " + std::string(language ? "English" : "Chinese") + ": " + message;
        // Messages from reading the default macro file are discarded, so an unreadable file does
        // not stop the previews.
        LoadUserMacros(c.macros, DefaultMacroFilePath(skinFolder, language), [](std::string_view) {});
        const std::string sfx = language ? "_en" : "_cn";

        struct Shot {
            std::string name;
            Scene scene;
        };
        std::vector<Shot> shots;
        shots.push_back({"main", Scene{}});
        Scene hover;
        hover.hover = 27;
        shots.push_back({"main_hover", hover});
        Scene advanced;
        advanced.page = 1;
        // Index 12 on page 1 refers to advancedSpots, not mainSpots.
        advanced.hover = 12;
        shots.push_back({"advanced", advanced});
        Scene color;
        color.page = 2;
        color.hover = 10; // the advanced tab
        // Marks the hover as common, so index 10 lights the common bar's main spot while page 2's
        // own spot 10 stays unlit.
        color.hoverIsCommon = true;
        shots.push_back({"color", color});
        for (const Shot& shot : shots)
            if (std::string e = Save(Outlined(ComposeWindow(c, shot.scene), mainOutline->region),
                                     outFolder / (shot.name + sfx + ".png"));
                !e.empty())
                return e;
        // Headings 7 to 10 give one file per second level, each shown beside the first level.
        for (int heading = 7; heading <= 10; ++heading)
            if (std::string e = Save(ComposeMenus(c, heading),
                                     outFolder / ("menu" + std::to_string(heading) + sfx + ".png"));
                !e.empty())
                return e;
        if (std::string e = Save(ComposeWarning(c), outFolder / ("warning" + sfx + ".png")); !e.empty())
            return e;
    }
    return {};
}

} // namespace tq580::skingen
