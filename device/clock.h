#pragma once
// The clock of the running program; tests hand the link and the player a
// recording clock instead.
#include "ports/clock.h"

namespace tq580 {

// The real steady clock of the machine.
class SteadyClock final : public Clock {
  public:
    TimePoint now() override;
    void sleepUntil(TimePoint deadline) override;
};

} // namespace tq580
