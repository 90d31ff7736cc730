#pragma once
// The settings pushed again after the system woke up. A mouse that lost power
// runs its factory settings, and when the wake-up is told it may still be
// coming back on the bus or refusing reports: the push waits a moment, then
// tries again after longer waits until the mouse took every settings report
// or the last try failed. Wake-ups that come while a try waits join it, so a
// burst of them is one push. Plain time arithmetic: the owner thread feeds it
// the time and runs the tries it says are due.
#include "settings/apply.h"

#include <array>
#include <chrono>
#include <functional>
#include <optional>

namespace tq580 {

class WakeUpPush {
  public:
    using Clock = std::chrono::steady_clock;
    // One push of the settings: what it achieved; nothing while no mouse is connected.
    using Push = std::function<std::optional<ApplyResult>()>;
    // The wait before each try: the first from the wake-up, each later one
    // from the try before it.
    static constexpr std::array<std::chrono::milliseconds, 4> kWaits{
        std::chrono::milliseconds(500), std::chrono::milliseconds(1500), std::chrono::milliseconds(3000),
        std::chrono::milliseconds(5000)};

    // How a series of tries ended.
    struct Outcome {
        bool taken = false;              // the mouse took all kApplyReportCount reports
        int tries = 0;                   // pushes made
        std::optional<ApplyResult> last; // the last push's result; nothing: no mouse at it
    };

    explicit WakeUpPush(Push push) : push_(std::move(push)) {}

    void resumed(Clock::time_point now);
    // How long until the next try; nothing while none waits.
    std::optional<std::chrono::milliseconds> dueIn(Clock::time_point now) const;
    // Makes the try when it is due; the outcome once the series ended.
    std::optional<Outcome> poll(Clock::time_point now);

  private:
    Push push_;
    std::optional<Clock::time_point> next_;
    int tries_ = 0;
};

} // namespace tq580
