#pragma once
// One recorder with its key capture: the record hot spot switches both, keys
// captured on the capture's thread are queued and fed to the recorder on the
// window thread, and the keyboard is given back whenever the recording ends,
// however it ends (stop, leaving the page, the session's destruction).
#include "macros/macro_editor.h"
#include "macros/macro_store.h"
#include "ports/key_capture.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tq580 {

class RecordingSession {
  public:
    // `captures` are tried in this order when a recording starts; the first
    // that starts is used (a system-wide grab first, the window's own keys
    // last). `wake` is called on a capture's thread after it queued keys; it
    // must make the window thread call drain() soon and must not block. It may
    // be empty when the window thread drains on its own. Everything given must
    // outlive the session.
    RecordingSession(MacroEditor& editor, MacroStore& store, std::vector<KeyCapture*> captures,
                     std::function<void()> wake);
    ~RecordingSession();

    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    // The record hot spot (window thread): ToggleRecording, with a capture
    // started or stopped to match. Keys captured before a stop are recorded
    // before the count is stored. Returns whether recording is now on.
    bool toggle();

    // Ends a running recording as toggle() would; nothing otherwise. For
    // leaving the advanced page and closing the program, so the keyboard is
    // never left grabbed behind the user's back.
    void stop();

    // Feeds the queued keys to the recorder (window thread). Returns how many
    // became events; the event list then has new lines to show. When the
    // capture has ended by itself the recording is stopped too, as stop()
    // would, and endError() says why.
    int drain();

    // Why the last recording ended without being stopped (its capture ended
    // by itself); empty otherwise, and once the next one starts.
    const std::string& endError() const { return endError_; }

    bool recording() const { return editor_.recorder.isRecording; }

    // How far the capture of the running recording reaches; nothing when no
    // recording runs or no capture could start (then no key arrives).
    std::optional<CaptureReach> reach() const;

    // Why the captures that were passed over could not start at the last
    // start, one line each; empty when the first one started.
    const std::vector<std::string>& captureErrors() const { return errors_; }

  private:
    void startCapture();
    void stopCapture();

    MacroEditor& editor_;
    MacroStore& store_;
    std::vector<KeyCapture*> captures_;
    std::function<void()> wake_;
    KeyCapture* active_ = nullptr;
    std::vector<std::string> errors_;
    std::string endError_;

    std::mutex queueMutex_;
    std::vector<CapturedKey> queue_;
    std::uint64_t generation_ = 0;       // under queueMutex_: keys of an older capture are dropped
    std::optional<std::string> endedBy_; // under queueMutex_: the running capture ended by itself
};

// The key message the recorder takes for a captured key.
KeyMessage KeyMessageFor(const CapturedKey& key);

} // namespace tq580
