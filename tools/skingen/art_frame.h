#pragma once
// The window frame every skinned window shares: its outline and mask, and a
// page (background, header with the logo, cards) around the page's content.
#include "tools/skingen/art.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <vector>

namespace tq580::skingen::art {

// Chamfered top-left and bottom-right corners, rounded top-right and
// bottom-left ones.
QPainterPath WindowOutline(double w, double h);
QImage MaskFromPath(int w, int h, const QPainterPath& path);
QImage DrawPage(const std::vector<Card>& cards, const std::function<void(QPainter&)>& content);

} // namespace tq580::skingen::art
