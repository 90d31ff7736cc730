/*
 * Paints the first level of the function-choice popup and turns pointer and keyboard input into
 * calls on the host's FunctionPopupState, which holds the hover, the held button and the wanted
 * group for both levels. Each move, press or release is converted to skin coordinates before the
 * state tests it, and a repaint follows only when the state reports a change. After each hover
 * change, syncSubMenu keeps at most one CSubMenuDlg open, matching the state's wanted group.
 * Choices from either level, or from activateRow, reach the host only through `choose_`.
 */
#include "gui/menu_dlg.h"

#include "gui/popup_rows.h"
#include "gui/popup_window.h"
#include "gui/sub_menu_dlg.h"
#include "skin/qt/scaled_window.h"

#include <QMouseEvent>
#include <QRegion>
#include <QtMath>

namespace tq580::gui {
namespace {

// Window pixels to skin pixels at the window's scale, so the state's hit tests run against the
// skin's row geometry.
std::int32_t Pixel(qreal v, WindowScale scale) {
    return SkinCoordinate(scale, static_cast<double>(v));
}

} // namespace

CMenuDlg::CMenuDlg(QWidget* parent, const PopupContext& ctx, FunctionPopupState& state,
                   std::function<void(int code)> choose)
    : QWidget(parent, PopupWindowFlags()), ctx_(ctx), state_(state), choose_(std::move(choose)),
      geometry_(LoadRowGeometry(ctx, kMenuPictures)) {
    // The title is never shown; it names the first level among the program's windows.
    setWindowTitle(QStringLiteral("MainMenuDlg"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent); // every paint covers the whole window
    setMouseTracking(true);
    // Item width by the height of all kMenuRows rows, both in skin pixels, scaled to the window's
    // size.
    const SkinSize size = ScaleSize(ctx.scale, {geometry_.itemWidth, PopupHeight(geometry_, kMenuRows)});
    content_ = QSize(size.width, size.height);
    setFixedSize(content_);
    setMask(QRegion(QRect(QPoint(0, 0), content_)));
}

CMenuDlg::~CMenuDlg() = default;

CSubMenuDlg* CMenuDlg::subMenu() const {
    return subMenu_.data();
}

void CMenuDlg::closeSubMenu() {
    if (subMenu_) {
        subMenu_->hide();
        // deleteLater keeps the object alive until control returns to the event loop; the QPointer
        // is cleared now, so subMenu() already reports none.
        subMenu_->deleteLater();
        subMenu_ = nullptr;
    }
    // The state is told only while it still counts a second level open, so a second call, or a
    // call with nothing open, changes nothing.
    if (state_.subMenuOpen()) state_.subMenuClosed();
}

void CMenuDlg::keyMoved() {
    update();
    syncSubMenu();
    if (subMenu_) subMenu_->update();
}

void CMenuDlg::activateRow(int row) {
    // A function row hands its own row number to `choose_` as the code. A heading only moves the
    // hover, and keyMoved then opens its group through syncSubMenu.
    if (row >= kFirstPlainRow && row <= kLastPlainRow) {
        choose_(row);
        return;
    }
    if (state_.hoverMenuRow(row)) keyMoved();
}

std::optional<SpotDescription> CMenuDlg::describeRow(int row) const {
    if (ctx_.layout == nullptr) return std::nullopt;
    return DescribeMenuRow(ctx_.layout->functionNames, row);
}

QRect CMenuDlg::rowRect(int row) const {
    const HotSpot r = RowRect(geometry_, row);
    return ScaleQRect(ctx_.scale, {r.x, r.y, r.width, r.height});
}

void CMenuDlg::syncSubMenu() {
    const auto wanted = state_.wantedGroup();
    // Example: the hover moves from one heading to another. This line closes the first heading's
    // group, because the wanted group differs, and the lines below open the second one.
    if (subMenu_ && (!wanted || *wanted != state_.subMenuGroup())) closeSubMenu();
    if (!wanted || subMenu_) return;
    state_.subMenuOpened(*wanted);
    subMenu_ = new CSubMenuDlg(this, ctx_, state_, choose_);
    const PopupOffset offset = SubMenuOffset(geometry_, *wanted);
    const QSize content = subMenu_->contentSize();
    // The menu's rectangle in screen coordinates. The second level's top is that top plus the
    // group's offset in skin pixels, scaled; PlaceBeside picks the side.
    const QRect menu(mapToGlobal(QPoint(0, 0)), content_);
    const int top = menu.y() + ScaleLength(ctx_.scale, offset.dy);
    const PopupPlace place = PlaceBeside(*this, menu, top, content);
    // With no content size, the second level is only moved to the chosen corner and ApplyPlace is
    // skipped.
    if (content.isEmpty()) {
        subMenu_->move(place.topLeft);
    } else {
        ApplyPlace(*subMenu_, content, {}, place);
    }
    // A group without rows (no user macros) opens invisible: nothing to choose.
    if (wanted->rows > 0) subMenu_->show();
}

CSubMenuDlg* CMenuDlg::subMenuAt(QPointF global) const {
    if (!subMenu_ || !subMenu_->isVisible()) return nullptr;
    const QPointF local = subMenu_->mapFromGlobal(global);
    // Only the rows' rectangle counts, not any larger window area around it.
    return QRect(QPoint(0, 0), subMenu_->contentSize()).contains(local.toPoint()) ? subMenu_.data() : nullptr;
}

void CMenuDlg::paintEvent(QPaintEvent*) {
    RowPaint paint;
    paint.geometry = geometry_;
    paint.rows = kMenuRows;
    paint.hover = state_.menuHover();
    paint.held = state_.menuHeld();
    paint.label = [this](int row) {
        // Without a loaded layout every row is painted with an empty label.
        if (ctx_.layout == nullptr) return QString();
        const std::string_view text = MenuRowLabel(ctx_.layout->functionNames, row);
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    };
    PaintRows(*this, ctx_, kMenuPictures, paint);
}

void CMenuDlg::mouseMoveEvent(QMouseEvent* event) {
    // While the button is held this window has the mouse; the second level
    // still follows the cursor when it is over it.
    if ((event->buttons() & Qt::LeftButton) != 0) {
        if (CSubMenuDlg* sub = subMenuAt(event->globalPosition())) {
            sub->dragMoveAt(event->globalPosition());
            return;
        }
    }
    // A move that changes nothing in the state costs no repaint and no submenu check.
    if (state_.menuMove(geometry_, Pixel(event->position().x(), ctx_.scale),
                        Pixel(event->position().y(), ctx_.scale))) {
        update();
        syncSubMenu();
    }
}

void CMenuDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    state_.menuPress();
    update();
}

void CMenuDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A code comes back only when the release lands on a row that chooses. Otherwise a drag that
    // began here may end on the second level, which gets the release at the same screen point.
    const auto code = state_.menuRelease(geometry_, Pixel(event->position().x(), ctx_.scale),
                                         Pixel(event->position().y(), ctx_.scale));
    update();
    if (code) {
        choose_(*code);
        return;
    }
    if (CSubMenuDlg* sub = subMenuAt(event->globalPosition())) sub->dragReleaseAt(event->globalPosition());
}

} // namespace tq580::gui
