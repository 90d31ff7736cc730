/*
 * Implements the real clock with std::chrono::steady_clock and a thread sleep until the deadline.
 */
#include "device/clock.h"

#include <thread>

namespace tq580 {

Clock::TimePoint SteadyClock::now() {
    return std::chrono::steady_clock::now();
}

void SteadyClock::sleepUntil(TimePoint deadline) {
    std::this_thread::sleep_until(deadline);
}

} // namespace tq580
