#include "platform/focus/gnome_focus_watcher.h"

#include "platform/focus/bus_focus_watcher.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace tq580::platform {
namespace {

constexpr const char* kShell = "org.gnome.Shell";
constexpr const char* kSourcePath = "/io/github/tq580/tq580/FocusSource";
constexpr const char* kSource = "io.github.tq580.tq580.FocusSource1";

class GnomeFocusWatcher final : public BusFocusWatcher {
  public:
    GnomeFocusWatcher() : BusFocusWatcher(kShell, "GNOME Shell") {}

    // Why not, or "".
    std::string start() {
        if (std::string why = connect(); !why.empty()) return why;
        // To the owner known now: a shell that replaced it in between is lost() at once.
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r =
            ::sd_bus_call_method(bus_, owner_.c_str(), kSourcePath, kSource, "Watch", &error, nullptr, "");
        std::string why;
        if (r < 0) {
            // The extension's object is missing while it is disabled or not yet loaded.
            const bool missing =
                ::sd_bus_error_has_names(&error, SD_BUS_ERROR_UNKNOWN_OBJECT, SD_BUS_ERROR_UNKNOWN_INTERFACE,
                                         SD_BUS_ERROR_UNKNOWN_METHOD) != 0;
            why = missing ? std::string("the GNOME Shell extension ") + kGnomeFocusExtension +
                                " is not enabled (gnome-extensions enable " + kGnomeFocusExtension +
                                "; GNOME loads a newly installed extension at the next login)"
                          : std::string("GNOME Shell did not answer: ") +
                                (error.message != nullptr ? error.message : Errno(r));
        }
        ::sd_bus_error_free(&error);
        return why;
    }
};

} // namespace

std::unique_ptr<FocusWatcher> StartGnomeFocusWatcher(std::string& error) {
    auto watcher = std::make_unique<GnomeFocusWatcher>();
    error = watcher->start();
    if (!error.empty()) return nullptr;
    return watcher;
}

} // namespace tq580::platform
