#pragma once
// The focus watcher of wlroots compositors (sway, labwc, Wayfire, river, ...):
// the foreign-toplevel manager tells each window's app id and when it
// becomes the activated one.
#include "ports/focus_watcher.h"

#include <memory>
#include <string>

namespace tq580::platform {

// Connects to the Wayland `display` (a name in $XDG_RUNTIME_DIR or a full
// path; empty: $WAYLAND_DISPLAY). Nothing, with the reason in `error`, when
// no compositor answers or it does not offer the foreign-toplevel manager.
std::unique_ptr<FocusWatcher> StartWlrFocusWatcher(const std::string& display, std::string& error);

} // namespace tq580::platform
