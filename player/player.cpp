#include "player/player.h"

#include <algorithm>
#include <utility>

namespace tq580 {

// ---------------------------------------------------------------------------
// EventSchedule

EventSchedule::EventSchedule(Clock& clock, const std::atomic<bool>* abandon)
    : clock_(clock), abandon_(abandon), ideal_(clock.now()) {}

void EventSchedule::restart(std::optional<TimePoint> start) {
    const TimePoint current = clock_.now();
    ideal_ = start && *start < current ? *start : current;
    unsent_ = Duration::zero();
    sendEnd_.reset();
}

Clock::TimePoint EventSchedule::now() {
    return ideal_;
}

bool EventSchedule::abandoned() const {
    return abandon_ != nullptr && abandon_->load();
}

void EventSchedule::passOn(Duration gap) {
    gap = std::max(gap, Duration::zero());
    ideal_ += gap;
    unsent_ += gap;
}

void EventSchedule::sendEndedAt(TimePoint end) {
    sendEnd_ = end;
}

void EventSchedule::sleepUntil(TimePoint deadline) {
    const Duration gap = std::max(deadline - ideal_, Duration::zero());
    ideal_ += gap;
    const Duration sinceSend = unsent_ + gap;
    unsent_ = Duration::zero();
    // Taken after the send that precedes this wait has returned.
    const TimePoint sendEnd = sendEnd_ ? *sendEnd_ : clock_.now();
    sendEnd_.reset();
    const TimePoint target = std::max(ideal_, sendEnd + std::min<Duration>(sinceSend, kMinEventGap));
    // The last slice ends exactly on the target; the earlier ones only give a
    // stopping player the chance to leave a long delay.
    while (!abandoned()) {
        const TimePoint current = clock_.now();
        if (current >= target) break;
        clock_.sleepUntil(std::min(target, current + kAbandonCheckInterval));
    }
}

// ---------------------------------------------------------------------------
// Playing

std::uint32_t MacroRepetitions(const MacroRecord& record, MacroKind kind, std::int32_t macroMode) {
    if (kind == MacroKind::Const) return 1;
    if (macroMode != 0) return kHeldMacroRepetitions;
    return record.looping == 0 ? 1u : record.loopCount;
}

std::uint32_t PlayMacro(PlayerContext& context, const MacroRecord& record, std::uint32_t repetitions,
                        EventSchedule& schedule, std::optional<Clock::TimePoint> firstSentEnd) {
    if (repetitions == 0) return 0;
    // The timeline starts at the press: the time the press took to reach the
    // player is won back like any other lateness.
    const Clock::Duration::rep pressedAt = context.handOver.pressedAt.load(std::memory_order_acquire);
    schedule.restart(pressedAt != 0 ? std::optional(Clock::TimePoint(Clock::Duration(pressedAt)))
                                    : std::nullopt);
    const std::size_t eventCount = std::min<std::size_t>(record.eventCount, record.events.size());
    bool firstSent = firstSentEnd.has_value() && eventCount > 0;
    if (firstSent) schedule.sendEndedAt(*firstSentEnd);
    std::uint32_t played = 0;
    while (played < repetitions) {
        ++played;
        for (std::size_t k = 0; k < eventCount && !schedule.abandoned(); ++k) {
            const MacroEvent& event = record.events[k];
            if (!std::exchange(firstSent, false))
                SendInputEvent(context.report, context.link, event.code, event.kind);
            const Clock::Duration delay =
                std::max<Clock::Duration>(std::chrono::milliseconds(event.delayMs), kMinEventGap);
            // The last delay runs into the release step's first pause with no
            // send between: one wait, whose floor counts both.
            if (k + 1 < eventCount && !schedule.abandoned()) {
                schedule.sleepFor(delay);
            } else {
                schedule.passOn(delay);
            }
        }
        // Also when abandoned: nothing may stay held down on the host.
        ReleaseAllInputs(context.report, context.link, schedule);
        if (schedule.abandoned() || context.handOver.stopRequested.load(std::memory_order_acquire) != 0)
            break;
    }
    return played;
}

namespace {

void SettingChanged(PlayerContext& context, MouseSettingChange change) {
    if (context.settingChanged) context.settingChanged(change);
}

// The button (0-7) whose press carries input byte `buttonByte`, if any.
std::optional<std::size_t> PressedButton(std::uint8_t buttonByte) {
    for (std::size_t button = 0; button < ButtonCount; ++button) {
        if (buttonByte == kButtonEventBase + ButtonHardwareId[button]) return button;
    }
    return std::nullopt;
}

} // namespace

void TakeMouseChange(PlayerContext& context, std::uint8_t buttonByte, std::uint8_t valueByte) {
    const std::optional<std::size_t> button = PressedButton(buttonByte);
    if (!button) return;
    MouseSettings& settings = context.settings;
    if (settings.reportsDpiLevel[*button].load()) {
        // A step outside 0-3 (a confused mouse) is not taken: it would index
        // the four DPI steps out of bounds.
        if (storeReportedDpiLevel(settings, valueByte)) SettingChanged(context, MouseSettingChange::DpiLevel);
    }
    if (settings.cyclesUsbSpeed[*button].load()) {
        advanceUsbSpeed(settings);
        SettingChanged(context, MouseSettingChange::UsbSpeed);
    }
}

void ReaderAnswer::mouseChanged(std::uint8_t buttonByte, std::uint8_t valueByte) {
    TakeMouseChange(context_, buttonByte, valueByte);
}

void ReaderAnswer::firstReport(ButtonHandOver& handOver) {
    AnsweredPress* answered = context_.answered;
    const std::optional<std::size_t> button =
        PressedButton(handOver.pressedButtonByte.load(std::memory_order_relaxed));
    if (answered == nullptr || !button) return;
    const MouseSettings& settings = context_.settings;
    const ButtonFunctionCode code = settings.buttonFunction[*button].load();
    answered->macroBegun = false;
    if (const std::optional<std::uint16_t> usage = consumerUsageOf(code)) {
        ConsumerKey(context_.report, context_.link, *usage);
    } else if (const std::optional<MacroBinding> binding = MacroBindingForFunction(code)) {
        std::optional<MacroRecord> record = SnapshotMacroForFunction(context_.macros, code);
        if (!record || std::min<std::size_t>(record->eventCount, record->events.size()) == 0 ||
            MacroRepetitions(*record, binding->kind, settings.macroMode.load()) == 0)
            return;
        answered->macro = std::move(*record);
        const MacroEvent& first = answered->macro.events[0];
        SendInputEvent(context_.report, context_.link, first.code, first.kind);
        answered->firstSendEnd = context_.clock.now();
        answered->macroBegun = true;
    } else {
        return; // launches and the mouse's own functions: the player's
    }
    handOver.firstReportSent.store(1, std::memory_order_relaxed);
}

void PerformButton(PlayerContext& context, std::size_t button) {
    if (button >= ButtonCount) return;
    PerformFunction(context, context.settings.buttonFunction[button].load(),
                    context.settings.macroMode.load());
}

void PerformFunction(PlayerContext& context, ButtonFunctionCode code, std::int32_t macroMode) {
    // What the reader sent already, for the press being performed.
    AnsweredPress* answered =
        context.answered != nullptr && context.handOver.firstReportSent.load(std::memory_order_acquire) != 0
            ? context.answered
            : nullptr;
    if (const std::optional<std::uint16_t> usage = consumerUsageOf(code)) {
        if (answered == nullptr) ConsumerKey(context.report, context.link, *usage);
    } else if (code == kCalculatorCode) {
        context.launcher.launch(DesktopProgram::Calculator);
    } else if (code == kCommandPromptCode) {
        context.launcher.launch(DesktopProgram::Terminal);
    } else if (const std::optional<MacroBinding> binding = MacroBindingForFunction(code)) {
        EventSchedule schedule(context.clock, context.abandon);
        if (answered != nullptr && answered->macroBegun) {
            PlayMacro(context, answered->macro, MacroRepetitions(answered->macro, binding->kind, macroMode),
                      schedule, answered->firstSendEnd);
            return;
        }
        // A copy: the window thread may edit the macro while it plays; this
        // press plays it as it was when the press was taken up.
        const std::optional<MacroRecord> record = SnapshotMacroForFunction(context.macros, code);
        if (!record) return;
        PlayMacro(context, *record, MacroRepetitions(*record, binding->kind, macroMode), schedule);
    }
}

bool RunPlayerPass(PlayerContext& context) {
    ButtonHandOver& handOver = context.handOver;
    const bool pending = handOver.actionPending.load(std::memory_order_acquire) == 1;
    // A requested function is performed as a button bound to it once, as if
    // released at once: no press is held to repeat it.
    const std::int32_t requested = pending ? handOver.requestedFunction.exchange(0) : 0;
    if (requested != 0) {
        PerformFunction(context, static_cast<ButtonFunctionCode>(requested), 0);
    } else if (pending) {
        if (const auto button = PressedButton(handOver.pressedButtonByte.load(std::memory_order_acquire)))
            PerformButton(context, *button);
    }
    handOver.firstReportSent.store(0, std::memory_order_relaxed);
    handOver.stopRequested.store(0, std::memory_order_release);
    if (pending) handOver.actionPending.store(0, std::memory_order_release);
    return pending;
}

// ---------------------------------------------------------------------------
// The thread

ButtonActionPlayer::ButtonActionPlayer(PlayerContext context) : context_(std::move(context)) {
    context_.abandon = &stopping_;
    context_.answered = &answered_;
}

ButtonActionPlayer::~ButtonActionPlayer() {
    stop();
}

void ButtonActionPlayer::start(std::function<void()> threadStarted) {
    if (thread_.joinable() || stopping_.load()) return;
    thread_ = std::thread([this, started = std::move(threadStarted)] {
        if (started) started();
        run();
    });
}

void ButtonActionPlayer::stop() {
    stopping_.store(true);
    // The idle thread sleeps until actionPending is not 0: make it 1 for the
    // moment to wake it, and give it back afterwards. When it already is 1 the
    // thread is busy with a pass and sees stopping_ when the pass ends.
    std::atomic<std::uint32_t>& pending = context_.handOver.actionPending;
    std::uint32_t idle = 0;
    const bool woke = pending.compare_exchange_strong(idle, 1);
    pending.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    if (woke) {
        std::uint32_t set = 1;
        pending.compare_exchange_strong(set, 0);
    }
}

std::thread::native_handle_type ButtonActionPlayer::nativeHandle() {
    return thread_.native_handle();
}

void ButtonActionPlayer::run() {
    std::atomic<std::uint32_t>& pending = context_.handOver.actionPending;
    while (!stopping_.load()) {
        pending.wait(0);
        if (stopping_.load()) break;
        // A writer is still filling in the hand-over: its store of 1 wakes us.
        if (pending.load(std::memory_order_acquire) == kHandOverClaimed) {
            pending.wait(kHandOverClaimed);
            continue;
        }
        RunPlayerPass(context_);
    }
}

} // namespace tq580
