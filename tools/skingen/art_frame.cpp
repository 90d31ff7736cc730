/*
 * Draws the frame that every skinned window shares and turns its outline into a mask. DrawPage
 * makes a window-sized picture filled with kOutside and has DrawBackground paint the gradient,
 * hatching, header, logo and border. It then clips to WindowOutline again before drawing each card
 * and, last, the caller's content, so nothing spills past the cut corners. MaskFromPath fills the
 * same outline black on white to give the window its shape. Pictures come from NewPicture, so they
 * follow the current PictureScale while all coordinates stay in layout pixels.
 */
#include "tools/skingen/art_frame.h"

#include "tools/skingen/art_paint.h"

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace tq580::skingen::art {
namespace {

// "580" starts where the measured advance of "TQ" ends, in the same letter-spaced font, so the two
// colours join without a gap. The tagline sits 12 pixels after the whole word.
void DrawLogo(QPainter& p) {
    // Mouse glyph: a small cyan outline in a tilted square.
    p.save();
    // The glyph is built around (44, 32) in translated coordinates; restore undoes the translation
    // before the text is drawn at window positions.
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

// Clips to the outline so that the fills stay inside the cut corners. Clipping is switched off
// before the border, so the whole 2-pixel stroke shows on the edge and not just its inner half.
void DrawBackground(QPainter& p, int w, int h) {
    const QPainterPath outline = WindowOutline(w, h);
    p.setClipPath(outline);

    QLinearGradient back(0, 0, 0, h);
    back.setColorAt(0, kBackTop);
    back.setColorAt(1, kBackBottom);
    p.fillRect(QRect(0, 0, w, h), back);

    // Faint diagonal hatching in the lower right: texture without noise.
    p.save();
    p.setPen(QPen(QColor(255, 255, 255, 5), 1));
    // Each line climbs 200 pixels up and to the right at 45 degrees, spaced 10 pixels apart.
    // Starting 360 pixels left of the right edge fills the lower right corner; the clip trims
    // whatever falls outside.
    for (int x = w - 360; x < w + 200; x += 10)
        p.drawLine(QPointF(x, h), QPointF(x + 200, h - 200));
    p.restore();

    // Header band.
    QLinearGradient header(0, 0, 0, 64);
    header.setColorAt(0, kHeaderTop);
    header.setColorAt(1, kHeaderBottom);
    p.fillRect(QRect(0, 0, w, 64), header);
    // A divider on the last row of the 64-pixel header.
    p.fillRect(QRect(0, 63, w, 1), kLine);
    // Tab row base line.
    p.fillRect(QRect(16, 111, w - 32, 1), kLine);
    // Accent flash under the logo.
    QLinearGradient flash(24, 0, 320, 0);
    flash.setColorAt(0, kAccent);
    flash.setColorAt(1, QColor(25, 211, 240, 0));
    // The gradient runs from x = 24 to 320, the same span as the rectangle (24 + 296), so the
    // flash fades out exactly at its end.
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
    // Both strokes lie on the 28-pixel chamfers of WindowOutline.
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

} // namespace

// Runs clockwise: (28, 0) along the top to (w-18, 0), a quarter arc down to (w, 18), down to (w,
// h-28), chamfer to (w-28, h), along to (18, h), an arc to (0, h-18), up to (0, 28); closing the
// path draws the top-left chamfer.
QPainterPath WindowOutline(double w, double h) {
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
    QImage mask = NewPicture(w, h, QImage::Format_Grayscale8);
    mask.fill(255);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0));
    p.drawPath(path);
    return mask;
}

QImage DrawPage(const std::vector<Card>& cards, const std::function<void(QPainter&)>& content) {
    QImage img = NewPicture(kWindowWidth, kWindowHeight, kOutside);
    QPainter p(&img);
    Begin(p);
    DrawBackground(p, kWindowWidth, kWindowHeight);
    // DrawBackground ends with clipping off, so the outline clip is set again for the cards and
    // the content.
    p.setClipPath(WindowOutline(kWindowWidth, kWindowHeight));
    for (const Card& c : cards)
        DrawCard(p, c.rect);
    content(p);
    return img;
}

} // namespace tq580::skingen::art
