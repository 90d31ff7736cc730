/*
 * Paints the background art of each hot spot in one of its three looks: Normal, Over or Down.
 * DrawSpots walks an inclusive slice of a spot table, and DrawSpot dispatches on each spot's Art
 * kind to a helper. It passes on the spot's param where the kind needs one: a DPI step index for
 * LEDs and cells, or an icon number for options. Most helpers draw inside Inner(rect, margin), so
 * the background margin stays the same in every picture. Captions, messages, mouse parts and empty
 * rectangles draw nothing here. Helpers leave pen and brush as they set them, except
 * DrawOptionIcon and DrawPreview, which save and restore the painter.
 */
#include "tools/skingen/art_spots.h"

#include "tools/skingen/art_mouse.h"
#include "tools/skingen/art_paint.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>

namespace tq580::skingen::art {

// Shrinks the spot's rectangle by `margin` on every side, so each dimension loses 2 * margin. A 48
// x 32 spot with the default margin of 3 becomes 42 x 26.
QRectF Inner(const Rect& r, double margin) {
    return ToQ(r).adjusted(margin, margin, -margin, -margin);
}

namespace {

// The arms reach `size` px to each side of c, with c's x at the point. The ends sit size/2 above c
// and the point size/2 below it, so the chevron points down.
void DrawChevronDown(QPainter& p, QPointF c, QColor colour, double size = 4) {
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF v;
    v << QPointF(c.x() - size, c.y() - size / 2) << QPointF(c.x(), c.y() + size / 2)
      << QPointF(c.x() + size, c.y() - size / 2);
    p.drawPolyline(v);
}

// In Normal nothing is drawn, so the tab shows the page background. Over and Down draw a vertical
// gradient from clear to cyan (alpha 22 or 46) and an underline inset 10 px from each end, 2 px
// thick for Over and 3 px for Down.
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

// The margin of 8 and the radius of 16 make a 48 x 48 profile spot a 32 x 32 face with a radius of
// half its side, so the face is a circle.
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

// Only the Over and Down looks get a filled backdrop: red shades for close, grey or teal for
// minimise. The glyph is a 10 x 10 cross for close, or a 12-px bar 4 px below centre for minimise.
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

// The margin of only 2 keeps the field's face close to its full 208 x 32 spot. The chevron sits 14
// px in from the face's right edge.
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

// The track is a fixed 34 x 16, centred in the spot whatever the spot's size; the switched-on look
// is the Down state. The knob's diameter is d = 16 - 4 = 12, so its centre sits 2 + 6 = 8 px in
// from whichever end it rests at.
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
    // The lamp's centre is 11 px in from the face's left edge. Only the Down look adds the green
    // halo of radius 8 around it.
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

// `step` indexes kStepColour, which has four entries, so it must be 0 to 3; the layout passes the
// DPI row. Down draws a 12-px halo and a lit 6-px dot in the step's colour, then returns. The
// other looks draw a dark 7-px ring, cyan when hovered.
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

// Saves and restores the painter, so the dash pattern and brushes set here do not reach the
// caller. Icons 0 and 1 are blinking, 2 steady, 3 off, and kWheelIconBase + 0 and + 1 are the
// wheel icons; any other number draws nothing.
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
        // k flips the arrow vertically. For kWheelIconBase the shaft runs from 7 px above c to 7
        // px below and the head is at +7.5, so it points down; for + 1 it points up.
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

// The radio dot sits 18 px from the face's left edge and gets a white centre only in Down. The
// icon is centred 17 px from the right edge and is dim in Normal.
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

void DrawScaleCell(QPainter& p, const Rect& rect, State s) {
    // The cell is inset 2 px left and right and 3 px top and bottom, so a 24 x 32 cell becomes 20
    // x 26.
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
    // Ticks are placed on the full spot width, not the track. For x = 512 and w = 240, t = 1..5
    // gives x = 552, 592, 632, 672 and 712.
    for (int t = 1; t < 6; ++t) {
        const double x = rect.x + rect.w * t / 6.0;
        p.drawLine(QPointF(x, track.top() + 3), QPointF(x, track.bottom() - 3));
    }
}

void DrawArrowButton(QPainter& p, const Rect& rect, State s, bool up) {
    const QRectF r = Inner(rect);
    Face(p, r, 6, s);
    const QPointF c = r.center();
    p.setPen(QPen(s == State::Normal ? QColor(190, 200, 214) : Qt::white, 2, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF v;
    // With k = -1 for up, the two arm ends sit 3 px below c and the point 3 px above it.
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
    // The half-pixel inset puts the 1-px border on pixel centres so it stays sharp. The faint cyan
    // line runs 3 px above the bottom, 8 px in from each side.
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

// Maps each lighting colour to one of the DPI step colours. Off, and any value outside the enum,
// gives a default-constructed QColor.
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

void DrawPreview(QPainter& p, const Rect& rect, Light light) {
    const QRectF r = ToQ(rect);
    // The save and restore scope the clip, so the border drawn after the restore is not clipped to
    // the stage.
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
    // The mouse is drawn 1.18 times its size, centred horizontally, with its reference point 16 px
    // below the spot's top.
    DrawMouse(p, QPointF(r.center().x(), r.top() + 16), scale, 0, LightColour(light));
    p.restore();
    p.setPen(QPen(kCardBorder, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), 10, 10);
}

void DrawSpot(QPainter& p, const Spot& spot, State s, Light light) {
    const Rect& r = spot.rect;
    // An empty rectangle draws nothing, whatever its Art kind.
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

} // namespace

// The range first..last includes both ends. A last beyond the table stops at its final spot, and
// first > last draws nothing.
void DrawSpots(QPainter& p, const std::vector<Spot>& table, int first, int last, State s, Light light) {
    for (int i = first; i <= last && i < static_cast<int>(table.size()); ++i)
        DrawSpot(p, table[static_cast<std::size_t>(i)], s, light);
}

} // namespace tq580::skingen::art
