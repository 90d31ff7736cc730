#pragma once
// A picture as the main window's pages paint from it: whole, or only its
// parts at the rectangles a page copies from it (the over and down pictures
// show only where a hot spot is lit or pressed: skin/page_paint.h's
// PictureAreas), the rest let go once decoded. A 800 x 640 picture holds
// 2 MiB decoded; the main page's spots cover about 40 % of it.
#include <QImage>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <span>
#include <vector>

class QPainter;

namespace tq580 {

class PagePicture {
  public:
    // All of `picture`.
    explicit PagePicture(QImage picture);
    // Only `keep`'s rectangles of `picture` (layout pixels: a picture of
    // device pixel ratio 2 keeps twice the pixels each way), each cut to the
    // picture; a rectangle inside one kept already adds nothing.
    PagePicture(const QImage& picture, std::span<const QRect> keep);

    // Draws `target` (layout pixels) of the picture onto the same rectangle
    // of `painter`, as drawing it from the whole picture would. Parts outside
    // the picture, or (cut) outside every kept rectangle, are left out.
    void draw(QPainter& painter, const QRect& target) const;

    // The same pixels at 3 bytes each instead of 4 (QImage::Format_RGB888),
    // drawn the same: a quarter less to hold, for a conversion of about
    // 1 ms per 800 x 640 pixels (made after a frame, not before it).
    PagePicture packed() const;
    bool isPacked() const { return packed_; }

    // The whole picture; null when only parts are kept.
    const QImage* whole() const { return cut_ ? nullptr : &pieces_.front().pixels; }
    // The rectangles it was cut to, as asked (empty when whole).
    const std::vector<QRect>& kept() const { return kept_; }
    // The whole picture's size in pixels, and its device pixel ratio.
    QSize pixelSize() const { return pixelSize_; }
    qreal devicePixelRatio() const { return ratio_; }
    // Bytes of pixels held.
    std::size_t bytes() const;

  private:
    struct Piece {
        QRect rect; // layout pixels
        QImage pixels;
    };
    std::vector<Piece> pieces_;
    std::vector<QRect> kept_;
    QSize pixelSize_;
    qreal ratio_ = 1;
    bool cut_ = false;
    bool packed_ = false;
};

} // namespace tq580
