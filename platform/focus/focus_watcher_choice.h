#pragma once
// The focus watcher the desktop session allows, chosen at run time.
#include "app/focus_watcher.h"

#include <memory>
#include <string>

namespace tq580::platform {

// Nothing when the session offers no way to learn the application in front;
// `notice` then says why, for the user. A watcher that waits for its desktop
// to offer the way (GNOME Shell's extension, not enabled yet) comes with a
// notice too.
std::unique_ptr<FocusWatcher> StartFocusWatcher(std::string& notice);

} // namespace tq580::platform
