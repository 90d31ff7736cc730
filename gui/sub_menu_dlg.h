#pragma once
// The second level of the function-choice popups: the rows of one group
// (mouse functions, media keys, user macros or the constant macros), from the
// skin's "advanced menu" pictures.
#include "gui/function_menu.h"
#include "skin/spot_description.h"

#include <QWidget>

#include <functional>

namespace tq580::gui {

class CSubMenuDlg : public QWidget {
    Q_OBJECT
  public:
    // Shows the group the state holds (FunctionPopupState::subMenuOpened ran).
    CSubMenuDlg(QWidget* parent, const PopupContext& ctx, FunctionPopupState& state,
                std::function<void(int code)> choose);

    RowGeometry rowGeometry() const { return geometry_; }
    // The rows' size in window pixels (the window may be larger: see
    // gui/popup_window.h); empty for a group without rows.
    QSize contentSize() const { return content_; }

    // A drag that began in the first level, continued or ended here (global
    // coordinates).
    void dragMoveAt(QPointF global);
    void dragReleaseAt(QPointF global);
    // Row d chosen without the pointer (an assistive technology).
    void activateRow(int row);
    // Its rows for assistive technologies (see CMenuDlg).
    int rowCount() const { return state_.subMenuRows(); }
    std::optional<SpotDescription> describeRow(int row) const;
    QRect rowRect(int row) const;
    int hoveredRow() const { return state_.subMenuHover(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void moveAt(QPointF local);
    void releaseAt(QPointF local);

    const PopupContext& ctx_;
    FunctionPopupState& state_;
    std::function<void(int)> choose_;
    RowGeometry geometry_;
    QSize content_;
};

} // namespace tq580::gui
