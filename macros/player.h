#pragma once
// The button-action player: carries out the functions the mouse leaves to the
// host when it reports a button press (macros, consumer keys, program
// launches) and follows the DPI-step and report-rate buttons it handles
// itself, telling its owner, who saves the new values.
//
// Timing: macro events go out on absolute deadlines of one schedule per play
// (EventSchedule), so thousands of repetitions keep their rhythm instead of
// drifting by the cost of every send.
#include "device/clock.h"
#include "device/device_link.h"
#include "device/feature_report.h"
#include "device/input_reader.h"
#include "macros/launcher.h"
#include "macros/macro_store.h"
#include "settings/mouse_settings.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

namespace tq580 {

// Shortest wait after a macro event before the next one (or the release step).
inline constexpr std::chrono::milliseconds MinEventGap{15};
// Repetitions of a user macro played while its button is held (macroMode 1).
inline constexpr std::uint32_t HeldMacroRepetitions = 10000;
// Lateness of a send up to this much (timer and send jitter) is ignored; more
// (a stalled machine) makes the schedule keep the minimum gap after that send.
inline constexpr std::chrono::milliseconds ScheduleSlack{2};
// Longest single sleep while waiting for a deadline, so that an abandoned
// schedule (the player stopping) ends a long macro delay promptly.
inline constexpr std::chrono::milliseconds AbandonCheckInterval{50};

// A Clock whose now() is the schedule's own time: the deadline of the last
// wait, starting at the real time of restart(). A wait until now() + gap
// therefore lands on an absolute deadline (start + the sum of the gaps before
// it), whatever the sends in between cost. Every wait of a play, the waits of
// ReleaseAllInputs included, goes through one schedule.
//
// Falling behind: when the send since the last wait began more than
// ScheduleSlack after its deadline (the wait overslept) or took more than
// ScheduleSlack (the machine stalled), the next deadline is kept only if it
// leaves at least min(gap, MinEventGap) after the end of that send: a long
// delay absorbs the lateness and the play stays on schedule. Otherwise the
// schedule re-bases to the end of the send plus that minimum. Overdue events
// are thus never sent in a burst, and only lateness that cannot be absorbed
// shifts the rest of the play. A wait of zero marks where a send begins that
// follows another without a gap.
//
// Abandoning: once `*abandon` is true every wait returns at once.
class EventSchedule final : public Clock {
  public:
    explicit EventSchedule(Clock& clock, const std::atomic<bool>* abandon = nullptr);

    // Starts the schedule at the clock's current time.
    void restart();
    // The schedule's time: the last deadline reached.
    TimePoint now() override;
    // Waits until `deadline` (moved when the schedule re-bases, see above) and
    // makes it the schedule's time.
    void sleepUntil(TimePoint deadline) override;

    bool abandoned() const;
    // Times the schedule has re-based since it was made.
    std::uint32_t rebaseCount() const { return rebases_; }

  private:
    Clock& clock_;
    const std::atomic<bool>* abandon_;
    TimePoint time_;
    TimePoint sendStart_; // real time the last wait ended: a send begins there
    std::uint32_t rebases_ = 0;
};

// The field a press of a DPI-step or report-rate button changed.
enum class MouseSettingChange { DpiLevel, UsbSpeed };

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
};

// Repetitions of a macro: a constant macro plays once; a user macro plays
// HeldMacroRepetitions times in macroMode 1 (any nonzero mode), otherwise once
// when `looping` is 0 and `loopCount` times when it is not.
std::uint32_t MacroRepetitions(const MacroRecord& record, MacroKind kind, std::int32_t macroMode);

// Plays `record` `repetitions` times on `schedule` (restarted here): each
// event is sent with SendInputEvent and followed by a wait of
// max(delayMs, 15 ms); each repetition ends with ReleaseAllInputs, after which
// a stop request ends the play. Zero repetitions send nothing at all. Returns
// the number of repetitions begun.
std::uint32_t PlayMacro(PlayerContext& context, const MacroRecord& record, std::uint32_t repetitions,
                        EventSchedule& schedule);

// Performs button 0-7 as its press demands: the DPI step carried by the press
// (when the button reports it), the next report rate (when it cycles it), then
// the function of its code (macro, consumer key, calculator, terminal).
void PerformButton(PlayerContext& context, std::size_t button);

// One pass of the player: when an action is pending, performs the button
// whose input byte (0xF0 + hardware id) was pressed, if any; then clears the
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

    // Starts the thread; at most once.
    void start();

    // Ends a playing macro before its next event (releasing every key and
    // button), wakes the idle wait and joins the thread. Final; safe to call
    // more than once.
    void stop();

    // The thread, for raising its priority; only valid between start and stop.
    std::thread::native_handle_type nativeHandle();

  private:
    void run();

    std::atomic<bool> stopping_{false};
    PlayerContext context_;
    std::thread thread_;
};

} // namespace tq580
