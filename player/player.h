#pragma once
// The button-action player: carries out the functions the mouse leaves to the
// host when it reports a button press (macros, consumer keys, program
// launches) and follows the DPI-step and report-rate buttons it handles
// itself, telling its owner, who saves the new values.
//
// Timing: every send of a play has its place on one ideal timeline (the
// start of the play plus the delays and release-step pauses before it) and
// goes out there, unless the 15 ms floor after the previous send forbids it
// (EventSchedule).
#include "device/clock.h"
#include "device/device_link.h"
#include "device/feature_report.h"
#include "device/input_reader.h"
#include "macros/macro_store.h"
#include "player/launcher.h"
#include "settings/mouse_settings.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

namespace tq580 {

// Shortest wait after a macro event before the next one (or the release step).
inline constexpr std::chrono::milliseconds kMinEventGap{15};
// Repetitions of a user macro played while its button is held (macroMode 1).
inline constexpr std::uint32_t kHeldMacroRepetitions = 10000;
// Longest single sleep while waiting for a deadline, so that an abandoned
// schedule (the player stopping) ends a long macro delay promptly.
inline constexpr std::chrono::milliseconds kAbandonCheckInterval{50};

// A Clock whose now() is the play's ideal time: its start (restart()) plus
// every gap waited since. A wait until now() + gap therefore names the next
// send's place on the one ideal timeline of the whole play, whatever the
// sends in between cost; every wait of a play, the pauses of
// ReleaseAllInputs included, goes through one schedule. It never re-bases.
//
// The floor: a send begins no sooner than min(its ideal gap to the previous
// send, kMinEventGap) after the previous send ENDED. A wait begins right after
// the send before it returned, once the mouse has taken the report (a feature
// report is a synchronous transfer), so two sends are that far apart whatever
// instant within each send the mouse acts on it: two macro events (ideal gap
// >= 15 ms) are always at least 15 ms apart.
//
// So a send goes out at max(its ideal place, end of the previous send +
// floor): lateness (a late wake-up, a slow send, a stalled machine) costs only
// what the floor forbids catching up, overdue sends never go out in a burst,
// and a later ideal gap longer than its floor wins the lateness back (the
// last event's delay plus the release step's first pause, 25 ms or more, is
// such a gap in every repetition).
//
// Abandoning: once `*abandon` is true every wait returns at once.
class EventSchedule final : public Clock {
  public:
    explicit EventSchedule(Clock& clock, const std::atomic<bool>* abandon = nullptr);

    // Starts the ideal timeline at `start` (the press that asked for the
    // play), or at the clock's current time when `start` is later than that
    // or not given.
    void restart(std::optional<TimePoint> start = std::nullopt);
    // The ideal time: the place of the next send.
    TimePoint now() override;
    // Moves the ideal time to `deadline` (never back) and waits until then,
    // or until the floor after the previous send, whichever is later. A send
    // is taken to precede every wait except one that follows passOn().
    void sleepUntil(TimePoint deadline) override;
    // Moves the ideal time on by `gap` without waiting, for a wait that no
    // send follows: the next wait covers both, and its floor counts both gaps.
    void passOn(Duration gap);
    // The send before the next wait ended at `end`, earlier than the wait
    // begins (another thread made it): the floor counts from there.
    void sendEndedAt(TimePoint end);

    bool abandoned() const;

