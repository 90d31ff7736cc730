// The three pages of the main window (main, advanced, colour) and the
// window's mask.
#include "tools/skingen/art.h"

#include "tools/skingen/art_frame.h"
#include "tools/skingen/art_mouse.h"
#include "tools/skingen/art_paint.h"
#include "tools/skingen/art_spots.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tq580::skingen {
namespace {

using namespace art;

void DrawFieldBadges(QPainter& p, const std::vector<Spot>& main) {
    // A numbered badge beside each function field and a leader line to the
    // button on the drawn mouse.
    const QPointF anchors[8] = {{360, 190}, {440, 190}, {400, 172}, {400, 268},
                                {400, 300}, {313, 256}, {313, 296}, {313, 216}};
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
    for (int c = 0; c < 12; ++c) {
        const Rect& cell = main[static_cast<std::size_t>(66 + c)].rect;
        Text(p, QRectF(cell.x - 6, cell.y - 28, cell.w + 12, 14), QString::fromLatin1(dpi[c]), Sans(8),
             kDimText);
    }
    // Step colour marks beside the step names.
    for (int s = 0; s < 4; ++s) {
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
        const QRectF r = ToQ(c.rect).adjusted(-3, -3, 3, 3);
        p.setPen(QPen(kControlBorder, 1));
        p.setBrush(kWell);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
}

void DrawColorLegend(QPainter& p) {
    const char* const dpi[4] = {"1", "2", "3", "4"};
    for (int s = 0; s < 4; ++s) {
        const QRectF chip(520 + 40 * s, 508, 28, 20);
        p.setPen(QPen(QColor(255, 255, 255, 60), 1));
        p.setBrush(kStepColour[static_cast<std::size_t>(s)]);
        p.drawRoundedRect(chip, 4, 4);
        Text(p, chip, QString::fromLatin1(dpi[s]), Sans(10, true), Qt::white);
    }
}

} // namespace

using namespace art;

QImage DrawMainMask() {
    return MaskFromPath(kWindowWidth, kWindowHeight, WindowOutline(kWindowWidth, kWindowHeight));
}

QImage DrawMainPage(State state) {
    const Layout& l = SkinLayoutTable();
    return DrawPage(l.mainCards, [&](QPainter& p) {
        DrawSpots(p, l.main, 0, 19, state);
        // The over picture lights every button of the mouse; the window copies
        // one button's rectangle from it while that button's field is hovered.
        const unsigned lit = state == State::Over ? 0xFFu : 0u;
        const MouseGeometry g = MainPageMouse();
        DrawMouse(p, QPointF(g.cx, g.top), g.scale, lit, QColor(), QColor(0, 96, 120));
        DrawFieldBadges(p, l.main);
        DrawSpots(p, l.main, 20, 114, state);
        DrawDpiHeaders(p, l.main);
    });
}

QImage DrawAdvancedPage(State state) {
    const Layout& l = SkinLayoutTable();
    return DrawPage(l.advancedCards, [&](QPainter& p) {
        DrawSpots(p, l.main, 0, 19, state);
        DrawWells(p, l.controls);
        DrawSpots(p, l.advanced, 0, 51, state);
    });
}

QImage DrawColorPage(State state, Light light) {
    const Layout& l = SkinLayoutTable();
    return DrawPage(l.colorCards, [&](QPainter& p) {
        DrawSpots(p, l.main, 0, 19, state);
        DrawSpots(p, l.color, 0, 12, state, light);
        DrawColorLegend(p);
    });
}

} // namespace tq580::skingen
