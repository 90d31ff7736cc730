/*
 * Checks recording of key messages into the selected user macro. ToggleRecording starts and stops
 * a session on an editor and a store. In between, RecordKeyMessage takes each key message, stamped
 * with a time the test sets, and returns an outcome; a recorded message adds an event and editor
 * lines. Stopping writes the event count into the slot. Separate tests cover the millisecond
 * timer, the record button label and which window keys are swallowed.
 */
#include "macros/recorder.h"

#include "macros/key_table.h"
#include "tests/common/two_macros.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tq580 {
namespace {

using TimePoint = std::chrono::steady_clock::time_point;
TimePoint At(std::int64_t ms) {
    // Times are offsets from the steady clock's epoch, so each test picks exact millisecond
    // stamps.
    return TimePoint(std::chrono::milliseconds(ms));
}

constexpr std::uint32_t kVkA = 65, kVkB = 66, kVkEsc = 27, kVkAlt = 164;

// A macro list with two macros, the second selected, and a clock the test moves.
class Recorder : public ::testing::Test, protected test::TwoMacros {
  protected:
    RecordOutcome Send(KeyMessageKind kind, std::uint32_t vk, std::int64_t at) {
        return RecordKeyMessage(editor, store, KeyMessage{kind, vk}, At(at));
    }
    RecordOutcome Down(std::uint32_t vk, std::int64_t at = 0) {
        return Send(KeyMessageKind::KeyDown, vk, at);
    }
    RecordOutcome Up(std::uint32_t vk, std::int64_t at = 0) { return Send(KeyMessageKind::KeyUp, vk, at); }

    // The fixture selects the second macro, so recordings land in user slot 1.
    const MacroRecord& Recorded() const { return store.userMacros[1]; }
};

TEST_F(Recorder, RecordsPressesReleasesAndTheGapsBetweenThem) {
    ASSERT_TRUE(ToggleRecording(editor, store));
    EXPECT_EQ(Down(kVkA, 1000), RecordOutcome::Recorded);
    EXPECT_EQ(Up(kVkA, 1100), RecordOutcome::Recorded);
    EXPECT_EQ(Down(kVkB, 1300), RecordOutcome::Recorded);
    EXPECT_EQ(Up(kVkB, 1400), RecordOutcome::Recorded);
    EXPECT_EQ(Recorded().eventCount, 0) << "counted only when recording stops";
    EXPECT_FALSE(ToggleRecording(editor, store));

    const MacroRecord& r = Recorded();
    ASSERT_EQ(r.eventCount, 4);
    // An event's delay is the gap to the next event: 1000 to 1100 gives 100, 1100 to 1300 gives
    // 200, and 1300 to 1400 gives 100. Virtual keys 65 and 66 are stored as codes 4 and 5.
    EXPECT_EQ(r.events[0], (MacroEvent{4, kPress, 100}));
    EXPECT_EQ(r.events[1], (MacroEvent{4, kRelease, 200}));
    EXPECT_EQ(r.events[2], (MacroEvent{5, kPress, 100}));
    EXPECT_EQ(r.events[3], (MacroEvent{5, kRelease, 30}));
    EXPECT_EQ(r.name, "second");
    EXPECT_EQ(store.currentMacro, 1);
    // Key lines and delay lines alternate, with a delay line only between events, so 4 events give
    // 7 lines.
    EXPECT_EQ(editor.eventLines, (std::vector<std::string>{"[↓]A", "    100ms", "[↑]A", "    200ms", "[↓]B",
                                                           "    100ms", "[↑]B"}));
    EXPECT_EQ(editor.pressCount, 2);
    EXPECT_EQ(editor.releaseCount, 2);
}

TEST_F(Recorder, StartingResetsTheSlotAndStoppingAtOnceLeavesItEmpty) {
    MacroRecord& slot = store.userMacros[1];
    slot.looping = 1;
    slot.loopCount = 9;
    slot.eventCount = 3;
    slot.events[0] = {4, kPress, 50};
    editor.eventLines = {"old"};
    editor.pressCount = 5;

    ASSERT_TRUE(ToggleRecording(editor, store));
    // Starting clears the events, looping and count, sets the loop count to 1 and keeps the name;
    // the editor's lines, counters and loop field are reset too.
    EXPECT_EQ(slot.eventCount, 0);
    EXPECT_EQ(slot.events[0], MacroEvent{});
    EXPECT_EQ(slot.looping, 0);
    EXPECT_EQ(slot.loopCount, 1);
    EXPECT_EQ(slot.name, "second");
    EXPECT_TRUE(editor.eventLines.empty());
    EXPECT_EQ(editor.pressCount, 0);
    EXPECT_EQ(editor.loopCountText, "1");
    EXPECT_FALSE(editor.loopCountEnabled);

    EXPECT_FALSE(ToggleRecording(editor, store));
    EXPECT_EQ(slot.eventCount, 0);
    EXPECT_EQ(store.userMacros[kBlankSlot], MacroRecord{});
}

TEST_F(Recorder, SinglePressKeepsTheBlankDelay) {
    ToggleRecording(editor, store);
    Down(kVkA, 500);
    ToggleRecording(editor, store);
    ASSERT_EQ(Recorded().eventCount, 1);
    // A lone press has no later event, so its delay stays 0.
    EXPECT_EQ(Recorded().events[0], (MacroEvent{4, kPress, 0}));
}

TEST_F(Recorder, IgnoresAutoRepeatAndKeysHeldBeforeTheStart) {
    ToggleRecording(editor, store);
    // A release of a key that was not pressed during recording is ignored.
    EXPECT_EQ(Up(kVkB, 10), RecordOutcome::NotHeld) << "B was down before recording started";
    EXPECT_EQ(Down(kVkA, 20), RecordOutcome::Recorded);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Down(kVkA, 50 + 30 * i), RecordOutcome::Repeat);
    EXPECT_EQ(Up(kVkA, 300), RecordOutcome::Recorded);
    ToggleRecording(editor, store);
    ASSERT_EQ(Recorded().eventCount, 2);
    EXPECT_EQ(Recorded().events[0].delayMs, 280);
}

