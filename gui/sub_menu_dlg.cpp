/*
 * Shows one group's rows as a frameless popup and passes pointer input to FunctionPopupState,
 * which keeps the hover, the held row and the choice. Input comes in local coordinates, or in
 * global ones from a drag that began in the first level, and is turned into skin pixels first. A
 * release or activateRow that yields a code hands it to choose, and every state change is followed
 * by update() because painting reads the state afresh. The state must already hold the opened
 * group, since the size comes from its row count.
 */
#include "gui/sub_menu_dlg.h"

#include "gui/popup_rows.h"
#include "gui/popup_window.h"
#include "skin/qt/scaled_window.h"

#include <QMouseEvent>
#include <QRegion>
#include <QtMath>

namespace tq580::gui {
namespace {

// Turns a window pixel back into the unscaled skin coordinate that the row geometry and the state
// use; rowRect goes the other way with ScaleQRect.
std::int32_t Pixel(qreal v, WindowScale scale) {
    return SkinCoordinate(scale, static_cast<double>(v));
}

} // namespace

CSubMenuDlg::CSubMenuDlg(QWidget* parent, const PopupContext& ctx, FunctionPopupState& state,
                         std::function<void(int code)> choose)
    : QWidget(parent, PopupWindowFlags()), ctx_(ctx), state_(state), choose_(std::move(choose)),
      geometry_(LoadRowGeometry(ctx, kSubMenuPictures)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // A group without rows gives height 0, so no fixed size or mask is set and contentSize stays
    // empty.
    const int height = PopupHeight(geometry_, state_.subMenuRows());
    if (height > 0) {
        const SkinSize size = ScaleSize(ctx.scale, {geometry_.itemWidth, height});
        content_ = QSize(size.width, size.height);
        setFixedSize(content_);
        setMask(QRegion(QRect(QPoint(0, 0), content_)));
    }
}

void CSubMenuDlg::dragMoveAt(QPointF global) {
    moveAt(mapFromGlobal(global));
}

void CSubMenuDlg::dragReleaseAt(QPointF global) {
    releaseAt(mapFromGlobal(global));
}

void CSubMenuDlg::activateRow(int row) {
    // Only a row the state turns into a code reaches choose; otherwise nothing happens.
    if (const auto code = state_.chooseSubMenuRow(row)) choose_(*code);
}

std::optional<SpotDescription> CSubMenuDlg::describeRow(int row) const {
    // Without a layout there are no function names, so no row can be described.
    if (ctx_.layout == nullptr) return std::nullopt;
    return DescribeSubMenuRow(state_.subMenuGroup(), row, ctx_.layout->functionNames, ctx_.userMacroNames);
}

QRect CSubMenuDlg::rowRect(int row) const {
    const HotSpot r = RowRect(geometry_, row);
    return ScaleQRect(ctx_.scale, {r.x, r.y, r.width, r.height});
}

void CSubMenuDlg::moveAt(QPointF local) {
    // The repaint happens only when the state reports that the hover changed.
    if (state_.subMenuMove(geometry_, Pixel(local.x(), ctx_.scale), Pixel(local.y(), ctx_.scale))) update();
}

void CSubMenuDlg::releaseAt(QPointF local) {
    const auto code =
        state_.subMenuRelease(geometry_, Pixel(local.x(), ctx_.scale), Pixel(local.y(), ctx_.scale));
    // Unlike a move, a release always repaints, whether or not it yields a code, and it does so
    // before the callback runs.
    update();
    if (code) choose_(*code);
}

void CSubMenuDlg::paintEvent(QPaintEvent*) {
    RowPaint paint;
    paint.geometry = geometry_;
    paint.rows = state_.subMenuRows();
    paint.hover = state_.subMenuHover();
    paint.held = state_.subMenuHeld();
    paint.label = [this](int row) {
        // Without a layout each row is painted with an empty label.
        if (ctx_.layout == nullptr) return QString();
        const std::string_view text =
            SubMenuRowLabel(state_.subMenuGroup(), row, ctx_.layout->functionNames, ctx_.userMacroNames);
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    };
    PaintRows(*this, ctx_, kSubMenuPictures, paint);
}

void CSubMenuDlg::mouseMoveEvent(QMouseEvent* event) {
    moveAt(event->position());
}

void CSubMenuDlg::mousePressEvent(QMouseEvent* event) {
    // Other buttons neither press nor release a row.
    if (event->button() != Qt::LeftButton) return;
    state_.subMenuPress();
    update();
}

void CSubMenuDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    releaseAt(event->position());
}

} // namespace tq580::gui
