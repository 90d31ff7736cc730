#pragma once
// Recording a macro from the keyboard: one recording session on the macro
// editor's model, opened by the page that offers it with the key captures it
// owns. The end of a recording, however it ends, tells the listeners that
// the macros changed.
#include "macros/key_capture.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq580 {

class RecordingSession;
struct ControllerState;

class RecordingService {
  public:
    explicit RecordingService(ControllerState& state);
    ~RecordingService();
    RecordingService(const RecordingService&) = delete;
    RecordingService& operator=(const RecordingService&) = delete;

    // Binds the captures (tried in this order) and the wake-up of the owner's
    // thread (see RecordingSession); they must stay alive until close(). A
    // session open before is closed first.
    void open(std::vector<KeyCapture*> captures, std::function<void()> wake);
    // Ends a running recording (the keyboard is given back) and lets go of
    // the captures. Safe without an open session.
    void close();

    // The record hot spot: returns whether recording is now on. False without
    // an open session.
    bool toggle();
    // Ends a running recording as toggle() would; nothing otherwise.
    void stop();
    // Feeds the queued keys to the recorder (the owner's thread); how many
    // became events. A capture that ended by itself ends the recording too.
    int drain();

    bool recording() const;
    // See RecordingSession: the reach of the running capture, why captures
    // were passed over at the last start, why the last recording ended by itself.
    std::optional<CaptureReach> reach() const;
    const std::vector<std::string>& captureErrors() const;
    const std::string& endError() const;

  private:
    ControllerState& state_;
    std::unique_ptr<RecordingSession> session_;
};

} // namespace tq580
