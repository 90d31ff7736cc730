#include "platform/focus/focus_watcher_choice.h"

#include "platform/focus/gnome_focus_watcher.h"
#include "platform/focus/kwin_focus_watcher.h"
#include "platform/focus/wlr_focus_watcher.h"
#include "platform/focus/x11_focus_watcher.h"

#include <cstdlib>
#include <string_view>

namespace tq580::platform {
namespace {

std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

bool Contains(std::string_view list, std::string_view name) {
    return list.find(name) != std::string_view::npos;
}

} // namespace

std::unique_ptr<FocusWatcher> StartFocusWatcher(std::string& notice) {
    const bool wayland = !Env("WAYLAND_DISPLAY").empty() || Env("XDG_SESSION_TYPE") == "wayland";
    const std::string_view desktop = Env("XDG_CURRENT_DESKTOP");
    if (wayland) {
        // XWayland's active window covers only X11 programs: not the focus.
        std::string error;
        // GNOME Shell tells an extension of ours, which tells us over the session bus.
        // It may wait for the shell or the extension: then it says so too.
        if (Contains(desktop, "GNOME")) {
            auto watcher = StartGnomeFocusWatcher(error);
            if (!error.empty()) notice = "profiles do not follow applications: " + error;
            return watcher;
        }
        // KWin tells a script of ours, over the session bus.
        if (Contains(desktop, "KDE")) {
            auto watcher = StartKwinFocusWatcher(error);
            if (!watcher) notice = "profiles do not follow applications: " + error;
            return watcher;
        }
        // wlroots compositors (sway, labwc, Wayfire, river, ...) tell it.
        auto watcher = StartWlrFocusWatcher({}, error);
        if (!watcher) notice = "profiles do not follow applications: " + error;
        return watcher;
    }
    if (Env("DISPLAY").empty()) {
        notice = "no desktop session: profiles do not follow applications";
        return nullptr;
    }
    std::string error;
    auto watcher = StartX11FocusWatcher({}, error);
    if (!watcher) notice = "profiles do not follow applications: " + error;
    return watcher;
}

} // namespace tq580::platform
