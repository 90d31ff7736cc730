#pragma once
// How the main window opens a button's function-choice popup: through this
// small interface, so tests can record what the window asks for. The
// program's port is the popup host of gui/function_menu.h.
#include "gui/function_menu.h"

#include <QRect>

#include <functional>
#include <memory>

class QWidget;

namespace tq580::gui {

class FunctionMenuPort {
  public:
    virtual ~FunctionMenuPort() = default;
    // Opens the popup of `button` (0-7) below its hot spot `buttonSpotRect`
    // (main window pixels), after the left-click warning when it applies.
    virtual void open(int button, QRect buttonSpotRect) = 0;
    // Closes an open popup (a press on the main window); nothing otherwise.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // A key while the popup is open (FunctionPopupState::key): true when the
    // popup took it.
    virtual bool key(NavKey) { return false; }
};

// Makes the popup port of a main window. `context` gives what the popups read
// now (language, macro names); the port asks for it before every open.
using FunctionMenuFactory = std::function<std::unique_ptr<FunctionMenuPort>(
    QWidget* mainWindow, const std::function<PopupContext()>& context)>;

// The skinned popups and warning dialog.
FunctionMenuFactory SkinnedFunctionMenus();

} // namespace tq580::gui
