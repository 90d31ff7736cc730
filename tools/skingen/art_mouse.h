#pragma once
// The TQ580 mouse as the main page and the application icon show it.
#include <QColor>
#include <QPainter>

namespace tq580::skingen::art {

// Local coordinates: x = 0 is the mouse's centre line, y = 0 its front edge;
// at scale 1 the parts fit the rectangles 115-122 of the main page (origin
// (400, 136)).
// The mouse with its parts; `lit` are the buttons drawn lit (bit b = button
// b). `led` is the colour of the lighting strips, invalid for lights off, when
// they show `idleStrip`.
void DrawMouse(QPainter& p, QPointF origin, double scale, unsigned lit, QColor led,
               QColor idleStrip = QColor(44, 52, 64));

} // namespace tq580::skingen::art
