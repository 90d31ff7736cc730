#pragma once
// The recorder: key messages captured while recording become the events of the
// selected user macro, each event's delay being the time to the next one.
// Window-independent: a key capture (ports/key_capture.h) turns keystrokes
// into KeyMessage values that are fed in on the window thread with the
// monotonic time of each keystroke (RecordingSession does both).
#include "macros/macro_editor.h"
#include "macros/macro_store.h"
#include "macros/recorder_state.h"

#include <chrono>
#include <cstdint>
#include <string_view>

namespace tq580 {

// Switches recording on or off and returns whether it is now on; the caller
// starts or stops its key capture to match. Starting needs a macro in the list:
// the selected one (the first without a selection) is reset to the blank slot
// with its name kept, looping 0 and loop count 1. Stopping stores the number of
// recorded events.
bool ToggleRecording(MacroEditor& editor, MacroStore& store);

enum class RecordOutcome {
    Recorded,
    NotRecording, // recording is off; the message is the window's
    Repeat,       // the same message as the last one (auto-repeat)
    Full,         // 216 events recorded
    PressLimit,   // 108 presses recorded
    HandsFull,    // nine keys already held
    NotHeld,      // release of a key not pressed during this recording
};

// One key message while recording; `at` is when the key changed, on the
// monotonic clock. The delay of the previous event becomes the time between
// the two keystrokes (at most 65535 ms).
RecordOutcome RecordKeyMessage(MacroEditor& editor, MacroStore& store, const KeyMessage& message,
                               std::chrono::steady_clock::time_point at);

// The label of the advanced page's record hot spot: "Stop" / "停止" while
// recording (the spot is then drawn pressed), else "Record" / "录制".
std::string_view RecordHotSpotLabel(bool recording, bool english);

// What the page shows while recording when only keys typed into the window
// can be captured (a Wayland session without access to the keyboards).
std::string_view FocusOnlyRecordingNotice(bool english);

// Whether the main window swallows one of its own key messages (outside a
// recording) before its widgets see it: the key-downs of Esc, so the window
// never closes on Esc, and of Enter, and every key message of F10, so F10
// never opens a window menu. Text input is never swallowed: a "y" typed into
// the name field arrives although its character code (121) is F10's key code.
bool WindowSwallowsKey(const KeyMessage& message);

} // namespace tq580
