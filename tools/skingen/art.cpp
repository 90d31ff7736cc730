/*
 * Paints the skin pictures of the TQ580 window with QPainter: the main, advanced and colour pages
 * in each State, the popup menus, the warning box, the masks for the window and the warning, and
 * the application icon. Every page starts from the same frame: background, header, logo and cards,
 * clipped to the chamfered outline. It then paints each spot of the layout table through DrawSpot
 * in one State, so the normal, over and down pictures differ only inside the spots. The window
 * shows pieces copied between these pictures, which is why every spot keeps a fixed margin and
 * shared colour constants. LoadArtFonts must succeed first, so the DejaVu family that Sans() asks
 * for is registered.
 */
#include "tools/skingen/art.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace tq580::skingen {
namespace {

// ---- Theme ---------------------------------------------------------------
// A dark graphite window with a cyan accent. Hover is a cyan outline with a
// soft glow; held and switched-on spots are filled with the deep teal of the
// menus. Labels are white (red while hovered), so fills stay dark enough for
// both.

const QColor kOutside(8, 10, 14);
const QColor kBackTop(17, 21, 28);
const QColor kBackBottom(10, 13, 18);
const QColor kHeaderTop(22, 28, 38);
const QColor kHeaderBottom(14, 18, 25);
const QColor kCardFill(19, 24, 32);
const QColor kCardFillLow(15, 19, 26);
const QColor kCardBorder(38, 47, 60);
const QColor kCardHighlight(52, 64, 80);
const QColor kLine(36, 45, 58);
const QColor kDimText(122, 136, 156);
const QColor kFaintText(84, 96, 114);
const QColor kControlFill(24, 31, 41);
const QColor kControlFillLow(18, 24, 32);
const QColor kControlBorder(50, 62, 78);
const QColor kWell(0, 0, 0);
// kAccentSoft is the accent at alpha 70 and serves as the glow colour; Glow fades it further ring
// by ring.
const QColor kAccent(25, 211, 240);
const QColor kAccentSoft(25, 211, 240, 70);
const QColor kTeal(0, 120, 153);
const QColor kTealDeep(0, 84, 110);
const QColor kOverFill(28, 40, 52);
const QColor kOverFillLow(22, 32, 42);
const QColor kDanger(210, 48, 56);
const QColor kWarn(255, 176, 32);

// DPI step colours, as the main page fills its bars with them.
const std::array<QColor, 4> kStepColour = {QColor(0, 0, 255), QColor(255, 0, 255), QColor(255, 0, 0),
                                           QColor(128, 0, 255)};

// The family name every Sans() font asks for; it resolves to the faces LoadArtFonts registers.
QString gSans = QStringLiteral("DejaVu Sans");

// Fonts are sized in pixels rather than points, so text keeps its size in the picture. Hinting is
// off, so glyphs are not snapped to the pixel grid.
QFont Sans(int px, bool bold = false) {
    QFont f(gSans);
    f.setPixelSize(px);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QRectF ToQ(const Rect& r) {
    return QRectF(r.x, r.y, r.w, r.h);
}

// Opaque pictures filled with `fill`; anything left unpainted keeps that colour.
QImage NewPicture(int w, int h, QColor fill) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// Pictures are painted with anti-aliased shapes, text and scaled images; MaskFromPath turns
// anti-aliasing off for its own painter.
void Begin(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// ---- Primitives ------------------------------------------------------------

// A soft glow: concentric outlines fading outwards, `spread` pixels wide.
void Glow(QPainter& p, const QRectF& r, double radius, QColor colour, double spread) {
    p.save();
    p.setBrush(Qt::NoBrush);
    // Outer rings are fainter. Example: spread 2 with kAccentSoft (alpha 70/255 ≈ 0.275) draws
    // ring i = 2 at 0.275 × 0.45 × 0.5 ≈ 0.06 and ring i = 1 at about 0.12. Each ring's radius
    // grows with i, so the outlines stay parallel. save/restore keeps the caller's pen and brush.
    for (int i = static_cast<int>(spread); i >= 1; --i) {
        QColor c = colour;
        c.setAlphaF(static_cast<float>(colour.alphaF() * 0.45 * (1.0 - (i - 1) / spread)));
        p.setPen(QPen(c, 1.0));
        p.drawRoundedRect(r.adjusted(-i, -i, i, i), radius + i, radius + i);
    }
    p.restore();
}

// Shrinks the rectangle by half the border width, so a border stroke centred on the edge stays
// inside `r`. Example: width 1.5 insets by 0.75 on every side. With borderWidth 0 no pen is set
// and the fill covers `r` exactly.
void FillGradient(QPainter& p, const QRectF& r, double radius, QColor top, QColor bottom, QColor border,
                  double borderWidth = 1.0) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    if (borderWidth > 0)
        p.setPen(QPen(border, borderWidth));
    else
        p.setPen(Qt::NoPen);
    const double h = borderWidth / 2;
    p.drawRoundedRect(r.adjusted(h, h, -h, -h), radius, radius);
}

// The three looks of a control face: plain, hovered, held/on.
void Face(QPainter& p, const QRectF& r, double radius, State s, bool accent = false) {
    // `accent` swaps the grey of the normal and over looks for teal. The held look is the same
    // either way, and both hover and held add a 2-pixel glow.
    switch (s) {
    case State::Normal:
        if (accent)
            FillGradient(p, r, radius, QColor(0, 104, 134), QColor(0, 78, 102), QColor(0, 150, 182));
        else
            FillGradient(p, r, radius, kControlFill, kControlFillLow, kControlBorder);
        break;
    case State::Over:
        Glow(p, r, radius, kAccentSoft, 2);
        if (accent)
            FillGradient(p, r, radius, QColor(0, 128, 160), QColor(0, 96, 124), kAccent, 1.5);
        else
            FillGradient(p, r, radius, kOverFill, kOverFillLow, kAccent, 1.5);
        break;
    case State::Down:
        Glow(p, r, radius, kAccentSoft, 2);
        FillGradient(p, r, radius, kTeal, kTealDeep, kAccent, 1.5);
        break;
    }
}

// save/restore keeps the font and pen from leaking into later drawing; the flags default to
// centring in `r`.
void Text(QPainter& p, const QRectF& r, const QString& text, const QFont& font, QColor colour,
          int flags = Qt::AlignCenter) {
    p.save();
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, flags, text);
    p.restore();
}

// ---- Window outline --------------------------------------------------------

// Chamfered top-left and bottom-right corners, rounded top-right and
// bottom-left ones.
QPainterPath WindowOutline(double w, double h) {
    // c is the chamfer length and r the corner radius. The path starts at the end of the top-left
    // chamfer and runs clockwise: the top edge, the rounded top-right corner (arc from 90°
    // sweeping -90°), the right edge down to the bottom-right chamfer, the bottom edge, the
    // rounded bottom-left corner, and the left edge up. closeSubpath then draws the top-left
    // chamfer.
    const double c = 28;
    const double r = 18;
    QPainterPath path;
    path.moveTo(c, 0);
    path.lineTo(w - r, 0);
    path.arcTo(w - 2 * r, 0, 2 * r, 2 * r, 90, -90);
    path.lineTo(w, h - c);
    path.lineTo(w - c, h);
    path.lineTo(r, h);
    path.arcTo(0, h - 2 * r, 2 * r, 2 * r, 270, -90);
    path.lineTo(0, c);
    path.closeSubpath();
    return path;
}

QImage MaskFromPath(int w, int h, const QPainterPath& path) {
    // Pure black (kept) on pure white (cut), no anti-aliasing: after JPEG the
    // values stay far from the threshold of 100, so the outline never moves.
    QImage mask(w, h, QImage::Format_Grayscale8);
    mask.fill(255);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0));
    p.drawPath(path);
    return mask;
}

