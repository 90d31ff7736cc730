/*
 * Turns captured key messages into the events of one user macro. ToggleRecording picks the target
 * slot, resets it and zeroes the recorder's counters. RecordKeyMessage then filters each message
 * (auto-repeat, event and press limits, the held-key list) and writes a press or release event,
 * moving the time since the previous keystroke into that earlier event's delay. Writes to
 * store.userMacros happen under store.mutex, while the RecorderState inside the editor is changed
 * without it. Stopping copies recordedCount into the slot's eventCount.
 */
#include "macros/recorder.h"

#include "common/texts.h"
#include "macros/key_table.h"

#include <algorithm>

namespace tq580 {

namespace {

// Windows virtual-key codes, compared only by WindowSwallowsKey.
constexpr std::uint32_t kVkEnter = 13;
constexpr std::uint32_t kVkEsc = 27;
constexpr std::uint32_t kVkF10 = 121;

} // namespace

std::uint16_t ElapsedMs(RecorderState& state, std::chrono::steady_clock::time_point now) {
    using std::chrono::milliseconds;
    const auto previous = state.clockStamp;
    state.clockStamp = now;
    // The stamp moves to `now` even when 0 is returned, so the next gap is measured from this
    // call.
    if (!previous || now <= *previous) return 0;
    const auto g = std::chrono::duration_cast<milliseconds>(now - *previous).count();
    // A 70 s gap, 70000 ms, is cut to 65535 so it fits the 16-bit delay.
    return static_cast<std::uint16_t>(std::min<std::int64_t>(g, kMaxRecordedDelayMs));
}

std::string_view RecordHotSpotLabel(bool recording, bool english) {
    const LanguageFlag language = english ? 1 : 0;
    return recording ? text::StopRecording.in(language) : text::Record.in(language);
}

std::string_view FocusOnlyRecordingNotice(bool english) {
    return text::FocusOnlyRecording.in(english ? 1 : 0);
}

bool WindowSwallowsKey(const KeyMessage& message) {
    const bool down = message.kind == KeyMessageKind::KeyDown || message.kind == KeyMessageKind::SysKeyDown;
    // Only the key-downs of Esc and Enter are swallowed; their key-ups reach the widgets.
    if (down && (message.keyCode == kVkEsc || message.keyCode == kVkEnter)) return true;
    return message.keyCode == kVkF10;
}

bool ToggleRecording(MacroEditor& editor, MacroStore& store) {
    RecorderState& rec = editor.recorder;
    // Stopping leaves the recorded events in place and only stores how many there are.
    if (rec.isRecording) {
        rec.isRecording = false;
        std::lock_guard lock(store.mutex);
        store.userMacros[static_cast<std::size_t>(rec.recordMacro)].eventCount =
            static_cast<std::uint8_t>(rec.recordedCount);
        return false;
    }
    // With no macro in the list, recording stays off and the caller starts no capture.
    if (editor.macroList.empty()) return false;
    const int items = static_cast<int>(editor.macroList.size());
    int m = editor.macroListSelection;
    // A selection outside the list falls back to the first macro, and the index is then held at
    // most kMaxUserMacros - 1.
    if (m < 0 || m >= items) m = 0;
    m = std::min(m, kMaxUserMacros - 1);
    // The name comes from the editor's list, so SetMacroName can restore it after the blank slot
    // is copied over the target.
    const std::string name = editor.macroList[static_cast<std::size_t>(m)];

    rec.isRecording = true;
    rec.heldKeyCount = 0;
    rec.heldKeys.fill(0);
    rec.recordMacro = m;
    rec.recordedCount = 0;
    // The press and release counts are per recording; the press count is checked against
    // kMaxRecordedPresses.
    editor.pressCount = 0;
    editor.releaseCount = 0;
    {
        std::lock_guard lock(store.mutex);
        MacroRecord& slot = store.userMacros[static_cast<std::size_t>(m)];
        slot = store.userMacros[kBlankSlot];
        SetMacroName(slot, name);
        store.currentMacro = m;
        slot.looping = 0;
        slot.loopCount = 1;
    }
    // Keeps the editor's loop field in step with the slot's loopCount of 1.
    editor.loopCountText = std::string("1");
    editor.loopCountEnabled = false;
    editor.eventLines.clear();
    editor.eventListSelection = -1;
    return true;
}

RecordOutcome RecordKeyMessage(MacroEditor& editor, MacroStore& store, const KeyMessage& message,
                               std::chrono::steady_clock::time_point at) {
    RecorderState& rec = editor.recorder;
    if (!rec.isRecording) return RecordOutcome::NotRecording;

    const auto number = static_cast<std::uint32_t>(message.kind);
    const bool down = message.kind == KeyMessageKind::KeyDown || message.kind == KeyMessageKind::SysKeyDown;
    const auto remember = [&] {
        rec.lastMessage = number;
        rec.lastKeyCode = message.keyCode;
    };
    // A held key repeats the same KeyDown, for example KeyDown 65 again and again. Only the first
    // one passes this check, while a press followed by its release passes because the message
    // numbers differ.
    if (number == rec.lastMessage && message.keyCode == rec.lastKeyCode) {
        remember();
        return RecordOutcome::Repeat;
    }
    // The message is remembered even when the macro is full, so its auto-repeats report Repeat
    // instead of Full.
    if (rec.recordedCount >= kMaxRecordedEvents) {
        remember();
        return RecordOutcome::Full;
    }
    // Refusals from here on do not remember the message, so an identical next message is judged
    // again.
    if (down && editor.pressCount >= kMaxRecordedPresses) return RecordOutcome::PressLimit;

    const auto key = static_cast<std::uint8_t>(message.keyCode);
    std::uint8_t kind = 0;
    if (down) {
        // heldKeys has nine places; a tenth simultaneous press is not recorded.
        if (rec.heldKeyCount >= kMaxHeldKeys) return RecordOutcome::HandsFull;
        rec.heldKeys[static_cast<std::size_t>(rec.heldKeyCount++)] = key;
        kind = kPress;
    } else {
        const auto held = rec.heldKeys.begin();
        const auto end = held + rec.heldKeyCount;
        // Removing a released key shifts the later keys down to keep the order of pressing. Held
        // {A, B, C} with B released becomes {A, C, 0} and a count of 2.
        const auto it = std::find(held, end, key);
        if (it == end) return RecordOutcome::NotHeld;
        std::move(it + 1, end, it);
        *(end - 1) = 0;
        --rec.heldKeyCount;
        kind = kRelease;
    }

    const int k = rec.recordedCount;
    // ElapsedMs is only reached for messages that become events, so each gap spans two recorded
    // keystrokes.
    const std::uint16_t gap = ElapsedMs(rec, at);
    {
        std::lock_guard lock(store.mutex);
        auto& events = store.userMacros[static_cast<std::size_t>(rec.recordMacro)].events;
        MacroEvent& event = events[static_cast<std::size_t>(k)];
        event.code = VkToUsage(key);
        event.kind = kind;
        // The gap belongs to the previous event, and the new one gets the placeholder until the
        // next event replaces it. Pressing A and releasing it 120 ms later gives event 0 a delay
        // of 120 and event 1 a delay of 30.
        if (k > 0) {
            events[static_cast<std::size_t>(k - 1)].delayMs = gap;
            event.delayMs = kPlaceholderDelayMs;
        }
    }
    // Runs before recordedCount is incremented, so k is the index of the event just written.
    AppendEventLines(editor, store, rec.recordMacro, k);
    ++rec.recordedCount;
    remember();
    return RecordOutcome::Recorded;
}

} // namespace tq580
