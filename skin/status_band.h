#pragma once
// The band over the bottom of the main window that tells, for a moment, what
// the last Apply, Save, import, export or reset did: its words, whether it
// went wrong, since when it shows and when it goes. The caller passes the
// time in (the window its steady clock, tests a virtual one); the paint plan
// (skin/page_paint.h) draws what shows at the time of the paint.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tq580 {

enum class BandTone : std::uint8_t {
    Done,   // it happened as asked
    Failed, // it did not, or only in part; the text says why
};

struct BandMessage {
    std::string text; // UTF-8, one line
    BandTone tone = BandTone::Done;
    friend bool operator==(const BandMessage&, const BandMessage&) = default;
};

// How long a message stays: a success is taken in at a glance, a reason
// takes reading.
inline constexpr std::chrono::milliseconds kDoneBandTime{2500};
inline constexpr std::chrono::milliseconds kFailedBandTime{6000};

class StatusBand {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // `message` replaces whatever shows, from `now` for its tone's time. An
    // empty text shows nothing (and ends what showed).
    void show(BandMessage message, TimePoint now);
    // The message showing at `now`: nothing before its start, from its
    // expiry on, or after clear().
    const BandMessage* at(TimePoint now) const;
    // When the message goes; nothing when none was shown or it was cleared.
    std::optional<TimePoint> expiry() const;
    std::optional<TimePoint> since() const;
    void clear() { message_.reset(); }

  private:
    std::optional<BandMessage> message_;
    TimePoint since_{};
    TimePoint until_{};
};

} // namespace tq580