// ---- Mouse drawing ---------------------------------------------------------
// Local coordinates: x = 0 is the mouse's centre line, y = 0 its front edge;
// at scale 1 the parts fit the rectangles 115-122 of the main page (origin
// (400, 136)).

QPainterPath MouseBody() {
    // Symmetric about x = 0. The right half runs from the front point (0, 4) to the rear (0, 210),
    // and the left half repeats it with x negated back to the start. About 148 units wide and 206
    // long.
    QPainterPath b;
    b.moveTo(0, 4);
    b.cubicTo(42, 4, 70, 18, 72, 62);
    b.lineTo(74, 140);
    b.cubicTo(76, 188, 44, 210, 0, 210);
    b.cubicTo(-44, 210, -76, 188, -74, 140);
    b.lineTo(-72, 62);
    b.cubicTo(-70, 18, -42, 4, 0, 4);
    b.closeSubpath();
    return b;
}

// Shrinks a closed path by `by`. A stroke 2 × by wide straddles the outline, and subtracting it
// removes a band `by` wide inside. Example: Inset(MouseBody(), 3) lies 3 units inside the shell.
QPainterPath Inset(const QPainterPath& path, double by) {
    QPainterPathStroker st;
    st.setWidth(2 * by);
    return path.subtracted(st.createStroke(path));
}

// s mirrors the shape, so the left button is the right one with x negated. The outline only bounds
// the button; intersecting it with the inset body gives the button the shell's curve at the front
// and flank. Starting at |x| = 10 leaves room for the channel, which spans -8 to 8.
QPainterPath MainButton(bool left) {
    const double s = left ? -1 : 1;
    QPainterPath a;
    a.moveTo(s * 10, -4);
    a.lineTo(s * 80, -4);
    a.lineTo(s * 80, 104);
    a.cubicTo(s * 60, 110, s * 30, 104, s * 10, 96);
    a.closeSubpath();
    return Inset(MouseBody(), 3).intersected(a);
}

// Wheel in local coordinates: 10 wide, centred on x = 0, from y 22 to 66, inside the channel from
// 14 to 76.
QRectF WheelRect() {
    return {-5, 22, 10, 44};
}
// The two buttons behind the wheel, each 24 × 18: `which` 0 starts at y 123, 1 at y 155.
QRectF TopButton(int which) {
    return {-12, which == 0 ? 123.0 : 155.0, 24, 18};
}
// Side buttons start 40 units apart, at y 68, 108 and 148. Spanning x -88 to -74 puts them against
// the body's left flank at about -74.
QRectF SideButton(int which) { // 0 fire (front), 1 front side, 2 rear side
    return {-88, 68.0 + 40 * which, 14, 24};
}

// Which drawn part is button b (0-7).
QPainterPath PartPath(int b) {
    QPainterPath p;
    // Button order: 0 left, 1 right, 2 wheel, 3 and 4 the top buttons, 5 and 6 side buttons 1 and
    // 2. Any other value, 7 included, is the fire button (side 0), the same mapping DrawMouse's
    // side-button loop uses.
    switch (b) {
    case 0:
        return MainButton(true);
    case 1:
        return MainButton(false);
    case 2:
        p.addRoundedRect(WheelRect(), 5, 5);
        return p;
    case 3:
    case 4:
        p.addRoundedRect(TopButton(b - 3), 5, 5);
        return p;
    case 5:
        p.addRoundedRect(SideButton(1), 5, 5);
        return p;
    case 6:
        p.addRoundedRect(SideButton(2), 5, 5);
        return p;
    default:
        p.addRoundedRect(SideButton(0), 5, 5);
        return p;
    }
}

