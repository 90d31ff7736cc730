#include "device/input_reader.h"

#include <array>

namespace tq580 {

void DecodeInputReport(std::span<const std::uint8_t> report, std::int32_t macroMode, ButtonHandOver& handOver,
                       Clock::TimePoint readAt, PressAnswer* answer) {
    if (report.size() < 3 || report[0] != kInputReportId) return;
    const std::uint8_t b1 = report[1];
    const std::uint8_t b2 = report[2];
    const bool pending = handOver.actionPending.load(std::memory_order_acquire) != 0;

    bool stop = false;
    if (b1 <= kButtonEventBase) {
        stop = pending;
    } else if (b2 != kButtonReleaseByte) {
        // The mouse has already moved its DPI step or report rate: taken
        // whatever plays, or it would be lost.
        if (answer != nullptr) answer->mouseChanged(b1, b2);
        std::uint32_t idle = 0;
        if (!pending && handOver.actionPending.compare_exchange_strong(idle, kHandOverClaimed,
                                                                       std::memory_order_acquire)) {
            // A stop requested while nothing was pending (a release after the
            // last action ended) belongs to no action: it must not end this one.
            handOver.stopRequested.store(0, std::memory_order_relaxed);
            handOver.requestedFunction.store(0, std::memory_order_relaxed);
            handOver.pressedButtonByte.store(b1, std::memory_order_relaxed);
            handOver.pressedValueByte.store(b2, std::memory_order_relaxed);
            handOver.pressedAt.store(readAt.time_since_epoch().count(), std::memory_order_relaxed);
            handOver.firstReportSent.store(0, std::memory_order_relaxed);
            if (answer != nullptr) answer->firstReport(handOver);
            handOver.actionPending.store(1, std::memory_order_release);
            handOver.actionPending.notify_all();
            return;
        }
        stop = macroMode == 0;
    } else {
        stop = macroMode != 0;
    }
    if (stop) {
        handOver.stopRequested.store(1, std::memory_order_release);
        handOver.stopRequested.notify_all();
    }
}

bool RequestFunction(ButtonHandOver& handOver, std::int32_t code) {
    std::uint32_t idle = 0;
    if (!handOver.actionPending.compare_exchange_strong(idle, kHandOverClaimed, std::memory_order_acquire))
        return false;
    handOver.stopRequested.store(0, std::memory_order_relaxed);
    handOver.requestedFunction.store(code, std::memory_order_relaxed);
    handOver.pressedButtonByte.store(0, std::memory_order_relaxed);
    handOver.pressedValueByte.store(0, std::memory_order_relaxed);
    handOver.pressedAt.store(0, std::memory_order_relaxed);
    handOver.firstReportSent.store(0, std::memory_order_relaxed);
    handOver.actionPending.store(1, std::memory_order_release);
    handOver.actionPending.notify_all();
    return true;
}

InputReader::InputReader(DeviceLink& link, ButtonHandOver& handOver, MacroModeSource macroMode, Clock& clock)
    : link_(link), handOver_(handOver), macroMode_(std::move(macroMode)), clock_(clock) {}

InputReader::~InputReader() {
    stop();
}

void InputReader::start(std::function<void()> threadStarted) {
    if (thread_.joinable() || stopping_.load()) return;
    thread_ = std::thread([this, started = std::move(threadStarted)] {
        if (started) started();
        run();
    });
}

void InputReader::stop() {
    stopping_.store(true, std::memory_order_seq_cst);
    // The reader either sees stopping_ before its next read, or reads on a
    // handle cancelled here (cancel is sticky), or waits on the epoch bumped here.
    if (HidHandle* handle = reading_.load(std::memory_order_seq_cst)) handle->cancel();
    link_.handleEpoch.fetch_add(1, std::memory_order_seq_cst);
    link_.handleEpoch.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::thread::native_handle_type InputReader::nativeHandle() {
    return thread_.native_handle();
}

void InputReader::run() {
    constexpr auto pause = std::chrono::milliseconds(2);
    std::array<std::uint8_t, kReportBufferSize> buffer{};
    while (!stopping_.load(std::memory_order_seq_cst)) {
        // Epoch first: a handle published after this load bumps it again and
        // ends the wait below at once.
        const std::uint32_t epoch = link_.handleEpoch.load(std::memory_order_seq_cst);
        // stop() sets stopping_ before it bumps the epoch: seen here, or the
        // wait below ends at once.
        if (stopping_.load(std::memory_order_seq_cst)) break;
        HidHandle* handle = link_.readHandle.load(std::memory_order_acquire);
        int read = -1;
        if (handle != nullptr && handle != InvalidHidHandle()) {
            reading_.store(handle, std::memory_order_seq_cst);
            if (stopping_.load(std::memory_order_seq_cst)) break;
            const std::size_t length =
                std::min<std::size_t>(link_.inputReportLength.load(std::memory_order_acquire), buffer.size());
            read = length == 0 ? -1 : handle->readInputReport(std::span<std::uint8_t>(buffer.data(), length));
        }
        if (read <= 0) {
            // No usable handle, a removed device or a cancelled read: nothing
            // will arrive through this handle, so sleep until it changes.
            link_.handleEpoch.wait(epoch, std::memory_order_seq_cst);
            continue;
        }
        DecodeInputReport(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(read)),
                          macroMode_ ? macroMode_() : 0, handOver_, clock_.now(), answer_);
        clock_.sleepFor(pause);
    }
    reading_.store(nullptr, std::memory_order_seq_cst);
}

} // namespace tq580