  private:
    Clock& clock_;
    const std::atomic<bool>* abandon_;
    TimePoint ideal_;
    Duration unsent_{}; // ideal gap passed on since the last send
    std::optional<TimePoint> sendEnd_;
};

// The field a press of a DPI-step or report-rate button changed.
enum class MouseSettingChange { DpiLevel, UsbSpeed };

// A press the reader answered (ButtonHandOver::firstReportSent): the macro
// it began, as it was at the press, and when its first event's send ended.
// Written by the reader before it publishes the press, read by the player
// after it took the press up.
struct AnsweredPress {
    MacroRecord macro;
    bool macroBegun = false;
    Clock::TimePoint firstSendEnd{};
};

// What the player works on. Every reference must outlive the operations (and
// the ButtonActionPlayer) that use the context.
struct PlayerContext {
    MouseSettings& settings;
    const MacroStore& macros;
    const DeviceLink& link;
    FeatureReport& report;
    ButtonHandOver& handOver;
    Clock& clock;
    ProgramLauncher& launcher;
    // Called on the player thread after a press changed dpiLevel or usbSpeed
    // in `settings`: the owner saves the field into the current profile and
    // repaints. May be empty (nothing saved).
    std::function<void(MouseSettingChange)> settingChanged;
    // When set and true, a playing macro ends before its next event (after
    // releasing everything) and waits return at once: the player is stopping.
    const std::atomic<bool>* abandon = nullptr;
    // Where the reader leaves what it sent for a press (PressAnswer); may be
    // null when nothing answers presses.
    AnsweredPress* answered = nullptr;
};

// Repetitions of a macro: a constant macro plays once; a user macro plays
// kHeldMacroRepetitions times in macroMode 1 (any nonzero mode), otherwise once
// when `looping` is 0 and `loopCount` times when it is not.
std::uint32_t MacroRepetitions(const MacroRecord& record, MacroKind kind, std::int32_t macroMode);

// Plays `record` `repetitions` times on `schedule`, restarted at the press
// the hand-over holds (pressedAt, when known and not later than now): each
// event is sent with SendInputEvent and followed by a wait of
// max(delayMs, 15 ms); each repetition ends with ReleaseAllInputs, after which
// a stop request ends the play, and the next repetition's first event follows
// the release step at once. Zero repetitions send nothing at all. Returns
// the number of repetitions begun.
// `firstSentEnd`, when given: the first event was sent already (by the
// reader), ending then; the play goes on from its delay.
std::uint32_t PlayMacro(PlayerContext& context, const MacroRecord& record, std::uint32_t repetitions,
                        EventSchedule& schedule, std::optional<Clock::TimePoint> firstSentEnd = std::nullopt);

// Takes what a press of the button with input byte `buttonByte` changed in
// the mouse itself: the DPI step `valueByte` it reports (when it reports
// one), the next report rate (when it cycles it), each told through
// settingChanged. Runs for every press, also while a macro plays.
void TakeMouseChange(PlayerContext& context, std::uint8_t buttonByte, std::uint8_t valueByte);

// Answers a press on the reader's thread: TakeMouseChange for every press,
// and, for a press that starts an action, its first report at once (a
// consumer key, a macro's first event), left in context.answered for the
// player to go on from. The context's `answered` must be set.
class ReaderAnswer final : public PressAnswer {
  public:
    explicit ReaderAnswer(PlayerContext& context) : context_(context) {}
    void mouseChanged(std::uint8_t buttonByte, std::uint8_t valueByte) override;
    void firstReport(ButtonHandOver& handOver) override;

  private:
    PlayerContext& context_;
};

// Performs the function of button 0-7's code (macro, consumer key,
// calculator, terminal); the mouse's own changes were taken by
// TakeMouseChange. A first report the reader sent is not sent again.
void PerformButton(PlayerContext& context, std::size_t button);

// The host's part of function `code` (consumer key, program, macro; nothing
// for the functions the mouse performs itself), user macros repeated as
// macroMode says.
void PerformFunction(PlayerContext& context, ButtonFunctionCode code, std::int32_t macroMode);

// One pass of the player: when an action is pending, performs the button
// whose input byte (0xF0 + hardware id) was pressed, if any (or the hand-over's
// requested function, played once through as in macroMode 0); then clears the
// stop request and, when an action was pending, the pending flag. Returns
// whether an action was pending.
bool RunPlayerPass(PlayerContext& context);

// The player thread: sleeps on the hand-over's actionPending (no polling) and
// runs a pass whenever a press is handed over.
class ButtonActionPlayer {
  public:
    explicit ButtonActionPlayer(PlayerContext context);
    ~ButtonActionPlayer(); // stop()
    ButtonActionPlayer(const ButtonActionPlayer&) = delete;
    ButtonActionPlayer& operator=(const ButtonActionPlayer&) = delete;

    // Starts the thread; at most once. `threadStarted`, when set, runs first
    // on the new thread (to raise its scheduling priority, for example).
    void start(std::function<void()> threadStarted = {});

    // Ends a playing macro before its next event (releasing every key and
    // button), wakes the idle wait and joins the thread. Final; safe to call
    // more than once.
    void stop();

    // The thread, for raising its priority; only valid between start and stop.
    std::thread::native_handle_type nativeHandle();

    // For the input reader (InputReader::answerWith): answers presses on its
    // thread, the player going on from what it sent.
    PressAnswer& readerAnswer() { return answer_; }

  private:
    void run();

    std::atomic<bool> stopping_{false};
    AnsweredPress answered_;
    PlayerContext context_;
    ReaderAnswer answer_{context_};
    std::thread thread_;
};

} // namespace tq580
