#pragma once
// The popups the main window opens under a button's field: the function
// choice (through a FunctionMenuPort) and, before it when the button holds
// the last left click, the warning the controller asks for.
#include "app/controller.h"
#include "gui/function_menu.h"
#include "gui/function_menu_port.h"

#include <QPoint>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tq580::gui {

class PageView;

class PopupHost {
  public:
    // `menus` makes the function-choice popups; may be empty (none opens).
    // The others must outlive the host.
    PopupHost(QWidget& window, Controller& controller, PageView& page, const FunctionMenuFactory& menus);

    // What the function popups and the warning dialog read now.
    PopupContext context();
    // Where button 0-7's popup (and the warning before it) opens, in global
    // coordinates: below the button's field (when there is room there).
    QPoint functionMenuPoint(int button) const;
    // Button 0-7's field, in global coordinates.
    QRect functionField(int button) const;

    // A left press on the window: a warning still waiting is dropped, and the
    // popup closes when the page model says so.
    void pressed(bool closePopup);
    // Opens button 0-7's popup. A button that needs the left-click warning
    // asks it once the release came: a modal dialog opened under the held
    // button would take its release, leaving the pressed look on.
    void openFunctionMenu(int button);
    // The left release: asks the waiting warning, queued, so the release is
    // handled whole before the dialog's loop runs.
    void released();
    // Closes an open popup (the window hides).
    void close();
    // A key while a popup is open: true when the popup took it (see
    // FunctionMenuHost::key). Any other key closes it, as a press would.
    bool key(NavKey key);
    // The window the popups open over.
    QWidget& window() const { return window_; }

  private:
    void askLeftClickWarning(int button);

    QWidget& window_;
    Controller& controller_;
    PageView& page_;
    std::unique_ptr<FunctionMenuPort> menu_;
    std::optional<int> warningAfterRelease_; // the button whose warning waits for the release
};

// The left-click question of the controller's prompts as the window asks it:
// the warning dialog where `popups` opens the button's popup.
std::function<bool(const Question&)> LeftClickWarningDialog(PopupHost& popups);

} // namespace tq580::gui
