#pragma once
// The kind of window the function popups and the warning are, and where they
// go. On X11 they are tool windows the program places itself, in the free
// area of the main window's screen (skin/popup_place.h). A Wayland client
// cannot place a window: there they are xdg popups of their parent (Qt makes
// one of a tool-tip window with a transient parent), which the compositor
// places at the offset asked from the parent and moves when it would leave
// the screen; their surface carries a see-through part, without input, that
// makes the compositor's flip lay them beside what opened them. They take no
// grab, so the compositor dismisses none of them and the program's own rules
// of when a popup closes hold; the price is that a Wayland popup never gets
// the keyboard (Escape does not cancel the warning there).
#include "skin/popup_place.h"

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <Qt>

class QWidget;

namespace tq580::gui {

Qt::WindowFlags PopupWindowFlags();

// Whether the compositor places the popups (Wayland), not the program.
bool CompositorPlacesPopups();

// Where a popup opens and how large its window is, in global pixels.
struct PopupPlace {
    QPoint topLeft;
    // The window: the popup's own size, or more where the compositor places
    // it (the rest see-through, outside its mask).
    QSize window;
};

// A popup of `size` under `field` (global): the first level and the warning.
// `opener` is the window whose screen it opens on.
PopupPlace PlaceUnder(const QWidget& opener, QRect field, QSize size);
// A second level of `size` beside the first level `menu` (global), its top
// wanted at `top`.
PopupPlace PlaceBeside(const QWidget& opener, QRect menu, int top, QSize size);

// Gives `popup`, its own picture of `content` size at its top-left corner
// with `shape` as outline, the window and place of `place`; before it shows.
void ApplyPlace(QWidget& popup, QSize content, const QRegion& shape, const PopupPlace& place);

} // namespace tq580::gui
