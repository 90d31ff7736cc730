#pragma once
// The warning shown before a button's popup opens when no other button keeps
// the left click: the skin's warning pictures, cut to the mask's outline,
// with a confirm and a cancel spot and the message. Modal; Enter does not end
// it, Escape and closing it cancel.
#include "gui/function_menu.h"
#include "skin/spot_description.h"
#include "skin/warning_state.h"

#include <QDialog>
#include <QRegion>

#include <algorithm>
#include <optional>

namespace tq580::gui {

class WarningDlg : public QDialog {
    Q_OBJECT
  public:
    // Opens under the button's `field` (global coordinates), where the popup
    // will open (gui/popup_window.h); a field of no height is a point: its
    // top-left corner.
    WarningDlg(QWidget* parent, const PopupContext& ctx, QRect field);
    WarningDlg(QWidget* parent, const PopupContext& ctx, QPoint topLeft)
        : WarningDlg(parent, ctx, QRect(topLeft, QSize(0, 0))) {}

    int hover() const { return state_.hover(); }

    // Its spots for assistive technologies: the two choices and the message
    // (skin/spot_description.h), where they are (window pixels), and a
    // choice taken without the pointer (spot 0 continues, 1 cancels).
    int spotCount() const { return static_cast<int>(std::min<std::size_t>(spots().size(), 3)); }
    std::optional<SpotDescription> describeSpot(int index) const {
        return DescribeWarningSpot(spots(), index);
    }
    QRect spotRect(int index) const;
    void choose(int index);

    // Enter: nothing (no default choice). Escape and closing: cancel.
    void accept() override {}
    void reject() override { done(kWarningCancel); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    // The keyboard moves between the two choices (WarningDlgState::key).
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab is the choices'

    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::span<const HotSpot> spots() const;

    const PopupContext ctx_; // a copy: the dialog may outlive the caller's context
    WarningDlgState state_;
    QRegion outline_;          // in window pixels; empty: the whole rectangle
    QSize content_;            // the picture's size in window pixels
    bool translucent_ = false; // painted see-through outside the outline
};

} // namespace tq580::gui
