#pragma once
// A skinned window drawn at a WindowScale (skin/window_fit.h) on Qt: its
// rectangles, outline and fonts in window pixels, the pointer back in skin
// pixels, and a frame painted at the skin's size put on the window scaled.
#include "skin/window_fit.h"

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRegion>

class QPainter;

namespace tq580 {

QRect ScaleQRect(WindowScale scale, const QRect& skin);
// Every rectangle of the outline scaled edge by edge: the scaled outline
// still tiles without gaps.
QRegion ScaleRegion(WindowScale scale, const QRegion& skin);
// The skin pixels a window area shows, widened by a pixel for the smooth
// scaling's reach into its neighbours.
QRegion SkinArea(WindowScale scale, const QRegion& window);
// The skin pixel under a pointer position in window pixels.
QPoint SkinPoint(WindowScale scale, QPointF window);
// `font` sized for the scale (its pixel or point size times the factor).
QFont ScaleFont(WindowScale scale, const QFont& font);

// Puts the skin's (0, 0, shown) of `frame` (at any device pixel ratio) on
// `painter` at the window's top-left, scaled smoothly.
void PresentScaled(QPainter& painter, const QImage& frame, WindowScale scale, SkinSize shown);

} // namespace tq580