TEST_F(Recorder, RecordsEscAndAltCombinations) {
    ToggleRecording(editor, store);
    Down(kVkEsc);
    Up(kVkEsc);
    // While recording, Alt's down arrives as a system message and its release as a plain key-up;
    // both are stored with code 226.
    EXPECT_EQ(Send(KeyMessageKind::SysKeyDown, kVkAlt, 0), RecordOutcome::Recorded);
    EXPECT_EQ(Send(KeyMessageKind::SysKeyDown, kVkA, 0), RecordOutcome::Recorded);
    EXPECT_EQ(Send(KeyMessageKind::SysKeyUp, kVkA, 0), RecordOutcome::Recorded);
    EXPECT_EQ(Send(KeyMessageKind::KeyUp, kVkAlt, 0), RecordOutcome::Recorded);
    ToggleRecording(editor, store);
    const MacroRecord& r = Recorded();
    ASSERT_EQ(r.eventCount, 6);
    EXPECT_EQ(editor.eventLines[0], "[↓]ESCAPE");
    EXPECT_EQ(editor.eventLines[2], "[↑]ESCAPE");
    EXPECT_EQ(r.events[2].code, 226);
    EXPECT_EQ(r.events[2].kind, kPress);
    EXPECT_EQ(r.events[5].code, 226);
    EXPECT_EQ(r.events[5].kind, kRelease);
}

