#pragma once
// The reader of the mouse's button events (input reports of ID 6), and their
// hand-over to the macro player.
#include "device/clock.h"
#include "device/device_link.h"
#include "model/reports.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <thread>

namespace tq580 {

// Shared between the reader (sets flags to 1) and the player (clears them).
// The bytes of a press are stored before actionPending, so a thread that sees
// the pending flag (acquire) sees them. After storing actionPending or
// stopRequested the reader calls notify_all() on it: the player may wait with
// atomic::wait instead of polling.
struct ButtonHandOver {
    // 1: a press (or a requested function) waits for the player, or is being
    // performed. kHandOverClaimed: a writer is filling in the fields below; a
    // writer claims the idle hand-over with a compare-exchange from 0, so the
    // reader and the owner's requests never mix their fields.
    std::atomic<std::uint32_t> actionPending{0};
    std::atomic<std::uint8_t> pressedButtonByte{0}; // byte 1 of that press: 0xF0 + hardware id
    // Byte 2 of that same press: for a DPI-step button the mouse's new step.
    std::atomic<std::uint8_t> pressedValueByte{0};
    // When that press report was read (Clock time since its epoch, in
    // Clock::Duration ticks; 0: not known): a macro's timeline starts there.
    std::atomic<Clock::Duration::rep> pressedAt{0};
    std::atomic<std::uint32_t> stopRequested{0}; // 1: the playing action is to end after its repetition
    // A function code the owner asked the player to perform without a press
    // (a user macro played on request); 0: the pending action is a press.
    std::atomic<std::int32_t> requestedFunction{0};
    // 1: the reader already sent the pending press's first report
    // (PressAnswer::firstReport); the player goes on from there.
    std::atomic<std::uint32_t> firstReportSent{0};
};

// What the reader does itself, on its own thread, the moment a report is
// read: a press is answered without waking another thread first.
class PressAnswer {
  public:
    virtual ~PressAnswer() = default;
    // Every press, whatever plays: takes a change the mouse made itself (its
    // DPI step, its report rate).
    virtual void mouseChanged(std::uint8_t buttonByte, std::uint8_t valueByte) = 0;
    // A press that starts an action, its fields filled in and the player not
    // yet woken: sends the action's first report when it has one, and says
    // so in firstReportSent.
    virtual void firstReport(ButtonHandOver& handOver) = 0;
};

inline constexpr std::uint32_t kHandOverClaimed = 2;

// The owner's request to perform `code` as a press of a button bound to it
// would (user macros play their count): false, changing nothing, while
// another action is pending or playing.
bool RequestFunction(ButtonHandOver& handOver, std::int32_t code);

// Applies one input report (report ID first) to the hand-over. macroMode 0:
// user macros play their count and a further press stops them; otherwise they
// repeat until a release. A press that starts an action clears a stop
// request left from while nothing was pending. Reports of another ID, or
// shorter than 3 bytes, change nothing. `readAt` is when the report was read
// (the epoch: not known). `answer`, when given, hears of every press and
// answers one that starts an action before the hand-over is published.
void DecodeInputReport(std::span<const std::uint8_t> report, std::int32_t macroMode, ButtonHandOver& handOver,
                       Clock::TimePoint readAt = {}, PressAnswer* answer = nullptr);

// The reader thread. Waits for link.readHandle, reads one report at a time
// (link.inputReportLength bytes, at most 256), decodes it and pauses 2 ms.
// Without a usable handle, and after a failed or cancelled read, it sleeps
// until the link's handles change (handleEpoch) or stop() is called: it never
// spins on a missing or removed device. The link, the hand-over and the
// clock must outlive the reader.
class InputReader {
  public:
    // Called on the reader thread for every report; must be thread-safe.
    using MacroModeSource = std::function<std::int32_t()>;

    InputReader(DeviceLink& link, ButtonHandOver& handOver, MacroModeSource macroMode, Clock& clock);
    ~InputReader(); // stop()
    InputReader(const InputReader&) = delete;
    InputReader& operator=(const InputReader&) = delete;

    // Starts the thread; at most once. `threadStarted`, when set, runs first
    // on the new thread (to raise its scheduling priority, for example).
    void start(std::function<void()> threadStarted = {});
    // Set before start: answers presses on the reader's thread.
    void answerWith(PressAnswer* answer) { answer_ = answer; }

    // Cancels a blocked read, wakes a wait and joins the thread. Final: the
    // read handle in use stays cancelled. Safe to call more than once.
    void stop();

    // The thread, for raising its priority; only valid between start and stop.
    std::thread::native_handle_type nativeHandle();

  private:
    void run();

    DeviceLink& link_;
    ButtonHandOver& handOver_;
    MacroModeSource macroMode_;
    Clock& clock_;
    PressAnswer* answer_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::atomic<HidHandle*> reading_{nullptr}; // the handle a read is made on, for stop() to cancel
    std::thread thread_;
};

} // namespace tq580
