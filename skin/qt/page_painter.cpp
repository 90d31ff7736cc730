/*
 * Runs a paint plan's steps on a QPainter in plan order, drawing only steps whose rectangle meets
 * the repaint area. Copy steps draw a picture role through the PictureSource, while fill and text
 * steps use the step's colour. PicturesUsed applies the same area test, so only the roles that
 * visible copies read need decoding.
 */
#include "skin/qt/page_painter.h"

#include "skin/qt/colour.h"

#include <QFontMetrics>
#include <QPainter>

#include <array>

namespace tq580 {
namespace {

QRect ToQRect(const PaintRect& r) {
    return {r.x, r.y, r.width, r.height};
}

} // namespace

void PaintSteps(QPainter& painter, const std::vector<PaintStep>& plan, const QRegion& area,
                const PictureSource& pictures, const QFont& font) {
    // The font is set once for the whole plan; only text steps use it.
    painter.setFont(font);
    for (const PaintStep& step : plan) {
        const QRect rect = ToQRect(step.rect);
        // The same intersection test as PicturesUsed, so a picture left out there is never asked
        // for here.
        if (!area.intersects(rect)) continue;
        switch (step.kind) {
        case PaintKind::Copy: {
            const PagePicture* picture = pictures(step.picture);
            // A role with no picture leaves its pieces undrawn, except Normal, whose rectangle is
            // filled black instead.
            if (picture != nullptr) {
                picture->draw(painter, rect);
            } else if (step.picture == PaintPicture::Normal) {
                painter.fillRect(rect, Qt::black);
            }
            break;
        }
        case PaintKind::Fill:
            painter.fillRect(rect, ToQColor(step.colour));
            break;
        case PaintKind::Text:
            painter.setPen(ToQColor(step.colour));
            painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine,
                             QString::fromStdString(step.text));
            break;
        }
    }
}

std::vector<PaintPicture> PicturesUsed(const std::vector<PaintStep>& plan, const QRegion& area) {
    // One flag per role, indexed by its enum value, so each role is listed at most once and in
    // enum order.
    std::array<bool, 5> used{};
    for (const PaintStep& step : plan) {
        if (step.kind == PaintKind::Copy && area.intersects(ToQRect(step.rect)))
            used[static_cast<std::size_t>(step.picture)] = true;
    }
    std::vector<PaintPicture> out;
    for (std::size_t i = 0; i < used.size(); ++i)
        if (used[i]) out.push_back(static_cast<PaintPicture>(i));
    return out;
}

TextMeasure MeasureWith(const QFont& font) {
    return [metrics = QFontMetrics(font)](std::string_view text) {
        const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        return TextExtent{metrics.horizontalAdvance(s), metrics.height()};
    };
}

QRegion RepaintArea(const std::vector<PaintRect>& areas) {
    QRegion region;
    for (const PaintRect& r : areas)
        region += ToQRect(r).adjusted(-1, 0, 1, 0);
    return region;
}

} // namespace tq580
