#pragma once
// Desktop notifications through org.freedesktop.Notifications on the session
// bus (sd-bus). Each notification replaces the previous one. The calls go out
// from a thread of its own, so a slow or missing service never holds up the
// caller (the player thread among them); without one nothing is shown.
#include "app/notifier.h"

#include <chrono>
#include <memory>
#include <string>

namespace tq580::platform {

// How long a notification stays.
inline constexpr std::chrono::milliseconds kNotificationShown{3000};

// `appName` and `icon` (a themed icon's name) as the notification carries
// them; `desktopEntry` (the desktop file's name without .desktop) lets the
// desktop group and mute them by program. Each is of the category "device"
// and transient: it leaves nothing behind in the desktop's history.
std::unique_ptr<Notifier> MakeDesktopNotifier(std::string appName, std::string desktopEntry,
                                              std::string icon);

} // namespace tq580::platform
