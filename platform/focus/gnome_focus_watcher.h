#pragma once
// The focus watcher of GNOME on Wayland: GNOME Shell tells no other program
// which window is in front, but a small extension shipped with tq580
// (tq580-focus@tq580.github.io, installed to
// share/gnome-shell/extensions/) does: the watcher asks it to watch (Watch()
// on the shell's own connection) and the extension calls back a method the
// watcher serves on a session-bus connection of its own at each change of
// focus, with the window's app id and program name. Only the shell's calls
// count. The extension says Ready (a signal) when it is enabled, and a new
// shell may take the name: the watcher then asks again.
#include "app/focus_watcher.h"

#include <memory>
#include <string>

namespace tq580::platform {

// The extension's id, as `gnome-extensions enable` takes it.
inline constexpr const char* kGnomeFocusExtension = "tq580-focus@tq580.github.io";

// Connects to the session bus ($DBUS_SESSION_BUS_ADDRESS, else
// $XDG_RUNTIME_DIR/bus) and asks the extension to watch. Nothing, with the
// reason in `error`, without a session bus or when the extension refuses.
// While GNOME Shell is not on the bus yet or the extension is not enabled
// (at login the program may start before either), a watcher that waits for
// them, with `error` saying so for the user.
std::unique_ptr<FocusWatcher> StartGnomeFocusWatcher(std::string& error);

} // namespace tq580::platform
