#include "app/wake_up_push.h"

namespace tq580 {

void WakeUpPush::resumed(Clock::time_point now) {
    if (next_) return; // a try waits already: this wake-up joins it
    tries_ = 0;
    next_ = now + kWaits[0];
}

std::optional<std::chrono::milliseconds> WakeUpPush::dueIn(Clock::time_point now) const {
    if (!next_) return std::nullopt;
    if (*next_ <= now) return std::chrono::milliseconds(0);
    // Rounded up: a wait that ends early would find nothing due.
    return std::chrono::ceil<std::chrono::milliseconds>(*next_ - now);
}

std::optional<WakeUpPush::Outcome> WakeUpPush::poll(Clock::time_point now) {
    if (!next_ || now < *next_) return std::nullopt;
    const std::optional<ApplyResult> pushed = push_();
    ++tries_;
    const bool taken = pushed && pushed->reportsSent >= kApplyReportCount;
    if (!taken && tries_ < static_cast<int>(kWaits.size())) {
        next_ = now + kWaits[static_cast<std::size_t>(tries_)];
        return std::nullopt;
    }
    next_.reset();
    return Outcome{taken, tries_, pushed};
}

} // namespace tq580
