/*
 * Holds at most one message with its start and end times: show stamps them from the caller's time,
 * at filters by them, and expiry and since report them while a message is held.
 */
#include "skin/status_band.h"

#include <utility>

namespace tq580 {

void StatusBand::show(BandMessage message, TimePoint now) {
    if (message.text.empty()) {
        clear();
        return;
    }
    since_ = now;
    // A Done message lasts 2500 ms and a Failed one 6000 ms: a failure shown at t is gone at
    // exactly t + 6 s.
    until_ = now + (message.tone == BandTone::Done ? std::chrono::steady_clock::duration(kDoneBandTime)
                                                   : std::chrono::steady_clock::duration(kFailedBandTime));
    message_ = std::move(message);
}

const BandMessage* StatusBand::at(TimePoint now) const {
    // The showing window is half-open, from since_ up to but not including until_.
    if (!message_ || now < since_ || now >= until_) return nullptr;
    return &*message_;
}

std::optional<StatusBand::TimePoint> StatusBand::expiry() const {
    if (!message_) return std::nullopt;
    return until_;
}

std::optional<StatusBand::TimePoint> StatusBand::since() const {
    if (!message_) return std::nullopt;
    return since_;
}

} // namespace tq580
