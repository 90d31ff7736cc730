#pragma once
// The clock of the macro player on Linux: each wait sleeps until an absolute
// CLOCK_MONOTONIC deadline (a relative sleep computed late would start late
// and end late), wakes `spin` before it and spends the rest spinning, so that
// a wake-up delayed by less than that by a busy CPU still sends on time.
#include "device/clock.h"

#include <chrono>

namespace tq580::platform {

// The wake-up ahead of each deadline. Measured in bench_macro_timing; the
// cost is this much CPU per macro event.
inline constexpr std::chrono::microseconds kDefaultSpin{300};

class PreciseClock final : public Clock {
  public:
    explicit PreciseClock(std::chrono::microseconds spin = kDefaultSpin) : spin_(spin) {}
    TimePoint now() override;
    void sleepUntil(TimePoint deadline) override;

  private:
    std::chrono::microseconds spin_;
};

} // namespace tq580::platform
