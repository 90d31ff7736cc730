#pragma once
// Executes a paint plan (skin/page_paint.h) on a painter: picture pieces,
// filled bars and texts in the language's font, in plan order, skipping the
// steps that do not meet the area being repainted.
#include "skin/page_paint.h"
#include "skin/qt/page_picture.h"

#include <QFont>
#include <QRegion>

#include <functional>
#include <vector>

class QPainter;

namespace tq580 {

// The decoded picture of a plan's picture role (whole, or its parts at the
// role's PictureAreas), or null when it could not be read (its pieces are
// then left out; a missing frame paints black).
using PictureSource = std::function<const PagePicture*(PaintPicture)>;

void PaintSteps(QPainter& painter, const std::vector<PaintStep>& plan, const QRegion& area,
                const PictureSource& pictures, const QFont& font);

// The picture roles the steps meeting `area` read.
std::vector<PaintPicture> PicturesUsed(const std::vector<PaintStep>& plan, const QRegion& area);

// Text extents in `font`: advance width and cell height (ascent + descent).
TextMeasure MeasureWith(const QFont& font);

// The area to repaint for a set of changed steps' rectangles. Texts are
// widened by a pixel on each side for glyphs that reach past their advance.
QRegion RepaintArea(const std::vector<PaintRect>& areas);

} // namespace tq580