TEST_F(Recorder, StopsTakingPressesAt108AndEventsAt216) {
    ToggleRecording(editor, store);
    for (int i = 0; i < 99; ++i) {
        ASSERT_EQ(Down(kVkA), RecordOutcome::Recorded);
        ASSERT_EQ(Up(kVkA), RecordOutcome::Recorded);
    }
    // 99 press/release pairs give 198 events and 99 presses; nine more held presses bring this to
    // 108 presses and 207 events.
    for (std::uint32_t key = kVkB; key < kVkB + 9; ++key)
        ASSERT_EQ(Down(key), RecordOutcome::Recorded);
    EXPECT_EQ(editor.pressCount, 108);
    EXPECT_EQ(Down(kVkEsc), RecordOutcome::PressLimit) << "the 109th press";
    // The press limit refuses new presses, but releases of the nine held keys are still recorded,
    // ending at 216 events.
    for (std::uint32_t key = kVkB; key < kVkB + 9; ++key)
        EXPECT_EQ(Up(key), RecordOutcome::Recorded) << key;
    EXPECT_EQ(editor.recorder.recordedCount, 216);
    EXPECT_EQ(Down(kVkA), RecordOutcome::Full);
    EXPECT_EQ(Up(kVkA), RecordOutcome::Full);
    ToggleRecording(editor, store);
    EXPECT_EQ(Recorded().eventCount, 216);
    EXPECT_EQ(editor.releaseCount, 108);
    // 216 key lines plus 215 delay lines between them.
    EXPECT_EQ(editor.eventLines.size(), 431u);
}

TEST_F(Recorder, NeverHoldsMoreThanNineKeys) {
    ToggleRecording(editor, store);
    for (std::uint32_t key = kVkA; key < kVkA + 9; ++key)
        ASSERT_EQ(Down(key), RecordOutcome::Recorded);
    // With nine keys held, a tenth press is refused; that key was never held, so its release is
    // NotHeld.
    EXPECT_EQ(Down(kVkA + 9), RecordOutcome::HandsFull);
    EXPECT_EQ(editor.recorder.heldKeyCount, 9);
    EXPECT_EQ(Up(kVkA + 9), RecordOutcome::NotHeld);
    EXPECT_EQ(Up(kVkA + 4), RecordOutcome::Recorded);
    EXPECT_EQ(editor.recorder.heldKeyCount, 8);
    EXPECT_EQ(editor.recorder.heldKeys[4], kVkA + 5) << "later keys move down";
    EXPECT_EQ(editor.recorder.heldKeys[8], 0);
    EXPECT_EQ(Down(kVkA + 9), RecordOutcome::Recorded) << "a place is free again";
    ToggleRecording(editor, store);
    // Nine presses, one release and one new press make 11 events.
    EXPECT_EQ(Recorded().eventCount, 11);
}

TEST_F(Recorder, DelaysComeFromTheMonotonicClockCappedAt65535) {
    struct Case {
        const char* label;
        std::int64_t first, second;
        std::uint16_t delay;
    };
    // Times in ms of the monotonic clock; 86 400 000 is one day after its start.
    const Case cases[] = {
        {"200 ms", 1000, 1200, 200},
        {"70 s", 5000, 75000, 65535},
        {"across a day boundary of the clock", 86'399'900, 86'400'100, 200},
        {"same moment", 42, 42, 0},
        {"stamped before the previous key", 500, 400, 0},
        {"sub-millisecond parts are dropped", 10, 11, 1},
    };
    // Gaps over 65535 ms are capped, a stamp earlier than the last one gives 0, and partial
    // milliseconds are dropped. 86,399,900 to 86,400,100 gives 200, with no wrap at a day. Each
    // case starts a fresh session, which resets the slot.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ToggleRecording(editor, store);
        Down(kVkA, c.first);
        Up(kVkA, c.second);
        ToggleRecording(editor, store);
        EXPECT_EQ(Recorded().events[0].delayMs, c.delay);
    }
}

