#pragma once
// The time source of the device link and the macro player: every wait goes
// through a Clock so tests can record waits instead of sleeping.
#include <chrono>

namespace tq580 {

class Clock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~Clock() = default;

    // Monotonic time; never goes back.
    virtual TimePoint now() = 0;

    // Returns once now() >= deadline (at once when it already is).
    virtual void sleepUntil(TimePoint deadline) = 0;

    void sleepFor(Duration duration) { sleepUntil(now() + duration); }
};

} // namespace tq580
