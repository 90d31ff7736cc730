#pragma once
// What the focus watchers of desktops that tell a script or extension of ours
// (KWin, GNOME Shell) share: a session-bus connection of the watcher's own
// serving Activated(app id, program name) at /io/github/tq580/tq580/Focus
// (io.github.tq580.tq580.Focus1), answered only when the caller is the
// connection that owns the shell's well-known name; the shell leaving the bus,
// or another taking its name, ends the watch.
#include "app/focus_watcher.h"

#include <systemd/sd-bus.h>

#include <deque>
#include <string>

namespace tq580::platform {

class BusFocusWatcher : public FocusWatcher {
  public:
    ~BusFocusWatcher() override;
    BusFocusWatcher(const BusFocusWatcher&) = delete;
    BusFocusWatcher& operator=(const BusFocusWatcher&) = delete;

    int fd() const override;
    bool lost() const override { return lost_; }
    std::optional<FocusedApp> read() override;

  protected:
    // `shell`: the well-known name whose owner alone may call; `label` names
    // the shell in errors ("KWin", "GNOME Shell").
    BusFocusWatcher(const char* shell, std::string label) : shell_(shell), label_(std::move(label)) {}

    // Connects to the session bus, learns the shell's owner and serves the
    // callback; why not, or "". With `ownerLater` a shell not yet on the bus
    // is no error: owner_ stays "" until it comes.
    std::string connect(bool ownerLater = false);
    // Takes whatever arrived, without waiting.
    void take();
    // The first call of the shell arrived.
    virtual void onFirstCall() {}
    // The shell's name passed to `now` ("" when none holds it): by default
    // the watch ends.
    virtual void onOwnerChanged(const std::string& now) {
        if (now != owner_) lost_ = true;
    }

    static std::string Errno(int r);

    sd_bus* bus_ = nullptr;
    std::string owner_;   // the shell's unique name
    bool called_ = false; // the shell called at least once
    bool lost_ = false;

  private:
    static int Activated(sd_bus_message* m, void* data, sd_bus_error* error);
    static int OwnerChanged(sd_bus_message* m, void* data, sd_bus_error*);
    static constexpr sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Activated", "ss", "", Activated, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    const char* shell_;
    std::string label_;
    sd_bus_slot* match_ = nullptr;
    sd_bus_slot* object_ = nullptr;
    std::deque<FocusedApp> activated_;
};

} // namespace tq580::platform
