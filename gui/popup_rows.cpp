/*
 * Paints a function-choice popup's rows from skin pictures. LoadRowGeometry reads the sizes of the
 * mask and normal pictures and lets ChooseRowGeometry pick the rows' geometry. PaintRows builds
 * one off-screen frame at skin size. It starts from the normal picture, grown with black where it
 * is smaller than the rows. It copies the hovered row from the over or down picture and centres
 * each row's label. It then clears the widget outside the rows and puts the frame on it, directly
 * at a whole scale or scaled otherwise.
 */
#include "gui/popup_rows.h"

#include "skin/qt/colour.h"
#include "skin/qt/scaled_window.h"

#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <optional>

namespace tq580::gui {
namespace {

// Loads at `ratio` device pixels per skin pixel; the default of 1 is enough where only the size is
// read.
std::optional<SkinPicture> Load(const PopupContext& ctx, std::string_view name, qreal ratio = 1) {
    return LoadForRatio(ctx.pictures, ctx.skinFolder, name, ratio);
}

// Empty when the picture is missing, so the geometry choice sees which pictures exist.
std::optional<SkinSize> SizeOfPicture(const PopupContext& ctx, std::string_view name) {
    const auto picture = Load(ctx, name);
    if (!picture) return std::nullopt;
    return SizeOf(*picture);
}

} // namespace

const PopupPictureNames kMenuPictures = {skin_pictures::MenuMask, skin_pictures::MenuNormal,
                                         skin_pictures::MenuOver, skin_pictures::MenuDown, kMenuMaskRows};
const PopupPictureNames kSubMenuPictures = {skin_pictures::SubMenuMask, skin_pictures::SubMenuNormal,
                                            skin_pictures::SubMenuOver, skin_pictures::SubMenuDown,
                                            kSubMenuMaskRows};

RowGeometry LoadRowGeometry(const PopupContext& ctx, const PopupPictureNames& names) {
    return ChooseRowGeometry(SizeOfPicture(ctx, names.mask), SizeOfPicture(ctx, names.normal),
                             names.maskRows);
}

void PaintRows(QWidget& widget, const PopupContext& ctx, const PopupPictureNames& names,
               const RowPaint& paint) {
    const QSize size(paint.geometry.itemWidth, PopupHeight(paint.geometry, paint.rows));
    // With no rows or no width there is nothing to paint, and the widget is left untouched.
    if (size.isEmpty()) return;

    // A missing normal picture leaves a black frame: the rows and their texts
    // still show. Drawn smaller, the frame is made at the skin's size (of
    // twice the density where that is sharper) and scaled onto the window.
    const WindowScale scale = ctx.scale;
    // A whole scale loads at the screen's own ratio. Otherwise the frame is drawn at skin size and
    // scaled later, at density 2 only when WantsDensePictures says so.
    const qreal ratio = scale.whole() ? widget.devicePixelRatioF()
                                      : (WantsDensePictures(scale, widget.devicePixelRatioF()) ? 2 : 1);
    QImage frame;
    if (auto normal = Load(ctx, names.normal, ratio)) frame = std::move(*normal);
    // s is the frame's density and frameSize is in skin pixels: a 400x300 image at ratio 2 gives
    // 200x150.
    const qreal s = frame.isNull() ? 1 : frame.devicePixelRatio();
    const QSize frameSize = (QSizeF(frame.size()) / s).toSize();
    if (frameSize.width() < size.width() || frameSize.height() < size.height()) {
        // Each dimension takes the larger of the two. A 200x100 picture under rows of 180x150
        // gives a 200x150 frame, with the picture at its top-left and black below.
        QImage grown(size.expandedTo(frameSize) * s, QImage::Format_RGB32);
        grown.setDevicePixelRatio(s);
        grown.fill(Qt::black);
        if (!frame.isNull()) {
            QPainter p(&grown);
            p.drawImage(0, 0, frame);
        }
        frame = std::move(grown);
    }
    // Hover counts rows from 1; a value outside 1..rows copies no highlight.
    if (paint.hover >= 1 && paint.hover <= paint.rows) {
        // Loaded at the frame's density s, so the copied pixels match the frame's.
        if (const auto state = Load(ctx, paint.held ? names.down : names.over, s)) {
            CopyHotSpot(frame, *state, RowRect(paint.geometry, paint.hover));
        }
    }
    {
        QPainter p(&frame);
        p.setFont(PopupFont(ctx));
        const QFontMetrics metrics(p.font());
        for (int row = 1; row <= paint.rows; ++row) {
            // With no label callback, or an empty text, the row gets no text.
            const QString text = paint.label ? paint.label(row) : QString();
            if (text.isEmpty()) continue;
            const TextOrigin at =
                CentreText(RowRect(paint.geometry, row), metrics.horizontalAdvance(text), metrics.height());
            p.setPen(ToQColor(row == paint.hover ? kHoveredLabelColour : kLabelColour));
            // drawText takes the baseline, so the ascent is added to the top that CentreText
            // gives.
            p.drawText(at.x, at.y + metrics.ascent(), text);
        }
    }
    QPainter window(&widget);
    // The rows' size in window pixels at the popup's scale.
    const QSize drawn(ScaleLength(scale, size.width()), ScaleLength(scale, size.height()));
    // A window larger than the rows (gui/popup_window.h) is see-through beyond them.
    if (widget.size() != drawn) {
        // Clear mode makes the pixels outside the drawn rows fully transparent instead of
        // blending. SourceOver is restored before the frame goes on.
        window.setCompositionMode(QPainter::CompositionMode_Clear);
        for (const QRect& r : QRegion(widget.rect()).subtracted(QRect(QPoint(0, 0), drawn)))
            window.fillRect(r, Qt::transparent);
        window.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (scale.whole()) {
        PresentFrame(window, frame, {size.width(), size.height()});
    } else {
        PresentScaled(window, frame, scale, {size.width(), size.height()});
    }
}

} // namespace tq580::gui
