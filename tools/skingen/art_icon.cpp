// The application icon: the mouse on a rounded tile.
#include "tools/skingen/art.h"

#include "tools/skingen/art_mouse.h"
#include "tools/skingen/art_paint.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace tq580::skingen {

using namespace art;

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
