#pragma once
// Capturing the keyboard for the recorder. The backends live in
// platform/input (X11 grab, evdev grab) and gui/ (keys of the focused window).
//
// Contract of every KeyCapture:
// - start(onKey) begins delivering key changes to `onKey` and returns true.
//   With reach() == System the keys are kept from every other program until
//   stop(); with FocusedWindow only keys typed into the program's own window
//   arrive, and only while it has the focus. It returns false when the
//   capture cannot begin (error() says why, in words for the user) and then
//   holds nothing. It also returns false while already started.
// - stop() ends delivery and gives the keyboard back to the other programs.
//   When it returns no call of `onKey` runs and none will begin. It does
//   nothing when not started, and the destructor calls it, so a capture that
//   goes out of scope on any path never leaves the keyboard grabbed. A program
//   that dies loses its grab through the X server or the kernel. Never call
//   stop() from inside `onKey`.
// - `onKey` runs on a thread of the backend's choice (the X11 and evdev
//   backends: their own reader thread; the focus backend: the window thread),
//   one call at a time, in the order the keys changed. It must return quickly
//   and must not block on the thread that calls stop().
// - Keys without a virtual-key code (see macros/linux_key_codes.h) are kept
//   from other programs like the rest but not delivered.
// - A capture that ends by itself (its X connection broke) holds nothing any
//   more and calls the end callback set with onEnded() once, on its thread,
//   with the reason in words for the user; no key follows. stop() is still
//   called as usual.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace tq580 {

struct CapturedKey {
    std::uint8_t vk = 0; // Windows virtual-key code (65 = A, 27 = Esc, 160 = left Shift); never 0
    // true: pressed; a key held down repeats its press without a release in
    // between, as the keyboard's auto-repeat sends it. false: released.
    bool down = false;
    // When the key changed, on the monotonic clock (steady_clock, Linux
    // CLOCK_MONOTONIC). Taken as close to the keyboard as the backend can:
    // the X server's or the kernel's time stamp of the event, else the time
    // the backend received it.
    std::chrono::steady_clock::time_point time{};
};

enum class CaptureReach {
    System,        // every key of the session, kept from every other program
    FocusedWindow, // only keys typed into the program's window while it has the focus
};

class KeyCapture {
  public:
    using KeyCallback = std::function<void(const CapturedKey&)>;
    using EndCallback = std::function<void(const std::string& why)>;

    virtual ~KeyCapture() = default;
    // Set before start(); the same rules as for `onKey` apply.
    void onEnded(EndCallback ended) { ended_ = std::move(ended); }
    virtual bool start(KeyCallback onKey) = 0;
    virtual void stop() = 0;
    virtual CaptureReach reach() const = 0;
    // Why the last start() failed; empty after a successful one.
    virtual std::string error() const = 0;

  protected:
    void ended(const std::string& why) const {
        if (ended_) ended_(why);
    }

  private:
    EndCallback ended_;
};

} // namespace tq580
