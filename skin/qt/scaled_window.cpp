/*
 * Maps a skinned window between skin pixels and window pixels at a WindowScale. Rectangles,
 * outlines and fonts go out to window size, while repaint areas and pointer positions come back to
 * skin pixels. PresentScaled stretches a frame rendered at skin size onto the window. The
 * rectangle, region, area and font functions return their input unchanged when the scale is whole.
 */
#include "skin/qt/scaled_window.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tq580 {

QRect ScaleQRect(WindowScale scale, const QRect& skin) {
    if (scale.whole()) return skin;
    const ScaledRect r = ScaleRect(scale, skin.x(), skin.y(), skin.width(), skin.height());
    return {r.x, r.y, r.width, r.height};
}

QRegion ScaleRegion(WindowScale scale, const QRegion& skin) {
    if (scale.whole()) return skin;
    QRegion out;
    QList<QRect> rects;
    // Scaled rectangles are gathered first and set in one call; those that scale to nothing are
    // dropped.
    rects.reserve(skin.rectCount());
    for (const QRect& r : skin) {
        const QRect scaled = ScaleQRect(scale, r);
        if (!scaled.isEmpty()) rects.push_back(scaled);
    }
    out.setRects(rects.constData(), static_cast<int>(rects.size()));
    return out;
}

QRegion SkinArea(WindowScale scale, const QRegion& window) {
    if (scale.whole()) return window;
    QRegion out;
    for (const QRect& r : window) {
        const QPoint topLeft = SkinPoint(scale, r.topLeft());
        const QPoint bottomRight = SkinPoint(scale, r.bottomRight());
        // bottomRight is the last pixel inside r, so the rectangle built from the two mapped
        // corners is inclusive, then grown a pixel on every side.
        out += QRect(topLeft, bottomRight).adjusted(-1, -1, 1, 1);
    }
    return out;
}

QPoint SkinPoint(WindowScale scale, QPointF window) {
    return {SkinCoordinate(scale, window.x()), SkinCoordinate(scale, window.y())};
}

QFont ScaleFont(WindowScale scale, const QFont& font) {
    if (scale.whole()) return font;
    QFont scaled = font;
    // Pixel sizes are rounded and kept at least 1: 13 px at factor 1.5 gives lround(19.5) = 20.
    // Point sizes stay fractional, and a font with neither size set is left as is.
    if (font.pixelSize() > 0) {
        scaled.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * scale.factor()))));
    } else if (font.pointSizeF() > 0) {
        scaled.setPointSizeF(font.pointSizeF() * scale.factor());
    }
    return scaled;
}

void PresentScaled(QPainter& painter, const QImage& frame, WindowScale scale, SkinSize shown) {
    const qreal s = frame.devicePixelRatio();
    // A 1600 x 1280 frame at ratio 2 with shown 800 x 600 gives 800 x 600 skin pixels, read below
    // as 1600 x 1200 device pixels.
    const QSizeF skin = (QSizeF(frame.size()) / s).boundedTo(QSizeF(shown.width, shown.height));
    if (skin.isEmpty()) return;
    const QRectF target(0, 0, ScaleLength(scale, static_cast<std::int32_t>(skin.width())),
                        ScaleLength(scale, static_cast<std::int32_t>(skin.height())));
    // save and restore keep the smooth-scaling hint from reaching the caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame, QRectF(QPointF(0, 0), skin * s));
    painter.restore();
}

} // namespace tq580
