#pragma once
// Painting primitives of the skin: fonts, picture set-up, control faces and
// text, in the palette of art_theme.h.
#include "tools/skingen/art.h"
#include "tools/skingen/art_theme.h"

#include <QFont>
#include <QImage>
#include <QPainter>

namespace tq580::skingen::art {

QFont Sans(int px, bool bold = false);
QRectF ToQ(const Rect& r);
// Pixels per layout pixel of the pictures being drawn: 1, or 2 for the
// pictures of screens with twice the density. Every picture is drawn in
// layout pixels; a picture of scale s has s times the pixels each way and
// device pixel ratio s, so the same drawing code renders it finer.
int PictureScale();
void SetPictureScale(int scale);

// A picture of w x h layout pixels at the current scale.
QImage NewPicture(int w, int h, QColor fill);
QImage NewPicture(int w, int h, QImage::Format format);
void Begin(QPainter& p);

// A soft glow: concentric outlines fading outwards, `spread` pixels wide.
void Glow(QPainter& p, const QRectF& r, double radius, QColor colour, double spread);
void FillGradient(QPainter& p, const QRectF& r, double radius, QColor top, QColor bottom, QColor border,
                  double borderWidth = 1.0);
// The three looks of a control face: plain, hovered, held/on.
void Face(QPainter& p, const QRectF& r, double radius, State s, bool accent = false);
void Text(QPainter& p, const QRectF& r, const QString& text, const QFont& font, QColor colour,
          int flags = Qt::AlignCenter);

} // namespace tq580::skingen::art
