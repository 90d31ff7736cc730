/*
 * Draws the mouse in its own coordinates, from paths rebuilt on each call. DrawMouse translates
 * and scales the painter and, when the LED colour is valid, first lays a radial halo. It then
 * draws the side buttons, shell, sheen, lighting strips, logo, main buttons, and finally the
 * centre channel with the wheel and top buttons; this order decides which parts overlap. Bit b of
 * `lit` chooses the lit look of button b. PartPath gives the outline of any button number;
 * DrawMouse uses it for the two main buttons and draws the rest from the same rectangles.
 */
#include "tools/skingen/art_mouse.h"

#include "tools/skingen/art_paint.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>

namespace tq580::skingen::art {
namespace {

// Symmetric about x = 0: the front at y = 4, the back at y = 210, widest at x = ±74 near y = 140.
QPainterPath MouseBody() {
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

// The stroke is 2 x by wide and centred on the outline, so subtracting it pulls every edge in by
// `by`. Inset(body, 3) therefore leaves a 3-pixel margin inside the shell.
QPainterPath Inset(const QPainterPath& path, double by) {
    QPainterPathStroker st;
    st.setWidth(2 * by);
    return path.subtracted(st.createStroke(path));
}

QPainterPath MainButton(bool left) {
    // s mirrors the shape, so the left button has negative x.
    const double s = left ? -1 : 1;
    QPainterPath a;
    a.moveTo(s * 10, -4);
    a.lineTo(s * 80, -4);
    a.lineTo(s * 80, 104);
    a.cubicTo(s * 60, 110, s * 30, 104, s * 10, 96);
    a.closeSubpath();
    // The rough quadrilateral, from x = ±10 to ±80, is cut to the body inset by 3. The button then
    // follows the shell's curve with a seam, and the 20-pixel gap at the middle leaves room for
    // the centre channel.
    return Inset(MouseBody(), 3).intersected(a);
}

QRectF WheelRect() {
    return {-5, 22, 10, 44};
}
QRectF TopButton(int which) {
    // Any value other than 0 gives the rear button at y = 155.
    return {-12, which == 0 ? 123.0 : 155.0, 24, 18};
}
QRectF SideButton(int which) { // 0 fire (front), 1 front side, 2 rear side
    // Buttons are stacked 40 pixels apart at y = 68, 108 and 148, spanning x = -88 to -74 on the
    // left flank.
    return {-88, 68.0 + 40 * which, 14, 24};
}

// Which drawn part is button b (0-7).
QPainterPath PartPath(int b) {
    QPainterPath p;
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
    // Every number other than 0-6, including 7, gives the fire button.
    default:
        p.addRoundedRect(SideButton(0), 5, 5);
        return p;
    }
}

} // namespace

void DrawMouse(QPainter& p, QPointF origin, double scale, unsigned lit, QColor led, QColor idleStrip) {
    p.save();
    p.translate(origin);
    p.scale(scale, scale);

    const QPainterPath body = MouseBody();

    // The halo is drawn only when a valid LED colour is given. Its alpha falls from 170 at the
    // centre to 70 at 55% of the 150-pixel radius, and to 0 at the edge.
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
        // Maps the side slots to button numbers 0 -> 7, 1 -> 5, 2 -> 6, matching PartPath.
        const int b = which == 0 ? 7 : 4 + which;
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
    // The shell is drawn after the side buttons, so it covers any part of them that overlaps the
    // body.
    p.drawPath(body);
    {
        QRadialGradient sheen(QPointF(-30, 40), 120);
        sheen.setColorAt(0, QColor(255, 255, 255, 22));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(sheen);
        p.drawPath(Inset(body, 1));
    }

    // Lighting strips along both flanks and the logo.
    const QColor strip = led.isValid() ? led : idleStrip;
    for (double side : {-1.0, 1.0}) {
        QPainterPath s;
        s.moveTo(side * 66, 118);
        s.cubicTo(side * 68, 170, side * 40, 198, side * 8, 202);
        // A wide, translucent stroke under the thin strip gives it a glow.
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
        // The gradient spans y = 0 to 110, the height of the main buttons.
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
    p.setBrush(QColor(12, 15, 20));
    // The dark channel (y = 14-76) surrounds the wheel (y = 22-66) with a 3-pixel margin on each
    // side.
    p.drawRoundedRect(QRectF(-8, 14, 16, 62), 7, 7);
    for (int b = 2; b < 5; ++b) {
        const bool on = (lit >> b) & 1u;
        // b = 2 is the wheel; 3 and 4 are the top buttons 0 and 1.
        const QRectF r = b == 2 ? WheelRect() : TopButton(b - 3);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, on ? QColor(90, 236, 252) : QColor(70, 84, 102));
        g.setColorAt(1, on ? kTeal : QColor(40, 49, 61));
        p.setBrush(g);
        p.setPen(QPen(on ? QColor(170, 245, 255) : QColor(92, 108, 130), 1));
        p.drawRoundedRect(r, 5, 5);
        if (b == 2) { // wheel ribs
            p.setPen(QPen(on ? QColor(0, 70, 90) : QColor(28, 34, 43), 1));
            // Ribs are spaced 5 pixels apart at y = 27 to 62, eight in all, inside the wheel's
            // span.
            for (double y = 27; y < 66; y += 5)
                p.drawLine(QPointF(-3.5, y), QPointF(3.5, y));
        }
    }
    if (led.isValid()) { // the wheel is lit too
        QColor g = led;
        g.setAlpha(150);
        p.setPen(QPen(g, 2));
        p.setBrush(Qt::NoBrush);
        // The ring sits 2 pixels outside the wheel.
        p.drawRoundedRect(WheelRect().adjusted(-2, -2, 2, 2), 6, 6);
    }
    // Restores the translation and scale set at the start.
    p.restore();
}

} // namespace tq580::skingen::art
