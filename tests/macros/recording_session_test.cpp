/*
 * Drives a RecordingSession against two fake key captures: a system-wide one that the test can
 * make fail, and a focused-window one behind it. It checks what reaches the editor and the
 * selected macro record. Keys typed into a capture are queued and each one fires the wake
 * callback. drain moves queued keys into the editor and the record on the calling thread. toggle
 * starts or stops recording, and a stop also takes in keys still queued. Stopping, calling stop or
 * destroying the session gives the keyboard back.
 */
#include "macros/recording_session.h"

#include "macros/recorder.h"
#include "tests/common/fake_key_capture.h"
#include "tests/common/two_macros.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tq580 {
namespace {

using test::FakeKeyCapture;
using Lines = std::vector<std::string>;

// Raw key numbers fed to the fake captures; the record stores its own codes instead, as the
// expectations below show (A becomes 4 and B becomes 5).
constexpr std::uint8_t kVkA = 65, kVkB = 66, kVkEsc = 27, kVkShift = 160;

// Two macros, the second selected; a system-wide capture that can be made to
// fail and the window's own keys behind it, both typed by the test.
class Session : public ::testing::Test, protected test::TwoMacros {
  protected:
    // The second macro, the one the session records into.
    const MacroRecord& Recorded() const { return store.userMacros[1]; }

