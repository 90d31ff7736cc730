#pragma once
// Modal dialogs on compositors that speak GTK's shell protocol (gtk_shell1;
// GNOME's mutter). mutter 43 centres a toplevel over its parent only when it
// knows it as a modal dialog, and only this protocol can say so: xdg-shell's
// parent makes it the window's, not a dialog. Works on a connection the caller
// already has (the toolkit's), since the surfaces are that connection's
// objects.
#include "ports/dialog_surfaces.h"

#include <memory>
#include <string>

struct wl_display;

namespace tq580::platform {

// Binds gtk_shell1 on `display`, a connection the caller keeps using: the
// binding's own answers wait on a queue of its own, so the caller's event
// handling never sees them. Nothing, with the reason in `why`, when there is
// no display or the compositor offers no gtk_shell1 of version 4 or later
// (the first with a release, without which a surface could never be marked
// again once its dialog was shown and hidden).
std::unique_ptr<DialogSurfaces> BindGtkShellDialogs(wl_display* display, std::string& why);

} // namespace tq580::platform