TEST(ElapsedMs, MeasuresFromTheLastCall) {
    struct Step {
        std::chrono::steady_clock::duration now;
        std::uint16_t elapsed;
    };
    using std::chrono::microseconds;
    using std::chrono::milliseconds;
    // The first call has nothing to measure from and returns 0. Every call stores its time, even
    // one that returns 0 or a capped value. 999 µs past 1300 ms truncates to 0, 200000 ms caps at
    // 65535, 100 ms lies before the last stamp and gives 0, and 165 ms then measures 65.
    const Step steps[] = {
        {milliseconds(1234), 0}, // nothing to measure from
        {milliseconds(1300), 66},       {milliseconds(1300) + microseconds(999), 0},
        {milliseconds(200'000), 65535}, {milliseconds(100), 0}, // earlier than the last call
        {milliseconds(165), 65},
    };
    RecorderState state;
    for (const Step& step : steps) {
        EXPECT_EQ(ElapsedMs(state, TimePoint(step.now)), step.elapsed);
        EXPECT_EQ(state.clockStamp, TimePoint(step.now));
    }
}

TEST(RecordHotSpot, SaysStopWhileRecording) {
    // The first flag says whether a recording is running, the second whether English text is used.
    EXPECT_EQ(RecordHotSpotLabel(true, true), "Stop");
    EXPECT_EQ(RecordHotSpotLabel(true, false), "停止");
    EXPECT_EQ(RecordHotSpotLabel(false, true), "Record");
    EXPECT_EQ(RecordHotSpotLabel(false, false), "录制");
    EXPECT_NE(FocusOnlyRecordingNotice(true), FocusOnlyRecordingNotice(false));
}

TEST(WindowKeys, SwallowsEscAndEnterDownsAndF10ButNoText) {
    using K = KeyMessageKind;
    struct Case {
        K kind;
        std::uint32_t code;
        bool swallowed;
    };
    // Esc is swallowed on key down and system key down, and Enter on key down, but neither on key
    // up. F10 (121) is swallowed on down, up and system down, and letters pass through.
    const Case cases[] = {
        {K::KeyDown, kVkEsc, true}, {K::KeyUp, kVkEsc, false},     {K::KeyDown, 13, true},
        {K::KeyUp, 13, false},      {K::SysKeyDown, kVkEsc, true}, {K::KeyDown, 121, true},
        {K::KeyUp, 121, true},      {K::SysKeyDown, 121, true},    {K::KeyDown, kVkA, false},
        {K::KeyDown, 89, false}, // the Y key
    };
    for (const Case& c : cases)
        EXPECT_EQ(WindowSwallowsKey({c.kind, c.code}), c.swallowed)
            << static_cast<std::uint32_t>(c.kind) << " " << c.code;
}

TEST_F(Recorder, NeedsAMacroToStartButCanAlwaysStop) {
    MacroEditor empty;
    // With an empty macro list, starting fails and key messages return NotRecording.
    EXPECT_FALSE(ToggleRecording(empty, store));
    EXPECT_FALSE(empty.recorder.isRecording);
    EXPECT_EQ(RecordKeyMessage(empty, store, {KeyMessageKind::KeyDown, kVkA}, At(0)),
              RecordOutcome::NotRecording);

    ASSERT_TRUE(ToggleRecording(editor, store));
    Down(kVkA);
    editor.macroList.clear(); // e.g. an import of an empty file while recording
    // Stopping still works after the list empties, and the one recorded event is still committed
    // to slot 1.
    EXPECT_FALSE(ToggleRecording(editor, store));
    EXPECT_FALSE(editor.recorder.isRecording);
    EXPECT_EQ(Recorded().eventCount, 1);
}

TEST_F(Recorder, RecordsIntoTheFirstMacroWithoutSelection) {
    // With no selection (-1), recording goes to the first macro and currentMacro follows it to 0.
    editor.macroListSelection = -1;
    ToggleRecording(editor, store);
    Down(kVkA);
    ToggleRecording(editor, store);
    EXPECT_EQ(store.userMacros[0].eventCount, 1);
    EXPECT_EQ(store.userMacros[0].name, "first");
    EXPECT_EQ(store.currentMacro, 0);
}

} // namespace
} // namespace tq580