    FakeKeyCapture system{CaptureReach::System};
    FakeKeyCapture window{CaptureReach::FocusedWindow};
    // Atomic because the wake callback also runs on the typist thread in the threading test.
    std::atomic<int> wakes{0};
    // Declared after the captures and the counter it refers to, so it is built after them and
    // destroyed before them, and its destructor can still stop a live capture. Captures are tried
    // in list order: system first, then window as the fallback.
    RecordingSession session{editor, store, {&system, &window}, [this] { ++wakes; }};
};

TEST_F(Session, RecordsTwoKeysWithTheGapBetweenThem) {
    ASSERT_TRUE(session.toggle());
    EXPECT_TRUE(system.started());
    EXPECT_EQ(session.reach(), CaptureReach::System);
    system.tap(kVkA, 1000);
    system.press(kVkB, 1200);
    system.release(kVkB, 1250);
    EXPECT_EQ(wakes.load(), 4);
    EXPECT_EQ(session.drain(), 4);
    EXPECT_EQ(editor.eventLines, (Lines{"[↓]A", "    0ms", "[↑]A", "    200ms", "[↓]B", "    50ms", "[↑]B"}));
    EXPECT_FALSE(session.toggle());
    EXPECT_FALSE(system.started()) << "the keyboard is given back at stop";

    // Each event holds the gap to the next one. A is pressed and released at 1000 (0 ms), B is
    // pressed at 1200 (200 ms) and released at 1250 (50 ms).
    const MacroRecord& r = Recorded();
    ASSERT_EQ(r.eventCount, 4);
    EXPECT_EQ(r.events[0], (MacroEvent{4, kPress, 0}));
    EXPECT_EQ(r.events[1], (MacroEvent{4, kRelease, 200}));
    EXPECT_EQ(r.events[2], (MacroEvent{5, kPress, 50}));
    EXPECT_EQ(r.events[3], (MacroEvent{5, kRelease, 30})) << "the last event keeps the placeholder";
}

TEST_F(Session, KeysStillQueuedAtStopAreRecordedAndLaterOnesAreNot) {
    session.toggle();
    system.tap(kVkA, 10);
    session.toggle(); // no drain in between
    // The stop took in the tap's two queued events without any drain call.
    EXPECT_EQ(Recorded().eventCount, 2);
    system.tap(kVkB, 20); // not started: nothing arrives
    EXPECT_EQ(session.drain(), 0);
    EXPECT_EQ(Recorded().eventCount, 2);
}

TEST_F(Session, ACaptureThatEndsBySelfEndsTheRecordingKeepingItsKeys) {
    ASSERT_TRUE(session.toggle());
    system.tap(kVkA, 10);
    system.endBySelf("lost");
    EXPECT_EQ(wakes.load(), 3) << "the end wakes the window like a key";
    EXPECT_TRUE(session.recording()) << "until the window thread drains";
    // Drain counts the two key events but not the end; handling the end is what stops the
    // recording and keeps its message.
    EXPECT_EQ(session.drain(), 2);
    EXPECT_FALSE(session.recording());
    EXPECT_EQ(session.endError(), "lost");
    EXPECT_EQ(Recorded().eventCount, 2);
    EXPECT_EQ(system.stops, 1);

    // The next recording starts clean; an end after its stop is old news.
    ASSERT_TRUE(session.toggle());
    EXPECT_TRUE(session.endError().empty());
    EXPECT_FALSE(session.toggle());
    system.endBySelf("late");
    session.drain();
    EXPECT_TRUE(session.endError().empty());
}

TEST_F(Session, ThePressLimitKeyHeldBeforeTheStartAndEsc) {
    constexpr std::uint8_t kVkK = 75;
    session.toggle();
    system.release(kVkShift, 1); // held before the start: its release is ignored
    system.tap(kVkEsc, 2);       // recorded like any key; nothing closes
    for (int i = 0; i < 98; ++i)
        system.tap(kVkA, 3 + i);
    for (std::uint8_t key = kVkB; key < kVkB + 9; ++key) // nine keys held: 108 presses
        system.press(key, 200);
    system.press(kVkK, 300); // the 109th press
    for (std::uint8_t key = kVkB; key < kVkB + 9; ++key)
        system.release(key, 400);
    system.release(kVkK, 500);
    session.drain();
    // The Esc tap plus 98 A taps make 99 presses, and the nine held keys bring that to 108. K's
    // press is refused, and so is its later release. Shift's release is not counted because Shift
    // was pressed before the start.
    EXPECT_EQ(editor.pressCount, 108);
    EXPECT_EQ(editor.releaseCount, 108);
    session.toggle();

    const MacroRecord& r = Recorded();
    // 108 presses plus 108 releases; event 0 is the Esc press, stored as code 41.
    ASSERT_EQ(r.eventCount, 216);
    EXPECT_EQ(r.events[0], (MacroEvent{41, kPress, 0}));
    EXPECT_EQ(r.events[1].code, 41);
    EXPECT_EQ(r.events[1].kind, kRelease);
    for (int k = 0; k < 216; ++k)
        EXPECT_NE(r.events[static_cast<std::size_t>(k)].code, 14) << "K at " << k;
    EXPECT_EQ(r.events[215], (MacroEvent{13, kRelease, 30})) << "the release of the ninth held key (J)";
}

TEST_F(Session, FallsBackToTheWindowsKeysWhenTheGrabFails) {
    system.failWith = "another program holds the keyboard";
    // The system grab fails, yet toggle still starts recording through the window capture and
    // keeps the failure text.
    ASSERT_TRUE(session.toggle());
    EXPECT_EQ(session.reach(), CaptureReach::FocusedWindow);
    EXPECT_EQ(session.captureErrors(), (Lines{"another program holds the keyboard"}));
    window.tap(kVkA, 5);
    EXPECT_EQ(session.drain(), 2);
    session.toggle();
    EXPECT_FALSE(window.started());
    EXPECT_EQ(session.reach(), std::nullopt);

    system.failWith.clear();
    // With the grab working again, the last start's errors are cleared and the window capture is
    // never started.
    session.toggle();
    EXPECT_EQ(session.reach(), CaptureReach::System);
    EXPECT_TRUE(session.captureErrors().empty());
    EXPECT_FALSE(window.started());
}

TEST_F(Session, WithoutAnyCaptureRecordingRunsAndNothingArrives) {
    system.failWith = "no display";
    window.failWith = "no window";
    ASSERT_TRUE(session.toggle());
    EXPECT_TRUE(session.recording());
    EXPECT_EQ(session.reach(), std::nullopt);
    EXPECT_EQ(session.captureErrors().size(), 2u);
    EXPECT_FALSE(session.toggle());
    EXPECT_EQ(Recorded().eventCount, 0);
}

TEST_F(Session, NothingToRecordIntoStartsNoCapture) {
    // With no macros there is no slot to record into, so toggle refuses before starting any
    // capture.
    editor.macroList.clear();
    EXPECT_FALSE(session.toggle());
    EXPECT_EQ(system.starts, 0);
    EXPECT_EQ(window.starts, 0);
}

TEST_F(Session, LeavingThePageOrDestroyingTheSessionGivesTheKeyboardBack) {
    session.stop(); // not recording: nothing
    EXPECT_EQ(system.stops, 0);
    session.toggle();
    system.press(kVkA, 1);
    session.stop();
    EXPECT_FALSE(session.recording());
    EXPECT_FALSE(system.started());
    EXPECT_EQ(Recorded().eventCount, 1);

    FakeKeyCapture grab;
    {
        // Empty wake callback. Leaving the scope destroys the session while it is still recording.
        RecordingSession scoped(editor, store, {&grab}, {});
        scoped.toggle();
        EXPECT_TRUE(grab.started());
    }
    EXPECT_FALSE(grab.started());
    EXPECT_FALSE(editor.recorder.isRecording);
}

// Keys arrive on the capture's own thread while the window thread drains.
TEST_F(Session, KeysFromAnotherThreadAreAllRecordedInOrder) {
    session.toggle();
    std::thread typist([this] {
        for (int i = 0; i < 50; ++i) {
            const auto key = static_cast<std::uint8_t>(kVkA + i % 26);
            system.press(key, 10 * i);
            system.release(key, 10 * i + 5);
        }
    });
    int recorded = 0;
    // At 100 µs a poll, 100000 polls bound a hang at about 10 s.
    for (int spin = 0; recorded < 100 && spin < 100000; ++spin) { // at most ~10 s: a bound on a hang
        recorded += session.drain();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    typist.join();
    EXPECT_EQ(recorded, 100);
    EXPECT_EQ(wakes.load(), 100);
    session.toggle();
    const MacroRecord& r = Recorded();
    ASSERT_EQ(r.eventCount, 100);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(r.events[static_cast<std::size_t>(2 * i)].code, 4 + i % 26);
        // Key i is pressed at 10i and released at 10i+5, so every press stores a 5 ms gap.
        EXPECT_EQ(r.events[static_cast<std::size_t>(2 * i)].delayMs, 5);
    }
}

// The player may play the slot being recorded: it sees no events until the
// recording stops.
TEST_F(Session, ThePlayerSeesAnEmptySlotWhileItIsRecorded) {
    session.toggle();
    system.tap(kVkA, 1);
    session.drain();
    // While recording, the slot reads empty through both snapshot routes; after the stop, function
    // 42's snapshot holds the two events.
    EXPECT_EQ(SnapshotUserMacro(store, 1).eventCount, 0);
    EXPECT_EQ(SnapshotMacroForFunction(store, 42)->eventCount, 0);
    session.toggle();
    EXPECT_EQ(SnapshotMacroForFunction(store, 42)->eventCount, 2);
}

TEST(KeyMessages, CapturedKeysBecomeKeyDownsAndUps) {
    // Only the down flag decides between KeyDown and KeyUp; the key number is carried over
    // unchanged.
    const KeyMessage down = KeyMessageFor({kVkA, true, {}});
    const KeyMessage up = KeyMessageFor({kVkA, false, {}});
    EXPECT_EQ(down.kind, KeyMessageKind::KeyDown);
    EXPECT_EQ(up.kind, KeyMessageKind::KeyUp);
    EXPECT_EQ(up.keyCode, kVkA);
}

} // namespace
} // namespace tq580
