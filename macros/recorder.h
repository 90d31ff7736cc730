#pragma once
// The recorder: key messages captured while recording become the events of the
// selected user macro, each event's delay being the time to the next one.
// Window-independent: a key capture backend turns keystrokes into KeyMessage
// values and feeds them in on the window thread, with the time of day.
#include "macros/macro_editor.h"
#include "macros/macro_store.h"
#include "macros/recorder_state.h"

#include <cstdint>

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

// One key message while recording. `nowMsOfDay` is the time of day in
// milliseconds (MillisecondsOfDayUtc, or a test's clock).
RecordOutcome RecordKeyMessage(MacroEditor& editor, MacroStore& store, const KeyMessage& message,
                               std::int32_t nowMsOfDay);

} // namespace tq580
