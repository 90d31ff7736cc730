#pragma once
// The main window's handling of its own keys before its widgets see them
// (outside a recording): WindowSwallowsKey (macros/recorder.h) decides, so
// Esc never closes the window, Enter never triggers a default button and F10
// never reaches a shortcut, while text such as a "y" typed into the name
// field always arrives. Releases pass, so the event list's line editor still
// ends on the release of Enter or Esc. A FocusKeyCapture started after this
// filter was made sees every key first (Qt asks the latest application filter
// first), so a recording gets Esc and Enter too.
#include "macros/recorder_state.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace tq580::gui {

// The key message of a Qt key event: the virtual-key code of its X keycode
// (QKeyEvent::nativeScanCode, the Linux key code + 8), or, where the
// platform gives none, of the keys the window treats specially (Esc, Enter,
// F10). Nothing for other keys without a keycode.
std::optional<KeyMessage> KeyMessageOf(const QKeyEvent& event);

class WindowKeyFilter final : public QObject {
    Q_OBJECT
  public:
    // Filters the keys of `window` and its children from now on, until the
    // filter is destroyed. Must live on the window's thread.
    explicit WindowKeyFilter(QWidget* window);
    ~WindowKeyFilter() override;

    // The window's keyboard navigation over its painted spots: asked first
    // for each key press that goes to the window itself (not to a child
    // control); true takes the key. Enter and Escape reach it too.
    void setNavigation(std::function<bool(const QKeyEvent&)> navigate) { navigate_ = std::move(navigate); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> window_;
    std::function<bool(const QKeyEvent&)> navigate_;
};

} // namespace tq580::gui
