#pragma once
// KeyCapture for X11 sessions: the whole keyboard grabbed on the root window
// through a connection of its own, read on a thread of its own.
//
// While started, every key goes to this capture and to no other X client
// (XGrabKeyboard, owner_events False). stop() and the destructor ungrab and
// close the connection; the X server drops the grab of a connection that
// closes, so a program that dies mid-recording leaves nothing grabbed.
// Auto-repeat arrives as repeated presses (XKB detectable auto-repeat, on this
// connection only). Key times come from the X server's event time stamps,
// placed on the monotonic clock at the first key.
#include "ports/key_capture.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace tq580::platform {

class X11KeyCapture final : public KeyCapture {
  public:
    // `displayName` as for XOpenDisplay; empty: $DISPLAY. A grab refused
    // because another client holds the keyboard (a menu being open) is tried
    // again for up to `grabPatience`.
    explicit X11KeyCapture(std::string displayName = {},
                           std::chrono::milliseconds grabPatience = std::chrono::milliseconds(500));
    ~X11KeyCapture() override;

    X11KeyCapture(const X11KeyCapture&) = delete;
    X11KeyCapture& operator=(const X11KeyCapture&) = delete;

    bool start(KeyCallback onKey) override;
    void stop() override;
    CaptureReach reach() const override { return CaptureReach::System; }
    std::string error() const override { return error_; }

  private:
    struct Connection;
    void run();

    std::string displayName_;
    std::chrono::milliseconds grabPatience_;
    std::unique_ptr<Connection> connection_; // only run() touches it while the thread runs
    KeyCallback onKey_;
    std::thread thread_;
    std::string error_;
};

} // namespace tq580::platform
