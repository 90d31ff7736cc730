#include "platform/focus/gnome_focus_watcher.h"

#include "platform/focus/bus_focus_watcher.h"

#include <systemd/sd-bus.h>

namespace tq580::platform {
namespace {

constexpr const char* kShell = "org.gnome.Shell";
constexpr const char* kSourcePath = "/io/github/tq580/tq580/FocusSource";
constexpr const char* kSource = "io.github.tq580.tq580.FocusSource1";

std::string NotEnabled() {
    return std::string("the GNOME Shell extension ") + kGnomeFocusExtension +
           " is not enabled (gnome-extensions enable " + kGnomeFocusExtension +
           "; GNOME loads a newly installed extension at the next login); they follow once it is";
}

class GnomeFocusWatcher final : public BusFocusWatcher {
  public:
    GnomeFocusWatcher() : BusFocusWatcher(kShell, "GNOME Shell") {}
    ~GnomeFocusWatcher() override {
        ::sd_bus_slot_unref(pending_);
        ::sd_bus_slot_unref(ready_);
    }
    GnomeFocusWatcher(const GnomeFocusWatcher&) = delete;
    GnomeFocusWatcher& operator=(const GnomeFocusWatcher&) = delete;

    // "" when it watches; else why not, and whether it waits for the shell
    // or the extension to come (at login the program may start before either).
    std::string start(bool& waits) {
        waits = false;
        if (std::string why = connect(true); !why.empty()) return why;
        // The extension announces itself when it is enabled.
        const std::string match = std::string("type='signal',path='") + kSourcePath + "',interface='" +
                                  kSource + "',member='Ready'";
        if (const int r = ::sd_bus_add_match(bus_, &ready_, match.c_str(), Ready, this); r < 0)
            return "cannot hear GNOME Shell: " + Errno(r);
        if (owner_.empty()) {
            waits = true;
            return std::string("GNOME Shell is not on the session bus yet; they follow once it is, with the "
                               "extension ") +
                   kGnomeFocusExtension + " enabled";
        }
        // To the owner known now: calls from a shell that replaced it in between do not count.
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r =
            ::sd_bus_call_method(bus_, owner_.c_str(), kSourcePath, kSource, "Watch", &error, nullptr, "");
        std::string why;
        if (r < 0 && NotThere(&error)) {
            waits = true;
            why = NotEnabled();
        } else if (r < 0) {
            why =
                std::string("GNOME Shell refused: ") + (error.message != nullptr ? error.message : Errno(r));
        }
        ::sd_bus_error_free(&error);
        return why;
    }

  private:
    // The extension's object is missing while it is disabled or not yet loaded.
    static bool NotThere(const sd_bus_error* error) {
        return ::sd_bus_error_has_names(error, SD_BUS_ERROR_UNKNOWN_OBJECT, SD_BUS_ERROR_UNKNOWN_INTERFACE,
                                        SD_BUS_ERROR_UNKNOWN_METHOD) != 0;
    }

    // A new shell (after a crash, or the first one after login) is asked at
    // once; its extension may come later and say Ready.
    void onOwnerChanged(const std::string& now) override {
        owner_ = now;
        if (!owner_.empty()) watch();
    }
    static int Ready(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* self = static_cast<GnomeFocusWatcher*>(data);
        const char* sender = ::sd_bus_message_get_sender(m);
        if (sender != nullptr && self->owner_ == sender) self->watch();
        return 0;
    }
    // Asks without waiting: the extension's first call follows its answer.
    void watch() {
        ::sd_bus_slot_unref(pending_);
        pending_ = nullptr;
        ::sd_bus_call_method_async(bus_, &pending_, owner_.c_str(), kSourcePath, kSource, "Watch", Watched,
                                   this, "");
    }
    // A refusal leaves it waiting for the next Ready.
    static int Watched(sd_bus_message*, void*, sd_bus_error*) { return 0; }

    sd_bus_slot* ready_ = nullptr;
    sd_bus_slot* pending_ = nullptr;
};

} // namespace

std::unique_ptr<FocusWatcher> StartGnomeFocusWatcher(std::string& error) {
    auto watcher = std::make_unique<GnomeFocusWatcher>();
    bool waits = false;
    error = watcher->start(waits);
    if (!error.empty() && !waits) return nullptr;
    return watcher;
}

} // namespace tq580::platform
