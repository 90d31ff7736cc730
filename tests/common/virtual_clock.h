#pragma once
// Virtual time for the tests: a sleep moves the clock forward at once and is
// noted. advance() models time that passes while the program works (a slow
// send, a stalled machine); overshootNextSleep() makes the next wait end late
// by the given amount; onSleep, when set, runs before each sleep with the
// time asked for (for a test that notes what had happened by then).
#include "device/clock.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <vector>

namespace tq580::test {

class VirtualClock final : public Clock {
  public:
    TimePoint now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void sleepUntil(TimePoint deadline) override {
        std::lock_guard lock(mutex_);
        const Duration asked = deadline > now_ ? deadline - now_ : Duration::zero();
        if (onSleep) onSleep(asked);
        waits_.push_back(asked);
        if (deadline > now_) now_ = deadline;
        now_ += overshoot_;
        overshoot_ = Duration::zero();
    }
    void advance(Duration by) {
        std::lock_guard lock(mutex_);
        now_ += by;
    }
    void overshootNextSleep(Duration by) {
        std::lock_guard lock(mutex_);
        overshoot_ = by;
    }
    // Every wait asked for, in order (a deadline already past counts as 0).
    std::vector<Duration> waits() const {
        std::lock_guard lock(mutex_);
        return waits_;
    }
    int sleeps() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(waits_.size());
    }

    std::function<void(Duration asked)> onSleep;

  private:
    mutable std::mutex mutex_;
    TimePoint now_{std::chrono::hours(1)};
    Duration overshoot_{};
    std::vector<Duration> waits_;
};

} // namespace tq580::test