// The mouse with its parts; `lit` are the buttons drawn lit (bit b = button
// b). `led` is the colour of the lighting strips, invalid for lights off, when
// they show `idleStrip`.
void DrawMouse(QPainter& p, QPointF origin, double scale, unsigned lit, QColor led,
               QColor idleStrip = QColor(44, 52, 64)) {
    // save/restore keeps the translate and scale local. All coordinates below are mouse
    // coordinates, so line widths scale with the mouse too.
    p.save();
    p.translate(origin);
    p.scale(scale, scale);

    const QPainterPath body = MouseBody();

    // The halo is painted first so the body covers its centre. It sits near the middle of the
    // body's length and fades from alpha 170 through 70 at 55% to 0 at radius 150.
    if (led.isValid()) {
        QRadialGradient halo(QPointF(0, 110), 150);
        QColor a = led;
        a.setAlpha(170);
        QColor b = led;
        b.setAlpha(0);
        halo.setColorAt(0, a);
        halo.setColorAt(0.55, QColor(led.red(), led.green(), led.blue(), 70));
        halo.setColorAt(1, b);
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(QPointF(0, 110), 150, 150);
    }

    // Side buttons sit behind the body's flank.
    for (int which = 0; which < 3; ++which) {
        // which 0 is button 7 (fire), which 1 is button 5, which 2 is button 6.
        const int b = which == 0 ? 7 : 4 + which;
        // Bit b of `lit` gives button b its lit look. Example: 0x3 lights only the two main
        // buttons, 0xFF all eight.
        const bool on = (lit >> b) & 1u;
        QLinearGradient g(SideButton(which).topLeft(), SideButton(which).topRight());
        g.setColorAt(0, on ? kAccent : QColor(58, 70, 86));
        g.setColorAt(1, on ? kTeal : QColor(30, 37, 47));
        p.setBrush(g);
        p.setPen(QPen(on ? kAccent : QColor(72, 86, 104), 1));
        p.drawRoundedRect(SideButton(which), 5, 5);
        if (which == 0) { // the fire button carries a small red mark
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(220, 50, 60));
            p.drawEllipse(QPointF(-84, 80), 2, 2);
        }
    }

    // Shell.
    QLinearGradient shell(QPointF(-74, 0), QPointF(74, 0));
    shell.setColorAt(0, QColor(30, 37, 47));
    shell.setColorAt(0.5, QColor(40, 49, 62));
    shell.setColorAt(1, QColor(26, 32, 41));
    p.setBrush(shell);
    p.setPen(QPen(QColor(74, 88, 108), 1.6));
    p.drawPath(body);
    {
        // The sheen is drawn as the body inset by 1, so it stays inside the shell's outline
        // stroke.
        QRadialGradient sheen(QPointF(-30, 40), 120);
        sheen.setColorAt(0, QColor(255, 255, 255, 22));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(sheen);
        p.drawPath(Inset(body, 1));
    }

    // Lighting strips along both flanks and the logo.
    const QColor strip = led.isValid() ? led : idleStrip;
    // Each flank strip runs from (±66, 118) to (±8, 202). With a valid led, a wide translucent
    // stroke is drawn under the thin one as a glow; with lights off, only the thin stroke in
    // idleStrip is drawn.
    for (double side : {-1.0, 1.0}) {
        QPainterPath s;
        s.moveTo(side * 66, 118);
        s.cubicTo(side * 68, 170, side * 40, 198, side * 8, 202);
        if (led.isValid()) {
            QColor g = led;
            g.setAlpha(120);
            p.setPen(QPen(g, 9, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(s);
        }
        p.setPen(QPen(strip, 2.6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(s);
    }
    {
        // A diamond 20 units across, centred at (0, 186) on the rear of the shell, coloured like
        // the strips.
        QPolygonF logo;
        logo << QPointF(0, 176) << QPointF(10, 186) << QPointF(0, 196) << QPointF(-10, 186);
        if (led.isValid()) {
            QColor g = led;
            g.setAlpha(120);
            p.setPen(QPen(g, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolygon(logo);
        }
        p.setPen(QPen(strip, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(logo);
    }

    // Main buttons.
    for (int b = 0; b < 2; ++b) {
        const bool on = (lit >> b) & 1u;
        const QPainterPath part = PartPath(b);
        // The gradient runs over y 0 to 110 in mouse coordinates, the same span for both buttons
        // whatever their shape.
        QLinearGradient g(QPointF(0, 0), QPointF(0, 110));
        if (on) {
            g.setColorAt(0, QColor(60, 230, 250));
            g.setColorAt(1, kTeal);
        } else {
            g.setColorAt(0, QColor(50, 61, 76));
            g.setColorAt(1, QColor(33, 41, 52));
        }
        p.setBrush(g);
        p.setPen(QPen(on ? QColor(170, 245, 255) : QColor(78, 93, 113), 1));
        p.drawPath(part);
    }
    // Centre channel, wheel and the two buttons behind it.
    p.setPen(Qt::NoPen);
    // The dark channel is drawn before the wheel and top buttons, so they sit on it.
    p.setBrush(QColor(12, 15, 20));
    p.drawRoundedRect(QRectF(-8, 14, 16, 62), 7, 7);
    for (int b = 2; b < 5; ++b) {
        const bool on = (lit >> b) & 1u;
        const QRectF r = b == 2 ? WheelRect() : TopButton(b - 3);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, on ? QColor(90, 236, 252) : QColor(70, 84, 102));
        g.setColorAt(1, on ? kTeal : QColor(40, 49, 61));
        p.setBrush(g);
        p.setPen(QPen(on ? QColor(170, 245, 255) : QColor(92, 108, 130), 1));
        p.drawRoundedRect(r, 5, 5);
        if (b == 2) { // wheel ribs
            // Ribs every 5 units from y 27 to 62, inside the wheel's 22 to 66.
            p.setPen(QPen(on ? QColor(0, 70, 90) : QColor(28, 34, 43), 1));
            for (double y = 27; y < 66; y += 5)
                p.drawLine(QPointF(-3.5, y), QPointF(3.5, y));
        }
    }
    if (led.isValid()) { // the wheel is lit too
        QColor g = led;
        g.setAlpha(150);
        p.setPen(QPen(g, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(WheelRect().adjusted(-2, -2, 2, 2), 6, 6);
    }
    p.restore();
}

// ---- Window frame, shared by the three pages ---------------------------------

void DrawLogo(QPainter& p) {
    // Mouse glyph: a small cyan outline in a tilted square.
    p.save();
    // The glyph is drawn around (44, 32) in window coordinates, inside the 64-pixel header band.
    p.translate(44, 32);
    p.setPen(QPen(kAccent, 2));
    p.setBrush(QColor(0, 60, 78));
    QPolygonF diamond;
    diamond << QPointF(0, -16) << QPointF(16, 0) << QPointF(0, 16) << QPointF(-16, 0);
    p.drawPolygon(diamond);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(230, 250, 255), 1.6));
    p.drawRoundedRect(QRectF(-5, -8, 10, 16), 5, 5);
    p.drawLine(QPointF(0, -8), QPointF(0, -3));
    p.restore();

    QFont big = Sans(24, true);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    p.setFont(big);
    p.setPen(Qt::white);
    p.drawText(QPointF(70, 41), QStringLiteral("TQ"));
    // Text is placed by measured advances: "580" starts where "TQ" ends, and the caption starts 12
    // pixels after both, so the line follows the real widths of the loaded font.
    const double tq = QFontMetricsF(big).horizontalAdvance(QStringLiteral("TQ"));
    p.setPen(kAccent);
    p.drawText(QPointF(70 + tq, 41), QStringLiteral("580"));
    const double all = tq + QFontMetricsF(big).horizontalAdvance(QStringLiteral("580"));

    QFont small = Sans(10, true);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(small);
    p.setPen(kDimText);
    p.drawText(QPointF(70 + all + 12, 40), QStringLiteral("GAMING MOUSE"));
}

// All but the border is clipped to the window outline. The clip is dropped before the border, so
// its 2-pixel stroke, centred on the outline, is drawn whole. The cyan lines cover the same
// 28-unit cuts WindowOutline makes.
void DrawBackground(QPainter& p, int w, int h) {
    const QPainterPath outline = WindowOutline(w, h);
    p.setClipPath(outline);

    QLinearGradient back(0, 0, 0, h);
    back.setColorAt(0, kBackTop);
    back.setColorAt(1, kBackBottom);
    p.fillRect(QRect(0, 0, w, h), back);

    // Faint diagonal hatching in the lower right: texture without noise.
    p.save();
    // Lines at 45° every 10 pixels, starting 360 pixels from the right edge and each climbing 200
    // pixels; white at alpha 5 is barely visible.
    p.setPen(QPen(QColor(255, 255, 255, 5), 1));
    for (int x = w - 360; x < w + 200; x += 10)
        p.drawLine(QPointF(x, h), QPointF(x + 200, h - 200));
    p.restore();

    // Header band.
    QLinearGradient header(0, 0, 0, 64);
    header.setColorAt(0, kHeaderTop);
    header.setColorAt(1, kHeaderBottom);
    p.fillRect(QRect(0, 0, w, 64), header);
    // A 1-pixel rule at y 63, the last row of the 64-pixel header band.
    p.fillRect(QRect(0, 63, w, 1), kLine);
    // Tab row base line.
    p.fillRect(QRect(16, 111, w - 32, 1), kLine);
    // Accent flash under the logo.
    QLinearGradient flash(24, 0, 320, 0);
    flash.setColorAt(0, kAccent);
    flash.setColorAt(1, QColor(25, 211, 240, 0));
    // The gradient spans x 24 to 320, the rectangle's own extent, so the flash reaches full
    // transparency exactly at its right end.
    p.fillRect(QRect(24, 62, 296, 2), flash);
    // Footer base line.
    p.fillRect(QRect(16, 575, w - 32, 1), kLine);

    DrawLogo(p);

    p.setClipping(false);
    // Border: a steel edge with cyan on the chamfers.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(52, 64, 82), 2));
    p.drawPath(outline);
    p.setPen(QPen(kAccent, 2));
    p.drawLine(QPointF(0, 28), QPointF(28, 0));
    p.drawLine(QPointF(w - 28, h), QPointF(w, h - 28));
}

void DrawCard(QPainter& p, const Rect& card) {
    const QRectF r = ToQ(card).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kCardFill);
    g.setColorAt(1, kCardFillLow);
    p.setBrush(g);
    p.setPen(QPen(kCardBorder, 1));
    p.drawRoundedRect(r, 10, 10);
    p.setPen(QPen(kCardHighlight, 1));
    p.drawLine(QPointF(r.left() + 12, r.top() + 1), QPointF(r.right() - 12, r.top() + 1));
}

// ---- Spot art ------------------------------------------------------------------

// Inside every spot a margin of background stays identical in all pictures, so
// a piece copied from another picture meets the frame without a seam.
constexpr double kMargin = 3;

// Shrinks a spot by the margin on every side. Example: a 100 × 30 spot at (10, 20) with kMargin 3
// gives (13, 23, 94, 24).
QRectF Inner(const Rect& r, double margin = kMargin) {
    return ToQ(r).adjusted(margin, margin, -margin, -margin);
}

// A V pointing down, reaching `size` to each side of c and `size` tall overall.
void DrawChevronDown(QPainter& p, QPointF c, QColor colour, double size = 4) {
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF v;
    v << QPointF(c.x() - size, c.y() - size / 2) << QPointF(c.x(), c.y() + size / 2)
      << QPointF(c.x() + size, c.y() - size / 2);
    p.drawPolyline(v);
}

// A normal tab draws nothing, so the background shows through. Hover and held add a glow rising
// toward the bottom (alpha 22 or 46) and an underline 2 or 3 pixels thick, inset 10 pixels from
// each side.
void DrawTab(QPainter& p, const Rect& rect, State s) {
    const QRectF r = Inner(rect, 4);
    if (s == State::Normal) return;
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(25, 211, 240, 0));
    g.setColorAt(1, QColor(25, 211, 240, s == State::Down ? 46 : 22));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(r, 6, 6);
    const double thick = s == State::Down ? 3 : 2;
    const QRectF line(r.left() + 10, r.bottom() - thick, r.width() - 20, thick);
    p.setBrush(s == State::Down ? kAccent : QColor(25, 211, 240, 150));
    p.drawRoundedRect(line, 1.5, 1.5);
}

// A pill-shaped face: radius 16 on the spot inset by 8, with a 3-pixel glow for hover and held.
void DrawProfile(QPainter& p, const Rect& rect, State s) {
    const QRectF r = Inner(rect, 8);
    switch (s) {
    case State::Normal:
        FillGradient(p, r, 16, kControlFill, kControlFillLow, kControlBorder);
        break;
    case State::Over:
        Glow(p, r, 16, kAccentSoft, 3);
        FillGradient(p, r, 16, kOverFill, kOverFillLow, kAccent, 1.5);
        break;
    case State::Down:
        Glow(p, r, 16, kAccentSoft, 3);
        FillGradient(p, r, 16, kTeal, kTealDeep, kAccent, 1.5);
        break;
    }
}

// Close turns red on hover and a darker red when held; minimise uses grey and teal. The glyph is a
// 10 × 10 cross for close, and for minimise a 12-wide bar 4 pixels below the centre.
void DrawWindowGlyph(QPainter& p, const Rect& rect, State s, bool close) {
    const QRectF r = Inner(rect, 4);
    if (s != State::Normal) {
        p.setPen(Qt::NoPen);
        p.setBrush(close ? (s == State::Down ? QColor(150, 30, 38) : kDanger)
                         : (s == State::Down ? kTeal : QColor(44, 56, 72)));
        p.drawRoundedRect(r, 5, 5);
    }
    const QPointF c = r.center();
    p.setPen(QPen(s == State::Normal ? QColor(170, 182, 198) : Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    if (close) {
        p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
        p.drawLine(c + QPointF(-5, 5), c + QPointF(5, -5));
    } else {
        p.drawLine(c + QPointF(-6, 4), c + QPointF(6, 4));
    }
}

// Unlike hover, the held look has no glow. The chevron sits 14 pixels in from the right edge.
void DrawFunctionField(QPainter& p, const Rect& rect, State s) {
    const QRectF r = Inner(rect, 2);
    switch (s) {
    case State::Normal:
        FillGradient(p, r, 5, QColor(13, 17, 23), QColor(16, 21, 28), kControlBorder);
        break;
    case State::Over:
        Glow(p, r, 5, kAccentSoft, 1);
        FillGradient(p, r, 5, QColor(20, 30, 40), QColor(16, 24, 32), kAccent, 1.5);
        break;
    case State::Down:
        FillGradient(p, r, 5, kTeal, kTealDeep, kAccent, 1.5);
        break;
    }
    DrawChevronDown(p, QPointF(r.right() - 14, r.center().y()), s == State::Normal ? kDimText : Qt::white);
}

// Only the down picture shows the toggle on. The track is 34 × 16, centred in the spot. The knob's
// diameter is 12 (track height less 4) and it sits 2 pixels from one end. Example: a track from x
// 0 to 34 puts the knob centre at 26 when on and 8 when off.
void DrawToggle(QPainter& p, const Rect& rect, State s) {
    const QRectF outer = Inner(rect);
    const QRectF track(outer.center().x() - 17, outer.center().y() - 8, 34, 16);
    const bool on = s == State::Down;
    if (s == State::Over) Glow(p, track, track.height() / 2, kAccentSoft, 2);
    p.setPen(QPen(on || s == State::Over ? kAccent : QColor(66, 80, 98), 1.2));
    p.setBrush(on ? kTeal : QColor(22, 28, 37));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double d = track.height() - 4;
    const QPointF knob(on ? track.right() - 2 - d / 2 : track.left() + 2 + d / 2, track.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(on ? Qt::white : QColor(120, 134, 152));
    p.drawEllipse(knob, d / 2, d / 2);
}

void DrawLatch(QPainter& p, const Rect& rect, State s) {
    // A button that stays in: the face lights up and so does the small lamp at
    // its left end (the label is centred, clear of the lamp).
    const QRectF r = Inner(rect);
    Face(p, r, 6, s);
    // The lamp sits 11 pixels from the face's left edge. Held, it glows green with a halo of
    // radius 8 under the 3.5-radius lamp.
    const QPointF lamp(r.left() + 11, r.center().y());
    if (s == State::Down) {
        QRadialGradient halo(lamp, 8);
        halo.setColorAt(0, QColor(120, 255, 140, 160));
        halo.setColorAt(1, QColor(120, 255, 140, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(lamp, 8, 8);
    }
    p.setPen(QPen(s == State::Down ? QColor(200, 255, 210) : QColor(70, 84, 102), 1));
    p.setBrush(s == State::Down ? QColor(90, 240, 120) : QColor(26, 33, 43));
    p.drawEllipse(lamp, 3.5, 3.5);
}

// `step` indexes kStepColour, so it must be 0-3. Held, it shows a halo and a lighter filled lamp
// in that step's colour; otherwise an empty dark ring, with an accent glow when hovered.
void DrawActiveLed(QPainter& p, const Rect& rect, State s, int step) {
    const QPointF c = ToQ(rect).center();
    const QColor colour = kStepColour[static_cast<std::size_t>(step)];
    if (s == State::Down) {
        QRadialGradient halo(c, 12);
        halo.setColorAt(0, QColor(colour.red(), colour.green(), colour.blue(), 150));
        halo.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(c, 12, 12);
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(colour.lighter(125));
        p.drawEllipse(c, 6, 6);
        return;
    }
    if (s == State::Over) Glow(p, QRectF(c.x() - 7, c.y() - 7, 14, 14), 7, kAccentSoft, 3);
    p.setPen(QPen(s == State::Over ? kAccent : QColor(84, 100, 120), 1.4));
    p.setBrush(QColor(14, 18, 24));
    p.drawEllipse(c, 7, 7);
}

void DrawDpiCell(QPainter& p, const Rect& rect, State s, int step) {
    // The program fills (x + 1, y + 1, w - 2, h - 1) with the step's colour for
    // the cells of the bar, so the slot lies inside that and the 1-pixel frame
    // around it stays background.
    const QRectF slot = ToQ(rect).adjusted(3, 4, -3, -2);
    const QColor colour = kStepColour[static_cast<std::size_t>(step)];
    switch (s) {
    case State::Normal:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 38, 49));
        p.drawRoundedRect(slot, 2, 2);
        break;
    case State::Over:
        p.setPen(QPen(kAccent, 1.2));
        p.setBrush(QColor(colour.red(), colour.green(), colour.blue(), 90));
        p.drawRoundedRect(slot, 2, 2);
        break;
    case State::Down:
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(colour);
        p.drawRoundedRect(slot, 2, 2);
        break;
    }
}

// Small icons at the right end of an option: lighting modes 0-3 and the two
// wheel options (kWheelIconBase + 0, + 1).
constexpr int kWheelIconBase = 10;

// Icon values other than 0-3, 10 and 11 draw nothing. save/restore keeps the caller's pen and
// brush.
void DrawOptionIcon(QPainter& p, QPointF c, int icon, QColor colour) {
    p.save();
    p.setBrush(Qt::NoBrush);
    QPen pen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (icon) {
    case 0:
    case 1: { // blinking: a lamp with a broken ring, shorter dashes for fast
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(c, 3, 3);
        // Dash lengths are in pen widths (1.6): 4 on and 3 off for icon 0, 1.5 on and 2 off for
        // icon 1.
        pen.setDashPattern(icon == 0 ? QVector<qreal>{4, 3} : QVector<qreal>{1.5, 2});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 8, 8);
        break;
    }
    case 2: // steady
        p.setPen(pen);
        p.drawEllipse(c, 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(c, 5, 5);
        break;
    case 3: // off
        p.setPen(pen);
        p.drawEllipse(c, 8, 8);
        p.drawLine(c + QPointF(-5.5, 5.5), c + QPointF(5.5, -5.5));
        break;
    case kWheelIconBase:
    case kWheelIconBase + 1: { // a wheel with the page's direction
        p.setPen(pen);
        p.drawRoundedRect(QRectF(c.x() - 9, c.y() - 8, 7, 16), 3.5, 3.5);
        // k flips the arrow: icon 10 points toward +y (down), icon 11 up.
        const double k = icon == kWheelIconBase ? 1 : -1;
        p.drawLine(c + QPointF(6, -7 * k), c + QPointF(6, 7 * k));
        QPolygonF head;
        head << c + QPointF(2.5, 3 * k) << c + QPointF(6, 7.5 * k) << c + QPointF(9.5, 3 * k);
        p.drawPolyline(head);
        break;
    }
    default:
        break;
    }
    p.restore();
}

// A radio-style row. The dot near the left end is filled only when held, and the icon sits 17
// pixels in from the right end.
void DrawOption(QPainter& p, const Rect& rect, State s, int icon) {
    const QRectF r = Inner(rect, 4);
    Face(p, r, 7, s);
    const QPointF dot(r.left() + 18, r.center().y());
    p.setPen(QPen(s == State::Normal ? QColor(90, 106, 126) : kAccent, 1.5));
    p.setBrush(QColor(12, 16, 22));
    p.drawEllipse(dot, 6, 6);
    if (s == State::Down) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(dot, 3, 3);
    }
    DrawOptionIcon(p, QPointF(r.right() - 17, r.center().y()), icon,
                   s == State::Normal ? kDimText : QColor(230, 246, 250));
}

// Inset 2 across and 3 down, so neighbouring cells keep a gap between their faces.
void DrawScaleCell(QPainter& p, const Rect& rect, State s) {
    const QRectF r = ToQ(rect).adjusted(2, 3, -2, -3);
    switch (s) {
    case State::Normal:
        FillGradient(p, r, 4, kControlFill, kControlFillLow, kControlBorder);
        break;
    case State::Over:
        FillGradient(p, r, 4, kOverFill, kOverFillLow, kAccent, 1.4);
        break;
    case State::Down:
        FillGradient(p, r, 4, QColor(30, 190, 220), kTeal, kAccent, 1.4);
        break;
    }
}

void DrawFireBar(QPainter& p, const Rect& rect, State s) {
    // The program copies the filled bar from the down picture up to the fire
    // time's share of the width, so the fill spans the whole width.
    const QRectF track(rect.x + 2, rect.y + 7, rect.w - 4, rect.h - 14);
    switch (s) {
    case State::Normal:
    case State::Over: {
        p.setPen(Qt::NoPen);
        p.setBrush(s == State::Over ? QColor(36, 50, 64) : QColor(28, 36, 47));
        p.drawRect(track);
        p.setBrush(s == State::Over ? QColor(25, 211, 240, 120) : QColor(52, 64, 80));
        p.drawRect(QRectF(track.left(), track.top(), track.width(), 1));
        p.drawRect(QRectF(track.left(), track.bottom() - 1, track.width(), 1));
        break;
    }
    case State::Down: {
        QLinearGradient g(track.topLeft(), track.topRight());
        g.setColorAt(0, kTeal);
        g.setColorAt(1, kAccent);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRect(track);
        p.setBrush(QColor(255, 255, 255, 70));
        p.drawRect(QRectF(track.left(), track.top(), track.width(), 2));
        break;
    }
    }
    // Ticks every 50 ms.
    p.setPen(QPen(s == State::Down ? QColor(0, 60, 80, 160) : QColor(70, 84, 104), 1));
    // Five ticks split the bar's full rectangle into six parts; at 50 ms a part, the width spans
    // 300 ms. Example: a 120-wide bar at x 0 gets ticks at 20, 40, 60, 80 and 100.
    for (int t = 1; t < 6; ++t) {
        const double x = rect.x + rect.w * t / 6.0;
        p.drawLine(QPointF(x, track.top() + 3), QPointF(x, track.bottom() - 3));
    }
}

// k = -1 for up flips the V, putting its point 3 pixels above the centre for up and 3 below for
// down.
void DrawArrowButton(QPainter& p, const Rect& rect, State s, bool up) {
    const QRectF r = Inner(rect);
    Face(p, r, 6, s);
    const QPointF c = r.center();
    p.setPen(QPen(s == State::Normal ? QColor(190, 200, 214) : Qt::white, 2, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF v;
    const double k = up ? -1 : 1;
    v << QPointF(c.x() - 6, c.y() - 3 * k) << QPointF(c.x(), c.y() + 3 * k)
      << QPointF(c.x() + 6, c.y() - 3 * k);
    p.drawPolyline(v);
}

void DrawReadout(QPainter& p, const Rect& rect) {
    const QRectF r = Inner(rect, 2);
    p.setPen(QPen(kControlBorder, 1));
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(4, 6, 9));
    g.setColorAt(1, QColor(10, 14, 19));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.setPen(QPen(QColor(25, 211, 240, 60), 1));
    p.drawLine(QPointF(r.left() + 8, r.bottom() - 3), QPointF(r.right() - 8, r.bottom() - 3));
}

void DrawCounter(QPainter& p, const Rect& rect) {
    const QRectF r = Inner(rect, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(10, 13, 18));
    p.drawRoundedRect(r, 4, 4);
}

// Lighting colours reuse the DPI step palette. Off gives an invalid QColor, which DrawMouse treats
// as lights off.
QColor LightColour(Light light) {
    switch (light) {
    case Light::Pink:
        return kStepColour[1];
    case Light::Red:
        return kStepColour[2];
    case Light::Purple:
        return kStepColour[3];
    case Light::Blue:
        return kStepColour[0];
    case Light::Off:
        return {};
    }
    return {};
}

// The stage and mouse are clipped to a rounded rectangle inset by 3, and the border drawn after
// restore lies at 2.5, so the outer 2 pixels keep the page background in every preview picture.
// The mouse is drawn at scale 1.18 with no button lit, its front 16 pixels below the spot's top.
void DrawPreview(QPainter& p, const Rect& rect, Light light) {
    const QRectF r = ToQ(rect);
    p.save();
    // The lit stage stays clear of the spot's edge, which all five preview
    // pictures share.
    QPainterPath stagePath;
    stagePath.addRoundedRect(r.adjusted(3, 3, -3, -3), 10, 10);
    p.setClipPath(stagePath, Qt::IntersectClip);
    // A dark stage with a floor reflection.
    QRadialGradient stage(r.center() + QPointF(0, 40), r.width() * 0.7);
    stage.setColorAt(0, QColor(24, 30, 40));
    stage.setColorAt(1, QColor(11, 14, 19));
    p.setPen(Qt::NoPen);
    p.setBrush(stage);
    p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 10, 10);
    const double scale = 1.18;
    DrawMouse(p, QPointF(r.center().x(), r.top() + 16), scale, 0, LightColour(light));
    p.restore();
    p.setPen(QPen(kCardBorder, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), 10, 10);
}

// Empty rectangles are skipped. `light` matters only for Preview. spot.param carries the step for
// ActiveLed and DpiCell and the icon for Option.
void DrawSpot(QPainter& p, const Spot& spot, State s, Light light = Light::Pink) {
    const Rect& r = spot.rect;
    if (r.empty()) return;
    switch (spot.art) {
    case Art::None:
    case Art::Caption:
    case Art::Message:
    case Art::MousePart: // drawn with the whole mouse
        break;
    case Art::Button:
        Face(p, Inner(r), 6, s);
        break;
    case Art::AccentButton:
        Face(p, Inner(r), 6, s, true);
        break;
    case Art::Tab:
        DrawTab(p, r, s);
        break;
    case Art::Profile:
        DrawProfile(p, r, s);
        break;
    case Art::Language:
        Face(p, Inner(r, 4), 6, s);
        break;
    case Art::Minimise:
        DrawWindowGlyph(p, r, s, false);
        break;
    case Art::Close:
        DrawWindowGlyph(p, r, s, true);
        break;
    case Art::FunctionField:
        DrawFunctionField(p, r, s);
        break;
    case Art::Toggle:
        DrawToggle(p, r, s);
        break;
    case Art::Latch:
        DrawLatch(p, r, s);
        break;
    case Art::ActiveLed:
        DrawActiveLed(p, r, s, spot.param);
        break;
    case Art::DpiCell:
        DrawDpiCell(p, r, s, spot.param);
        break;
    case Art::Option:
        DrawOption(p, r, s, spot.param);
        break;
    case Art::ScaleCell:
        DrawScaleCell(p, r, s);
        break;
    case Art::FireBar:
        DrawFireBar(p, r, s);
        break;
    case Art::ArrowUp:
        DrawArrowButton(p, r, s, true);
        break;
    case Art::ArrowDown:
        DrawArrowButton(p, r, s, false);
        break;
    case Art::Readout:
        DrawReadout(p, r);
        break;
    case Art::Counter:
        DrawCounter(p, r);
        break;
    case Art::Preview:
        DrawPreview(p, r, light);
        break;
    }
}

// Inclusive range from first to last, cut off at the table's end. Example: 0 to 19 paints the
// first twenty spots, the ones every page draws.
void DrawSpots(QPainter& p, const std::vector<Spot>& table, int first, int last, State s,
               Light light = Light::Pink) {
    for (int i = first; i <= last && i < static_cast<int>(table.size()); ++i)
        DrawSpot(p, table[static_cast<std::size_t>(i)], s, light);
}

// ---- Main page extras ------------------------------------------------------------

void DrawFieldBadges(QPainter& p, const std::vector<Spot>& main) {
    // A numbered badge beside each function field and a leader line to the
    // button on the drawn mouse.
    const QPointF anchors[8] = {{360, 190}, {440, 190}, {400, 172}, {400, 268},
                                {400, 300}, {313, 256}, {313, 296}, {313, 216}};
    // main[25] to main[32] serve as the eight function fields, in button order. A field left of x
    // 400 gets its badge 16 pixels to its right, a field on the right gets it 16 pixels to its
    // left. The leader leaves the badge's rim, turns at an elbow 18 pixels from the badge centre,
    // then runs straight to the button's anchor on the drawn mouse.
    p.save();
    for (int b = 0; b < 8; ++b) {
        const Rect& f = main[static_cast<std::size_t>(25 + b)].rect;
        const bool left = f.x < 400;
        const double cy = f.y + f.h / 2.0;
        const QPointF badge(left ? f.right() + 16 : f.x - 16, cy);
        const QPointF elbow(left ? badge.x() + 18 : badge.x() - 18, cy);
        p.setPen(QPen(QColor(25, 211, 240, 110), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPolygonF leader;
        leader << QPointF(left ? badge.x() + 10 : badge.x() - 10, cy) << elbow << anchors[b];
        p.drawPolyline(leader);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(25, 211, 240, 180));
        p.drawEllipse(anchors[b], 2.2, 2.2);
        p.setPen(QPen(kAccent, 1.2));
        p.setBrush(QColor(10, 36, 46));
        p.drawEllipse(badge, 10, 10);
        Text(p, QRectF(badge.x() - 10, badge.y() - 10, 20, 20), QString::number(b + 1), Sans(11, true),
             Qt::white);
    }
    p.restore();
}

void DrawDpiHeaders(QPainter& p, const std::vector<Spot>& main) {
    const char* const dpi[12] = {"200",  "400",  "600",  "800",  "1000", "1200",
                                 "1600", "2000", "2400", "3200", "4000", "4800"};
    // main[66] to main[77] serve as the twelve DPI columns. Each label is centred in a band 12
    // pixels wider than its cell and 14 tall, ending 14 pixels above the cell.
    for (int c = 0; c < 12; ++c) {
        const Rect& cell = main[static_cast<std::size_t>(66 + c)].rect;
        Text(p, QRectF(cell.x - 6, cell.y - 28, cell.w + 12, 14), QString::fromLatin1(dpi[c]), Sans(8),
             kDimText);
    }
    // Step colour marks beside the step names.
    for (int s = 0; s < 4; ++s) {
        // main[50] to main[53] serve as the four step names. Each mark is a 3 × 14 bar ending 1
        // pixel left of its name, in that step's colour.
        const Rect& name = main[static_cast<std::size_t>(50 + s)].rect;
        p.setPen(Qt::NoPen);
        p.setBrush(kStepColour[static_cast<std::size_t>(s)]);
        p.drawRoundedRect(QRectF(name.x - 4, name.y + 9, 3, 14), 1.5, 1.5);
    }
}

void DrawWells(QPainter& p, const std::vector<ControlDef>& controls) {
    // The child controls paint white on black; the picture gives each a black
    // well with a steel rim a few pixels larger.
    for (const ControlDef& c : controls) {
        // 3 pixels larger on every side, then inset by half a pixel so the 1-pixel rim lands on
        // whole pixels.
        const QRectF r = ToQ(c.rect).adjusted(-3, -3, 3, 3);
        p.setPen(QPen(kControlBorder, 1));
        p.setBrush(kWell);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

void DrawColorLegend(QPainter& p) {
    const char* const dpi[4] = {"1", "2", "3", "4"};
    for (int s = 0; s < 4; ++s) {
        // Four chips, 28 × 20, 40 pixels apart from x 520 at y 508, numbered 1 to 4 in step colour
        // order.
        const QRectF chip(520 + 40 * s, 508, 28, 20);
        p.setPen(QPen(QColor(255, 255, 255, 60), 1));
        p.setBrush(kStepColour[static_cast<std::size_t>(s)]);
        p.drawRoundedRect(chip, 4, 4);
        Text(p, chip, QString::fromLatin1(dpi[s]), Sans(10, true), Qt::white);
    }
}

// Frame and cards are the same on all pages. The outline clip is set again because DrawBackground
// ends with clipping off, so the cards and content stay inside the window shape.
QImage DrawPage(const std::vector<Card>& cards, const std::function<void(QPainter&)>& content) {
    QImage img = NewPicture(kWindowWidth, kWindowHeight, kOutside);
    QPainter p(&img);
    Begin(p);
    DrawBackground(p, kWindowWidth, kWindowHeight);
    p.setClipPath(WindowOutline(kWindowWidth, kWindowHeight));
    for (const Card& c : cards)
        DrawCard(p, c.rect);
    content(p);
    return img;
}

// ---- Popups --------------------------------------------------------------------------

void DrawMenuRow(QPainter& p, int row, State s, bool heading) {
    // Row `row` starts at y row × kMenuItemHeight. Its face is inset 4 on three sides and 3 at the
    // bottom, below the row's 1-pixel top line.
    const QRectF r(0, row * kMenuItemHeight, kMenuItemWidth, kMenuItemHeight);
    // Row top line: the separator, and at the bottom of a shown popup its
    // last line (the top line of the first row not shown).
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), QColor(44, 56, 72));
    const QRectF face = r.adjusted(4, 4, -4, -3);
    if (s == State::Over) {
        QLinearGradient g(face.topLeft(), face.topRight());
        g.setColorAt(0, QColor(25, 211, 240, 70));
        g.setColorAt(1, QColor(25, 211, 240, 12));
        p.setPen(QPen(QColor(25, 211, 240, 160), 1));
        p.setBrush(g);
        p.drawRoundedRect(face, 4, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRoundedRect(QRectF(face.left() + 3, face.top() + 5, 3, face.height() - 10), 1.5, 1.5);
    } else if (s == State::Down) {
        QLinearGradient g(face.topLeft(), face.topRight());
        g.setColorAt(0, QColor(0, 0, 255));
        g.setColorAt(1, QColor(0, 200, 230));
        p.setPen(QPen(kAccent, 1));
        p.setBrush(g);
        p.drawRoundedRect(face, 4, 4);
    }
    // Heading rows get a right-pointing chevron 16 pixels from the right edge, white unless the
    // row is in its normal look.
    if (heading) {
        const QPointF c(r.right() - 16, r.center().y());
        p.setPen(
            QPen(s == State::Normal ? kDimText : Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPolygonF v;
        v << QPointF(c.x() - 2, c.y() - 4) << QPointF(c.x() + 2, c.y()) << QPointF(c.x() - 2, c.y() + 4);
        p.drawPolyline(v);
    }
}

} // namespace

// Registers five font files with Qt from fixed paths. An empty string means all loaded; otherwise
// it returns the message for the first file that is missing or fails, and the files after it are
// not tried.
QString LoadArtFonts() {
    const char* const files[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
        "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
    };
    for (const char* file : files) {
        const QString path = QString::fromLatin1(file);
        if (!QFile::exists(path))
            return QStringLiteral("font file %1 is missing (install fonts-dejavu-core and fonts-wqy-zenhei)")
                .arg(path);
        if (QFontDatabase::addApplicationFont(path) < 0)
            return QStringLiteral("cannot load font %1").arg(path);
    }
    return {};
}

// Mask of the main window: black (kept) inside the chamfered outline, white (cut) outside.
QImage DrawMainMask() {
    return MaskFromPath(kWindowWidth, kWindowHeight, WindowOutline(kWindowWidth, kWindowHeight));
}

// Paint order: the shared spots 0-19, then the mouse, its badges and leaders, then spots 20-114
// and the DPI headers on top of all.
QImage DrawMainPage(State state) {
    const Layout& l = SkinLayoutTable();
    return DrawPage(l.mainCards, [&](QPainter& p) {
        DrawSpots(p, l.main, 0, 19, state);
        // The over picture lights every button of the mouse; the window copies
        // one button's rectangle from it while that button's field is hovered.
        const unsigned lit = state == State::Over ? 0xFFu : 0u;
        const MouseGeometry g = MainPageMouse();
        // QColor() leaves the lights off, and the strips are drawn in a dark teal instead of
        // DrawMouse's default grey.
        DrawMouse(p, QPointF(g.cx, g.top), g.scale, lit, QColor(), QColor(0, 96, 120));
        DrawFieldBadges(p, l.main);
        DrawSpots(p, l.main, 20, 114, state);
        DrawDpiHeaders(p, l.main);
    });
}

// The wells go under the advanced page's spots, which are painted after them.
QImage DrawAdvancedPage(State state) {
    const Layout& l = SkinLayoutTable();
    return DrawPage(l.advancedCards, [&](QPainter& p) {
        DrawSpots(p, l.main, 0, 19, state);
        DrawWells(p, l.controls);
        DrawSpots(p, l.advanced, 0, 51, state);
    });
}

// `light` reaches only the colour page's spots, where it picks what the preview shows; the shared
// spots use the default.
QImage DrawColorPage(State state, Light light) {
    const Layout& l = SkinLayoutTable();
    return DrawPage(l.colorCards, [&](QPainter& p) {
        DrawSpots(p, l.main, 0, 19, state);
        DrawSpots(p, l.color, 0, 12, state, light);
        DrawColorLegend(p);
    });
}

// All zero, black throughout: under the masks' black-is-kept rule, the whole popup rectangle is
// kept. Its size matches DrawMenu: rows × kMenuItemHeight plus one pixel for the closing line.
QImage DrawMenuMask(int rows) {
    QImage mask(kMenuItemWidth, rows * kMenuItemHeight + 1, QImage::Format_Grayscale8);
    mask.fill(0);
    return mask;
}

// The height has one extra pixel for the closing line under the last row. With headingRows, rows
// 6-9 get the heading chevron. The gradient immediately covers NewPicture's fill colour.
QImage DrawMenu(State state, int rows, bool headingRows) {
    const int h = rows * kMenuItemHeight + 1;
    QImage img = NewPicture(kMenuItemWidth, h, QColor(17, 22, 30));
    QPainter p(&img);
    Begin(p);
    QLinearGradient back(0, 0, kMenuItemWidth, 0);
    back.setColorAt(0, QColor(20, 26, 35));
    back.setColorAt(1, QColor(14, 18, 25));
    p.fillRect(QRect(0, 0, kMenuItemWidth, h), back);
    for (int r = 0; r < rows; ++r)
        DrawMenuRow(p, r, state, headingRows && r >= 6 && r <= 9);
    // Closing line of a popup showing all its rows.
    p.fillRect(QRect(0, h - 1, kMenuItemWidth, 1), QColor(44, 56, 72));
    // Side rails.
    p.fillRect(QRect(0, 0, 1, h), QColor(44, 56, 72));
    p.fillRect(QRect(kMenuItemWidth - 1, 0, 1, h), QColor(44, 56, 72));
    return img;
}

// Same rounded rectangle with 16-pixel corners that DrawWarning clips to.
QImage DrawWarningMask() {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, kWarningWidth, kWarningHeight), 16, 16);
    return MaskFromPath(kWarningWidth, kWarningHeight, path);
}

// A 3-pixel strip in the warning colour across the top, a sign centred at y 38, and the two
// buttons l.warning[0] and [1] lit for State::Over. Down draws them in their normal look.
QImage DrawWarning(State state) {
    const Layout& l = SkinLayoutTable();
    QImage img = NewPicture(kWarningWidth, kWarningHeight, kOutside);
    QPainter p(&img);
    Begin(p);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, kWarningWidth, kWarningHeight), 16, 16);
    p.setClipPath(outline);
    QLinearGradient back(0, 0, 0, kWarningHeight);
    back.setColorAt(0, QColor(30, 26, 22));
    back.setColorAt(0.35, kBackTop);
    back.setColorAt(1, kBackBottom);
    p.fillRect(QRect(0, 0, kWarningWidth, kWarningHeight), back);
    p.fillRect(QRect(0, 0, kWarningWidth, 3), kWarn);

    // Warning sign.
    const QPointF c(kWarningWidth / 2.0, 38);
    QPolygonF tri;
    // The triangle is 38 wide, reaching 17 above and 15 below c; the bar and dot inside it form
    // the exclamation mark.
    tri << QPointF(c.x(), c.y() - 17) << QPointF(c.x() + 19, c.y() + 15) << QPointF(c.x() - 19, c.y() + 15);
    p.setPen(QPen(kWarn, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(60, 40, 8));
    p.drawPolygon(tri);
    p.setPen(QPen(kWarn, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x(), c.y() - 6), QPointF(c.x(), c.y() + 4));
    p.drawPoint(QPointF(c.x(), c.y() + 10));

    for (int i = 0; i < 2; ++i) {
        const Rect& r = l.warning[static_cast<std::size_t>(i)].rect;
        const QRectF f = Inner(r);
        if (state == State::Over) {
            Glow(p, f, 6, QColor(255, 176, 32, 80), 2);
            FillGradient(p, f, 6, QColor(52, 46, 36), QColor(40, 34, 26), kWarn, 1.5);
        } else {
            FillGradient(p, f, 6, kControlFill, kControlFillLow, kControlBorder);
        }
    }
    p.setClipping(false);
    p.setPen(QPen(QColor(120, 90, 30), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    return img;
}

// Drawn in a 256-unit space scaled to `size`, on a transparent picture. Below 32 pixels the
// outline pen is 14 units instead of 8. Example: size 16 gives a scale of 0.0625, so the pen is
// under one pixel. Below 48 pixels all buttons are lit with the lights off; from 48 up only the
// main buttons are lit, with accent-coloured lights.
QImage DrawAppIcon(int size) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    Begin(p);
    const double k = size / 256.0;
    p.scale(k, k);
    // Chamfered tile, like the window.
    QPainterPath tile;
    tile.moveTo(56, 8);
    tile.lineTo(220, 8);
    tile.quadTo(248, 8, 248, 36);
    tile.lineTo(248, 200);
    tile.lineTo(200, 248);
    tile.lineTo(36, 248);
    tile.quadTo(8, 248, 8, 220);
    tile.lineTo(8, 56);
    tile.closeSubpath();
    QLinearGradient g(0, 0, 0, 256);
    g.setColorAt(0, QColor(30, 38, 50));
    g.setColorAt(1, QColor(10, 13, 18));
    p.setBrush(g);
    p.setPen(QPen(kAccent, size >= 32 ? 8 : 14));
    p.drawPath(tile);
    // The mouse, lit in the accent colour.
    DrawMouse(p, QPointF(128, 24), 0.98, size >= 48 ? 0x3u : 0xFFu, size >= 48 ? kAccent : QColor());
    return img;
}

} // namespace tq580::skingen
