#pragma once
// The focus watcher of KDE Plasma on Wayland: KWin tells no other program
// which window is in front, but runs scripts. The watcher loads a small KWin
// script (org.kde.kwin.Scripting on the session bus) that calls back a method
// the watcher serves on a session-bus connection of its own whenever a window
// is activated, with the window's resourceClass (its app id) and
// resourceName (its program). The script is unloaded when the watcher ends.
#include "ports/focus_watcher.h"

#include <memory>
#include <string>

namespace tq580::platform {

// The KWin script's name, unique to this process while it runs.
std::string KwinFocusScriptName();

// Connects to the session bus ($DBUS_SESSION_BUS_ADDRESS, else
// $XDG_RUNTIME_DIR/bus) and starts the script, written for KWin to read to a
// file of its own (0600) in $XDG_RUNTIME_DIR that goes as soon as the script
// runs. Nothing, with the reason in `error`, without a session bus, a runtime
// folder, or a KWin that runs the script.
std::unique_ptr<FocusWatcher> StartKwinFocusWatcher(std::string& error);

} // namespace tq580::platform
