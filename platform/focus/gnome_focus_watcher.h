#pragma once
// The focus watcher of GNOME on Wayland: GNOME Shell tells no other program
// which window is in front, but a small extension shipped with tq580
// (tq580-focus@tq580.github.io, installed to
// share/gnome-shell/extensions/) does: the watcher asks it to watch (Watch()
// on the shell's own connection) and the extension calls back a method the
// watcher serves on a session-bus connection of its own at each change of
// focus, with the window's app id and program name. Only the shell's calls
// count.
#include "app/focus_watcher.h"

#include <memory>
#include <string>

namespace tq580::platform {

// The extension's id, as `gnome-extensions enable` takes it.
inline constexpr const char* kGnomeFocusExtension = "tq580-focus@tq580.github.io";

// Connects to the session bus ($DBUS_SESSION_BUS_ADDRESS, else
// $XDG_RUNTIME_DIR/bus) and asks the extension to watch. Nothing, with the
// reason in `error`, without a session bus, a GNOME Shell on it, or the
// extension enabled there.
std::unique_ptr<FocusWatcher> StartGnomeFocusWatcher(std::string& error);

} // namespace tq580::platform
