#pragma once
// Saves what a mouse button changed (the DPI step, the report rate) on a
// thread of its own, so the player never opens, locks or writes a file: a
// save that waits for the settings file's lock (another tq580ctl, a slow
// disk) never delays or loses the next press. Changes requested while a save
// runs or waits are merged: each field is saved once more, with its latest
// value.
#include "player/player.h"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace tq580 {

// One field a press changed, as it was at the press.
struct MouseChange {
    MouseSettingChange field = MouseSettingChange::DpiLevel;
    std::int32_t profile = 0; // the profile current at the press
    std::int32_t value = 0;   // dpiLevel 0-3 or usbSpeed 0-3
    bool operator==(const MouseChange&) const = default;
};

class MouseChangeWriter {
  public:
    // `save` runs on the writer's thread, one change at a time.
    using Save = std::function<void(const MouseChange&)>;
    explicit MouseChangeWriter(Save save);
    ~MouseChangeWriter(); // stop()
    MouseChangeWriter(const MouseChangeWriter&) = delete;
    MouseChangeWriter& operator=(const MouseChangeWriter&) = delete;

    // Any thread. Takes only the writer's own short lock, never one a save
    // holds: it returns at once whatever the save is waiting for.
    void request(const MouseChange& change);
    // Saves what is still pending (waiting for the file's lock when another
    // holds it), then ends the thread. Later requests are dropped.
    void stop();

  private:
    void run();

    Save save_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::array<std::optional<MouseChange>, 2> pending_; // by field
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace tq580
