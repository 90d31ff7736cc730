// The popups: the function menus (two levels) and the warning dialog.
#include "tools/skingen/art.h"

#include "tools/skingen/art_frame.h"
#include "tools/skingen/art_paint.h"
#include "tools/skingen/art_spots.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tq580::skingen {
namespace {

using namespace art;

// Draws row `row` as a band kMenuItemHeight high at y = row * kMenuItemHeight. The face is inset 4
// px on the top, left and right and 3 px at the bottom, so the 1-px separator at the row's top is
// never covered. Over gives a translucent cyan face with a small accent bar at its left; Down
// gives an opaque blue-to-cyan face; Normal leaves the menu background. A heading row also gets a
// right-pointing chevron 16 px from the right edge, dim in Normal and white otherwise.
void DrawMenuRow(QPainter& p, int row, State s, bool heading) {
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

using namespace art;

QImage DrawMenuMask(int rows) {
    // The extra pixel of height holds the closing line that DrawMenu draws under the last row; the
    // mask is filled with 0 throughout.
    QImage mask = NewPicture(kMenuItemWidth, rows * kMenuItemHeight + 1, QImage::Format_Grayscale8);
    mask.fill(0);
    return mask;
}

// Every row is drawn in the same state, so each state gets its own whole picture. With headingRows
// set, only rows 6 to 9 get the chevron: for rows = 12, rows 6, 7, 8 and 9 do and the others do
// not.
QImage DrawMenu(State state, int rows, bool headingRows) {
    const int h = rows * kMenuItemHeight + 1;
    QImage img = NewPicture(kMenuItemWidth, h, QColor(17, 22, 30));
    QPainter p(&img);
    Begin(p);
    QLinearGradient back(0, 0, kMenuItemWidth, 0);
    back.setColorAt(0, QColor(20, 26, 35));
    back.setColorAt(1, QColor(14, 18, 25));
    p.fillRect(QRect(0, 0, kMenuItemWidth, h), back);
    // Faces are inset 4 px from each side, so the 1-px side rails drawn afterwards never overlap a
    // row's face.
    for (int r = 0; r < rows; ++r)
        DrawMenuRow(p, r, state, headingRows && r >= 6 && r <= 9);
    // Closing line of a popup showing all its rows.
    p.fillRect(QRect(0, h - 1, kMenuItemWidth, 1), QColor(44, 56, 72));
    // Side rails.
    p.fillRect(QRect(0, 0, 1, h), QColor(44, 56, 72));
    p.fillRect(QRect(kMenuItemWidth - 1, 0, 1, h), QColor(44, 56, 72));
    return img;
}

// Uses the same rounded rectangle, radius 16, as the outline in DrawWarning, so the window's shape
// matches the picture's edge.
QImage DrawWarningMask() {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, kWarningWidth, kWarningHeight), 16, 16);
    return MaskFromPath(kWarningWidth, kWarningHeight, path);
}

QImage DrawWarning(State state) {
    const Layout& l = SkinLayoutTable();
    QImage img = NewPicture(kWarningWidth, kWarningHeight, kOutside);
    QPainter p(&img);
    Begin(p);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, kWarningWidth, kWarningHeight), 16, 16);
    // Clipping to the rounded outline keeps the corners outside it in the kOutside colour that
    // NewPicture filled them with.
    p.setClipPath(outline);
    QLinearGradient back(0, 0, 0, kWarningHeight);
    back.setColorAt(0, QColor(30, 26, 22));
    back.setColorAt(0.35, kBackTop);
    back.setColorAt(1, kBackBottom);
    p.fillRect(QRect(0, 0, kWarningWidth, kWarningHeight), back);
    // The 3-px warning band along the top is also clipped, so it follows the rounded corners.
    p.fillRect(QRect(0, 0, kWarningWidth, 3), kWarn);

    // Warning sign.
    const QPointF c(kWarningWidth / 2.0, 38);
    // The triangle has its apex 17 px above c and its base 15 px below c, 38 px wide. The
    // exclamation stroke runs from 6 px above to 4 px below c, with the dot at 10 px below.
    QPolygonF tri;
    tri << QPointF(c.x(), c.y() - 17) << QPointF(c.x() + 19, c.y() + 15) << QPointF(c.x() - 19, c.y() + 15);
    p.setPen(QPen(kWarn, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(60, 40, 8));
    p.drawPolygon(tri);
    p.setPen(QPen(kWarn, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(c.x(), c.y() - 6), QPointF(c.x(), c.y() + 4));
    p.drawPoint(QPointF(c.x(), c.y() + 10));

    // Spots 0 and 1 of the warning table are the two buttons. Both are drawn in the picture's
    // state, so the Over picture shows both lit, and a single button's lit piece is taken from
    // there.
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
    // Clipping is turned off before the 2-px outline is stroked, so its outer half is not cut
    // away.
    p.setClipping(false);
    p.setPen(QPen(QColor(120, 90, 30), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    return img;
}

} // namespace tq580::skingen
