/*
 * Waits for absolute deadlines on the steady clock: sleepUntil sleeps until spin_ before the
 * deadline, retrying whenever a signal interrupts the sleep, and then busy-waits for the
 * remainder.
 */
#include "platform/realtime/precise_clock.h"

#include <cerrno>
#include <ctime>

namespace tq580::platform {

Clock::TimePoint PreciseClock::now() {
    return std::chrono::steady_clock::now();
}

void PreciseClock::sleepUntil(TimePoint deadline) {
    // steady_clock counts CLOCK_MONOTONIC on Linux.
    const auto wake = (deadline - spin_).time_since_epoch();
    if (wake > now().time_since_epoch()) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wake);
        timespec at{};
        at.tv_sec = static_cast<time_t>(seconds.count());
        at.tv_nsec =
            static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(wake - seconds).count());
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
    }
    // This also covers a deadline closer than spin_, where no sleep happens at all; the pause hint
    // is emitted only on x86.
    while (now() < deadline) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

} // namespace tq580::platform
