#include "skin/qt/page_picture.h"

#include <QPainter>

#include <algorithm>

namespace tq580 {
namespace {

// A picture's size in layout pixels.
QSize LayoutSize(const QImage& image) {
    const qreal s = image.devicePixelRatio();
    return s == 1 ? image.size() : (QSizeF(image.size()) / s).toSize();
}

// `r` (layout pixels) in the pixels of an image of device pixel ratio `s`.
QRectF DeviceRect(const QRect& r, qreal s) {
    return {QPointF(r.topLeft()) * s, QSizeF(r.size()) * s};
}

} // namespace

PagePicture::PagePicture(QImage picture) : pixelSize_(picture.size()), ratio_(picture.devicePixelRatio()) {
    const QRect rect(QPoint(0, 0), LayoutSize(picture));
    pieces_.push_back({rect, std::move(picture)});
}

PagePicture::PagePicture(const QImage& picture, std::span<const QRect> keep)
    : kept_(keep.begin(), keep.end()), pixelSize_(picture.size()), ratio_(picture.devicePixelRatio()),
      cut_(true) {
    const QRect bounds(QPoint(0, 0), LayoutSize(picture));
    for (const QRect& wanted : keep) {
        const QRect r = wanted.intersected(bounds);
        if (r.isEmpty()) continue;
        if (std::any_of(pieces_.begin(), pieces_.end(), [&r](const Piece& p) { return p.rect.contains(r); }))
            continue;
        // A copy of its own: the decoded picture goes once it is cut.
        QImage pixels = picture.copy(ratio_ == 1 ? r : DeviceRect(r, ratio_).toRect());
        pixels.setDevicePixelRatio(ratio_);
        pieces_.push_back({r, std::move(pixels)});
    }
}

void PagePicture::draw(QPainter& painter, const QRect& target) const {
    for (const Piece& piece : pieces_) {
        const QRect r = target.intersected(piece.rect);
        if (r.isEmpty()) continue;
        const QRect source = r.translated(-piece.rect.topLeft());
        if (ratio_ == 1) {
            painter.drawImage(r.topLeft(), piece.pixels, source);
        } else {
            // s times the density covers the same layout pixels with s times
            // the pixels each way.
            painter.drawImage(QRectF(r), piece.pixels, DeviceRect(source, ratio_));
        }
    }
}

PagePicture PagePicture::packed() const {
    PagePicture out = *this;
    for (Piece& piece : out.pieces_) {
        if (piece.pixels.format() != QImage::Format_RGB32) continue;
        piece.pixels = piece.pixels.convertToFormat(QImage::Format_RGB888);
    }
    out.packed_ = true;
    return out;
}

std::size_t PagePicture::bytes() const {
    std::size_t total = 0;
    for (const Piece& piece : pieces_)
        total += static_cast<std::size_t>(piece.pixels.sizeInBytes());
    return total;
}

} // namespace tq580
