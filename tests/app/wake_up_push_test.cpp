// The push after a wake-up, on made-up time: a burst of wake-ups is one push;
// a mouse that is not back yet or refuses reports is tried again after longer
// waits until it took every report, and the series ends with the last try.
#include "app/wake_up_push.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace tq580 {
namespace {

using namespace std::chrono_literals;
using Time = WakeUpPush::Clock::time_point;

// What the mouse does with each push: reports taken, or -1 for no mouse.
struct Case {
    const char* name;
    int wakeUps;                 // told at once, before any try
    std::vector<int> mouse;      // per push
    int pushes;                  // made in all
    bool taken;                  // how the series ended
    std::optional<int> lastSent; // of the last push; nothing: no mouse
};

TEST(WakeUpPush, TriesUntilTheMouseTookEveryReportAndABurstIsOnePush) {
    const Case cases[] = {
        {"one wake-up, the mouse takes all", 1, {15}, 1, true, 15},
        {"a burst of a thousand", 1000, {15}, 1, true, 15},
        {"the mouse is not back at first", 3, {-1, -1, 15}, 3, true, 15},
        {"the mouse refuses some reports, then takes them", 1, {9, 15}, 2, true, 15},
        {"the mouse never takes them all", 1, {9, 0, 14, 9, 15}, 4, false, 9},
        {"no mouse at all", 1, {-1, -1, -1, -1}, 4, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::deque<int> mouse(c.mouse.begin(), c.mouse.end());
        int pushes = 0;
        WakeUpPush push([&]() -> std::optional<ApplyResult> {
            ++pushes;
            const int sent = mouse.empty() ? 15 : mouse.front();
            if (!mouse.empty()) mouse.pop_front();
            if (sent < 0) return std::nullopt;
            return ApplyResult{{}, sent};
        });
        Time now{};
        EXPECT_EQ(push.dueIn(now), std::nullopt) << "nothing waits before a wake-up";
        for (int i = 0; i < c.wakeUps; ++i)
            push.resumed(now);
        EXPECT_EQ(push.poll(now), std::nullopt) << "the first try waits a moment";
        EXPECT_EQ(pushes, 0);

        std::optional<WakeUpPush::Outcome> ended;
        std::vector<std::chrono::milliseconds> waits;
        for (int step = 0; step < 20 && !ended; ++step) {
            const auto wait = push.dueIn(now);
            ASSERT_TRUE(wait);
            waits.push_back(*wait);
            now += *wait;
            push.resumed(now - 1ms); // a late one of the burst joins the wait
            ended = push.poll(now);
        }
        ASSERT_TRUE(ended);
        EXPECT_EQ(pushes, c.pushes);
        EXPECT_EQ(ended->tries, c.pushes);
        EXPECT_EQ(ended->taken, c.taken);
        EXPECT_EQ(ended->last ? std::optional(ended->last->reportsSent) : std::nullopt, c.lastSent);
        for (std::size_t i = 1; i < waits.size(); ++i)
            EXPECT_GT(waits[i], waits[i - 1]) << "each wait longer than the one before";
        EXPECT_EQ(push.dueIn(now), std::nullopt);
        EXPECT_EQ(push.poll(now + 1h), std::nullopt) << "nothing more after the end";

        // A later wake-up is a series of its own.
        push.resumed(now);
        EXPECT_TRUE(push.dueIn(now));
    }
}

} // namespace
} // namespace tq580
