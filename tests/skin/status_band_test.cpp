// The band's state on virtual time: what shows when, and for how long.
#include "skin/status_band.h"
#include "tests/common/virtual_clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tq580 {
namespace {

using namespace std::chrono_literals;

// The time shown is a half-open interval from show: Done lasts 2500 ms and Failed 6000 ms. At
// exactly the expiry, nothing shows. At a time before the start, nothing shows either, yet since()
// and expiry() are still set.
TEST(StatusBand, AMessageShowsForItsTonesTimeThenGoes) {
    struct Case {
        BandTone tone;
        std::chrono::milliseconds after;
        bool shows;
    };
    const Case cases[] = {
        {BandTone::Done, 0ms, true},      {BandTone::Done, 2499ms, true},   {BandTone::Done, 2500ms, false},
        {BandTone::Failed, 2500ms, true}, {BandTone::Failed, 5999ms, true}, {BandTone::Failed, 6000ms, false},
        {BandTone::Done, -1ms, false}, // a time before the message (another clock's)
    };
    for (const auto& c : cases) {
        // A fresh clock and band for each case keep one case's time and message out of the next.
        test::VirtualClock clock;
        StatusBand band;
        const auto start = clock.now();
        band.show({"Applied to the mouse", c.tone}, start);
        clock.advance(c.after);
        const BandMessage* shown = band.at(clock.now());
        ASSERT_EQ(shown != nullptr, c.shows)
            << static_cast<int>(c.tone) << " after " << c.after.count() << " ms";
        if (shown) {
            EXPECT_EQ(*shown, (BandMessage{"Applied to the mouse", c.tone}));
        }
        // since() and expiry() report the message's start and end whether or not at() shows it at
        // the queried time.
        EXPECT_EQ(band.since(), start);
        EXPECT_EQ(band.expiry(), start + (c.tone == BandTone::Done ? kDoneBandTime : kFailedBandTime));
    }
}

TEST(StatusBand, ANewMessageReplacesTheOldAndStartsItsOwnTime) {
    test::VirtualClock clock;
    StatusBand band;
    // A band that has never shown anything has no message and no expiry.
    EXPECT_EQ(band.at(clock.now()), nullptr);
    EXPECT_EQ(band.expiry(), std::nullopt);

    band.show({"Not applied: the mouse is not connected", BandTone::Failed}, clock.now());
    clock.advance(2s);
    // Worked through: the failure is shown at 0 and would end at 6000 ms. The Done message is
    // shown at 2000 ms and ends at 4500 ms, so it shows at 4000 ms and is gone at 4500 ms.
    band.show({"Saved to profile 2", BandTone::Done}, clock.now());
    const auto second = clock.now();
    clock.advance(2s);
    ASSERT_NE(band.at(clock.now()), nullptr);
    EXPECT_EQ(band.at(clock.now())->text, "Saved to profile 2");
    EXPECT_EQ(band.at(clock.now())->tone, BandTone::Done);
    clock.advance(500ms);
    EXPECT_EQ(band.at(clock.now()), nullptr) << "the failure's longer time went with it";
    EXPECT_EQ(band.expiry(), second + kDoneBandTime);

    // The same message again shows again, from the new time.
    band.show({"Saved to profile 2", BandTone::Done}, clock.now());
    // Showing it again at 4500 ms starts a new Done time from that moment.
    EXPECT_NE(band.at(clock.now()), nullptr);
}

TEST(StatusBand, ClearAndAnEmptyTextEndWhatShows) {
    test::VirtualClock clock;
    StatusBand band;
    band.show({"Macros saved", BandTone::Done}, clock.now());
    // clear() drops the expiry along with the message.
    band.clear();
    EXPECT_EQ(band.at(clock.now()), nullptr);
    EXPECT_EQ(band.expiry(), std::nullopt);

    band.show({"Macros saved", BandTone::Done}, clock.now());
    // An empty text ends what shows, even with a tone that would otherwise last longer, and it
    // also unsets since().
    band.show({"", BandTone::Failed}, clock.now());
    EXPECT_EQ(band.at(clock.now()), nullptr);
    EXPECT_EQ(band.since(), std::nullopt);
}

} // namespace
} // namespace tq580
