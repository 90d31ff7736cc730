/*
 * Checks the geometry under the skin code: rectangles contain points half-open, a table lookup
 * returns the first spot containing a point up to a last index, fixed-height rows are found by
 * division, and text is centred in a spot with integer division.
 */
#include "skin/hot_spot.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace tq580 {
namespace {

TEST(HotSpot, ContainsHalfOpenRectangles) {
    struct Case {
        HotSpot spot;
        std::int32_t px, py;
        bool inside;
    };
    const HotSpot s{10, 20, 30, 40, ""};
    // Spot (10, 20, 30, 40) holds x 10..39 and y 20..59; a zero or negative width or height holds
    // nothing.
    const Case cases[] = {
        {s, 10, 20, true},
        {s, 39, 59, true},
        {s, 40, 20, false},
        {s, 10, 60, false},
        {s, 9, 20, false},
        {s, 10, 19, false},
        {{10, 20, 0, 40, ""}, 10, 20, false},
        {{10, 20, 30, 0, ""}, 10, 20, false},
        {{10, 20, -5, 40, ""}, 8, 20, false},
        // The right edge lies beyond 32 bits: no overflow.
        {{INT32_MAX - 5, 0, 10, 1, ""}, INT32_MAX, 0, true},
        {{INT32_MIN, INT32_MIN, INT32_MAX, 2, ""}, -2, INT32_MIN + 1, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Contains(c.spot, c.px, c.py), c.inside)
            << c.spot.x << "," << c.spot.y << " " << c.px << "," << c.py;
    }
}

TEST(HotSpot, HitTestGivesTheFirstSpotUpToLast) {
    const std::vector<HotSpot> table = {
        {0, 0, 10, 10, "a"},
        {5, 5, 10, 10, "b"}, // overlaps a
        {0, 0, 0, 0, "empty"},
        {100, 100, 5, 5, "d"},
    };
    // The second argument is the highest index searched: 2 leaves out spot 3, 1000 is limited to
    // the table, -1 searches nothing; of overlapping spots the earlier wins.
    EXPECT_EQ(HitTest(table, 3, 6, 6), 0);
    EXPECT_EQ(HitTest(table, 3, 12, 12), 1);
    EXPECT_EQ(HitTest(table, 3, 0, 0), 0);
    EXPECT_EQ(HitTest(table, 3, 102, 104), 3);
    EXPECT_EQ(HitTest(table, 2, 102, 104), NoHotSpot);
    EXPECT_EQ(HitTest(table, 1000, 102, 104), 3);
    EXPECT_EQ(HitTest(table, -1, 1, 1), NoHotSpot);
    EXPECT_EQ(HitTest(table, 3, 50, 50), NoHotSpot);
    EXPECT_EQ(HitTest({}, 3, 0, 0), NoHotSpot);
}

TEST(HotSpot, HitRowFindsPopupRows) {
    struct Case {
        std::int32_t px, py;
        int first, last;
        int row;
    };
    // With rows of 20, row = y / 20 + 1, so y 200 is row 11, found only when the last allowed row
    // is at least 11; a row below the first allowed gives none, as does a zero width or row
    // height.
    const Case cases[] = {
        {0, 0, 1, 12, 1},           {99, 19, 1, 12, 1},        {0, 20, 1, 12, 2},
        {50, 199, 1, 10, 10},       {50, 200, 1, 12, 11},      {50, 200, 1, 10, NoHotSpot},
        {100, 0, 1, 12, NoHotSpot}, {-1, 0, 1, 12, NoHotSpot}, {0, -1, 1, 12, NoHotSpot},
        {0, 5, 2, 12, NoHotSpot},   {0, 5, 1, 0, NoHotSpot},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HitRow(100, 20, c.first, c.last, c.px, c.py), c.row) << c.px << "," << c.py;
    }
    EXPECT_EQ(HitRow(100, 0, 1, 12, 0, 0), NoHotSpot);
    EXPECT_EQ(HitRow(0, 20, 1, 12, 0, 0), NoHotSpot);
}

TEST(HotSpot, CentreTextTruncatesTowardZero) {
    struct Case {
        std::int32_t textWidth, textHeight;
        TextOrigin origin;
    };
    const HotSpot s{10, 20, 30, 40, ""};
    // Each coordinate is the spot's corner plus (spot size - text size) / 2: 10 + (30 - 10) / 2 =
    // 20 and 20 + (40 - 10) / 2 = 35.
    const Case cases[] = {
        {10, 10, {20, 35}}, {11, 13, {19, 33}}, // (30 - 11) / 2 = 9, (40 - 13) / 2 = 13
        {33, 41, {9, 20}},                      // (30 - 33) / 2 = -1, not -2; (40 - 41) / 2 = 0
        {0, 0, {25, 40}},   {90, 100, {-20, -10}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CentreText(s, c.textWidth, c.textHeight), c.origin) << c.textWidth << "x" << c.textHeight;
    }
}

} // namespace
} // namespace tq580
