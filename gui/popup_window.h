#pragma once
// The kind of window the function popups and the warning are. On X11 they
// are tool windows the program places itself. A Wayland client cannot place
// a window: there they are xdg popups of their parent (Qt makes one of a
// tool-tip window with a transient parent), which the compositor places at
// the same offset from the parent, so they still open under the button's
// field and the second level beside the first. They take no grab, so the
// compositor dismisses none of them and the program's own rules of when a
// popup closes hold; the price is that a Wayland popup never gets the
// keyboard (Escape does not cancel the warning there).
#include <Qt>

namespace tq580::gui {

Qt::WindowFlags PopupWindowFlags();

} // namespace tq580::gui
