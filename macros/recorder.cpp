#include "macros/recorder.h"

#include "macros/key_table.h"

#include <algorithm>
#include <chrono>

namespace tq580 {

std::uint16_t ElapsedMs(RecorderState& state, std::int32_t nowMsOfDay) {
    std::int64_t g = static_cast<std::int64_t>(nowMsOfDay) - state.clockStamp;
    state.clockStamp = nowMsOfDay;
    if (g < 0) g += kMsPerDay;
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(g, 0, kMaxRecordedDelayMs));
}

std::int32_t MillisecondsOfDayUtc() {
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    const auto sinceMidnight = now - floor<days>(now);
    return static_cast<std::int32_t>(sinceMidnight.count());
}

bool ToggleRecording(MacroEditor& editor, MacroStore& store) {
    RecorderState& rec = editor.recorder;
    if (rec.isRecording) {
        rec.isRecording = false;
        std::lock_guard lock(store.mutex);
        store.userMacros[static_cast<std::size_t>(rec.recordMacro)].eventCount =
            static_cast<std::uint8_t>(rec.recordedCount);
        return false;
    }
    if (editor.macroList.empty()) return false;
    const int items = static_cast<int>(editor.macroList.size());
    int m = editor.macroListSelection;
    if (m < 0 || m >= items) m = 0;
    m = std::min(m, kMaxUserMacros - 1);
    const std::string name = editor.macroList[static_cast<std::size_t>(m)];

    rec.isRecording = true;
    rec.heldKeyCount = 0;
    rec.heldKeys.fill(0);
    rec.recordMacro = m;
    rec.recordedCount = 0;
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
    editor.loopCountText = std::string("1");
    editor.loopCountEnabled = false;
    editor.eventLines.clear();
    editor.eventListSelection = -1;
    return true;
}

RecordOutcome RecordKeyMessage(MacroEditor& editor, MacroStore& store, const KeyMessage& message,
                               std::int32_t nowMsOfDay) {
    RecorderState& rec = editor.recorder;
    if (!rec.isRecording) return RecordOutcome::NotRecording;

    const auto number = static_cast<std::uint32_t>(message.kind);
    const bool down = message.kind == KeyMessageKind::KeyDown || message.kind == KeyMessageKind::SysKeyDown;
    const auto remember = [&] {
        rec.lastMessage = number;
        rec.lastKeyCode = message.keyCode;
    };
    if (number == rec.lastMessage && message.keyCode == rec.lastKeyCode) {
        remember();
        return RecordOutcome::Repeat;
    }
    if (rec.recordedCount >= kMaxRecordedEvents) {
        remember();
        return RecordOutcome::Full;
    }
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
        const auto it = std::find(held, end, key);
        if (it == end) return RecordOutcome::NotHeld;
        std::move(it + 1, end, it);
        *(end - 1) = 0;
        --rec.heldKeyCount;
        kind = kRelease;
    }

    const int k = rec.recordedCount;
    const std::uint16_t gap = ElapsedMs(rec, nowMsOfDay);
    {
        std::lock_guard lock(store.mutex);
        auto& events = store.userMacros[static_cast<std::size_t>(rec.recordMacro)].events;
        MacroEvent& event = events[static_cast<std::size_t>(k)];
        event.code = VkToUsage(key);
        event.kind = kind;
        if (k > 0) {
            events[static_cast<std::size_t>(k - 1)].delayMs = gap;
            event.delayMs = kPlaceholderDelayMs;
        }
    }
    AppendEventLines(editor, store, rec.recordMacro, k);
    ++rec.recordedCount;
    remember();
    return RecordOutcome::Recorded;
}

} // namespace tq580
