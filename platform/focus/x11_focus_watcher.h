#pragma once
// The X11 focus watcher: the window manager's _NET_ACTIVE_WINDOW property of
// the root window, followed through PropertyNotify events, and the WM_CLASS
// of the window it names.
#include "ports/focus_watcher.h"

#include <memory>
#include <string>

namespace tq580::platform {

// Connects to `display` (empty: $DISPLAY). Nothing, with the reason in
// `error`, when no X server answers or its window manager does not publish
// _NET_ACTIVE_WINDOW.
std::unique_ptr<FocusWatcher> StartX11FocusWatcher(const std::string& display, std::string& error);

} // namespace tq580::platform
