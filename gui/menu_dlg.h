#pragma once
// The first level of a button's function-choice popups: ten rows of the
// skin's menu pictures, six plain functions and four group headings. Resting
// on a heading opens its group beside it (CSubMenuDlg).
#include "gui/function_menu.h"
#include "skin/spot_description.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tq580::gui {

class CSubMenuDlg;

class CMenuDlg : public QWidget {
    Q_OBJECT
  public:
    // `state` and `ctx` belong to the host and outlive the popup; `choose`
    // gets the code of a choice made in either level.
    CMenuDlg(QWidget* parent, const PopupContext& ctx, FunctionPopupState& state,
             std::function<void(int code)> choose);
    ~CMenuDlg() override;

    RowGeometry rowGeometry() const { return geometry_; }
    // The rows' size in window pixels (the window may be larger: see
    // gui/popup_window.h).
    QSize contentSize() const { return content_; }
    // The open second level (also while it is invisible for want of rows), or null.
    CSubMenuDlg* subMenu() const;
    void closeSubMenu();
    // The keyboard moved a hover: both levels repaint, the second follows.
    void keyMoved();
    // Row 1-10 operated without the pointer (an assistive technology): a
    // function row chooses, a heading opens its group.
    void activateRow(int row);
    // Its rows for assistive technologies: how many, what each is, where (window pixels), which is lit.
    int rowCount() const { return kMenuRows; }
    std::optional<SpotDescription> describeRow(int row) const;
    QRect rowRect(int row) const;
    int hoveredRow() const { return state_.menuHover(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // Opens, replaces or closes the second level to match the hovered heading.
    void syncSubMenu();
    // The shown second level when `global` lies on it: a drag that began here
    // ends there.
    CSubMenuDlg* subMenuAt(QPointF global) const;

    const PopupContext& ctx_;
    FunctionPopupState& state_;
    std::function<void(int)> choose_;
    RowGeometry geometry_;
    QSize content_;
    QPointer<CSubMenuDlg> subMenu_;
};

} // namespace tq580::gui
