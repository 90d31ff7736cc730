/*
 * Builds and runs the modal warning popup. The constructor sizes it from the mask outline, the
 * normal picture and the layout's warning spots, places it under the button's field and decides
 * whether to paint it see-through. WarningDlgState keeps the hovered choice and turns keys, moves
 * and releases into repaints and a result, which done() returns from exec(). Pictures are loaded
 * again on every paint, at the density the scale and device ratio call for. RunWarningDlg counts a
 * dialog destroyed during its run as a cancel, and the ConfirmLeftClickWarning wrappers treat
 * every other result as consent.
 */
#include "gui/warning_dlg.h"

#include "gui/nav_key_event.h"
#include "gui/popup_window.h"
#include "skin/qt/colour.h"
#include "skin/qt/mask_region.h"
#include "skin/qt/scaled_window.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QtMath>

#include <optional>

namespace tq580::gui {
namespace {

// The ratio picks the picture's density; the default 1 is the plain picture, used here for sizing.
std::optional<SkinPicture> Load(const PopupContext& ctx, std::string_view name, qreal ratio = 1) {
    return LoadForRatio(ctx.pictures, ctx.skinFolder, name, ratio);
}

std::optional<SkinSize> SizeOfPicture(const std::optional<SkinPicture>& picture) {
    // A missing picture passes on no size rather than a zero one.
    if (!picture) return std::nullopt;
    return SizeOf(*picture);
}

std::int32_t Pixel(qreal v, WindowScale scale) {
    return SkinCoordinate(scale, static_cast<double>(v));
}

} // namespace

WarningDlg::WarningDlg(QWidget* parent, const PopupContext& ctx, QRect field)
    : QDialog(parent, PopupWindowFlags()), ctx_(ctx) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // The outline stored beside the mask while it matches: the mask is then
    // neither decoded nor held.
    const auto mask = LoadMaskOutline(ctx_.skinFolder, skin_pictures::WarningMask);
    const SkinSize size = ScaleSize(
        ctx_.scale, WarningDialogSize(mask ? std::optional(mask->size) : std::nullopt,
                                      SizeOfPicture(Load(ctx_, skin_pictures::WarningNormal)), spots()));
    content_ = QSize(size.width, size.height);
    if (mask) {
        // An outline with nothing left would make a dialog nobody can see or
        // click: the whole rectangle stays then.
        outline_ = ScaleRegion(ctx_.scale, mask->region);
    }
    // Without a parent the dialog is placed relative to itself.
    const PopupPlace place = PlaceUnder(parent != nullptr ? *parent : *this, field, content_);
    // As the main window: a mask shapes only input on Wayland, and a
    // compositor on X11 may ignore it; painted see-through it shows the
    // outline (and nothing of a window larger than the picture).
    const QString platform = QGuiApplication::platformName();
    // Only the Wayland and X11 platforms paint see-through, and only when there is an outline or
    // the placed window is larger than the content; elsewhere the mask alone shapes the window.
    translucent_ = (!outline_.isEmpty() || place.window != content_) &&
                   (platform.startsWith(QLatin1String("wayland")) || platform == QLatin1String("xcb"));
    if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
    // The whole rectangle is filled in after the translucency test, so a missing or empty mask
    // alone never makes the window translucent, yet paintEvent and ApplyPlace always get a
    // non-empty region.
    if (outline_.isEmpty()) outline_ = QRegion(QRect(QPoint(0, 0), content_));
    ApplyPlace(*this, content_, outline_, place);
}

std::span<const HotSpot> WarningDlg::spots() const {
    if (ctx_.layout == nullptr) return {};
    return ctx_.layout->warningSpots;
}

void WarningDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (translucent_) {
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        // Everything outside the outline is cleared to transparent, then painting goes back to
        // SourceOver clipped to the outline, so nothing drawn later lands outside it.
        for (const QRect& r : QRegion(rect()).subtracted(outline_))
            p.fillRect(r, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setClipRegion(outline_);
    }
    p.fillRect(rect(), Qt::black); // shows only where the normal picture is missing
    // Drawn smaller, the pictures are scaled onto the window (those of twice
    // the density where they are sharper).
    const WindowScale scale = ctx_.scale;
    // A whole scale passes the device ratio straight through, so a 1.5 display asks for ratio 1.5
    // and turns on smooth transforms below; a fractional scale only ever asks for 1 or 2.
    const qreal ratio =
        scale.whole() ? devicePixelRatioF() : (WantsDensePictures(scale, devicePixelRatioF()) ? 2 : 1);
    if (ratio > 1 && ratio != 2) p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!scale.whole()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // From here on the painter works in skin coordinates: pictures and spots stay unscaled and
        // the painter scales them.
        p.scale(scale.factor(), scale.factor());
    }
    if (const auto normal = Load(ctx_, skin_pictures::WarningNormal, ratio)) p.drawImage(0, 0, *normal);
    const auto spotList = spots();
    // The over picture is copied only into the hovered spot, and only when the hover maps to an
    // index within the layout's spots.
    if (const auto spot = WarningSpotOfHover(state_.hover()); spot && *spot < spotList.size()) {
        if (const auto over = Load(ctx_, skin_pictures::WarningOver, ratio))
            CopyHotSpot(p, *over, spotList[*spot]);
    }
    p.setFont(PopupFont(ctx_));
    p.setPen(ToQColor(kWarningTextColour));
    const QFontMetrics metrics(p.font());
    for (const HotSpot& spot : spotList) {
        const QString text = QString::fromStdString(spot.label);
        // Spots without a label draw no text; each label is centred in its spot with its baseline
        // at the centred top plus the font's ascent.
        if (text.isEmpty()) continue;
        const TextOrigin at = CentreText(spot, metrics.horizontalAdvance(text), metrics.height());
        p.drawText(at.x, at.y + metrics.ascent(), text);
    }
}

QRect WarningDlg::spotRect(int index) const {
    const auto list = spots();
    // Any index outside the layout's spots gives an empty rectangle.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return {};
    const HotSpot& s = list[static_cast<std::size_t>(index)];
    return ScaleQRect(ctx_.scale, {s.x, s.y, s.width, s.height});
}

void WarningDlg::choose(int index) {
    // Any other index, such as the message spot 2, leaves the dialog open.
    if (index == 0) done(kWarningConfirm);
    if (index == 1) done(kWarningCancel);
}

void WarningDlg::keyPressEvent(QKeyEvent* event) {
    const auto key = NavKeyOf(*event);
    if (!key) {
        // Keys NavKeyOf does not know go to QDialog, which turns Escape into reject and so into a
        // cancel.
        QDialog::keyPressEvent(event);
        return;
    }
    const WarningDlgState::KeyResult result = state_.key(*key);
    // The state may ask for a repaint, a result, both or neither; done ends the modal loop with
    // the result.
    if (result.repaint) update();
    if (result.result) done(*result.result);
}

void WarningDlg::mouseMoveEvent(QMouseEvent* event) {
    if (state_.move(spots(), Pixel(event->position().x(), ctx_.scale),
                    Pixel(event->position().y(), ctx_.scale)))
        update();
}

void WarningDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // release reports only a result, so the hover is compared before and after to decide on a
    // repaint.
    const int before = state_.hover();
    const auto result = state_.release(spots(), Pixel(event->position().x(), ctx_.scale),
                                       Pixel(event->position().y(), ctx_.scale));
    if (state_.hover() != before) update();
    if (result) done(*result);
}

int RunWarningDlg(QWidget* parent, const PopupContext& ctx, QPoint topLeft) {
    return RunWarningDlg(parent, ctx, QRect(topLeft, QSize(0, 0)));
}

int RunWarningDlg(QWidget* parent, const PopupContext& ctx, QRect field) {
    // On the heap: a parent deleted during the modal run takes the dialog with it.
    QPointer<WarningDlg> dialog(new WarningDlg(parent, ctx, field));
    const int result = dialog->exec();
    // A null pointer means the dialog was destroyed with its parent during exec; with no result to
    // read, this counts as a cancel.
    if (dialog == nullptr) return kWarningCancel;
    // Deleted here because nothing else frees it now: a parent would keep it until the parent
    // goes, and without a parent it would never be freed.
    delete dialog.data();
    return result;
}

bool ConfirmLeftClickWarning(QWidget* parent, const PopupContext& ctx, QPoint topLeft) {
    // Every result other than kWarningCancel, the confirm code included, counts as going on.
    return RunWarningDlg(parent, ctx, topLeft) != kWarningCancel;
}

bool ConfirmLeftClickWarning(QWidget* parent, const PopupContext& ctx, QRect field) {
    return RunWarningDlg(parent, ctx, field) != kWarningCancel;
}

} // namespace tq580::gui
