/*
 * Checks the cut rule and the two rectangle builders. IsCutPixel cuts only when all three channels
 * exceed 100, and KeptMaskRectsFromRows and KeptMaskRects turn the kept pixels into banded
 * rectangles. Picture holds packed pixels and feeds them row by row, Pattern makes pictures that
 * straddle the threshold with repeated rows, and ExpectBandedCover checks that every kept pixel is
 * covered once, every cut pixel not at all, and that the bands are ordered. Both builders must
 * give the same list.
 */
#include "skin/mask_rule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tq580 {
namespace {

TEST(MaskRule, CutsPixelsWhoseThreeChannelsAllExceed100) {
    struct Case {
        Rgb colour;
        bool cut;
    };
    // The edges: 101 in every channel is cut, while a single channel at 100 keeps the pixel
    // whatever the other two are.
    const Case cases[] = {
        {{101, 101, 101}, true},  {{255, 255, 255}, true},  {{100, 255, 255}, false},
        {{255, 100, 255}, false}, {{255, 255, 100}, false}, {{100, 100, 100}, false},
        {{0, 0, 0}, false},       {{200, 101, 150}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsCutPixel(c.colour.r, c.colour.g, c.colour.b), c.cut)
            << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b);
    }
}

// A small picture held as packed 0xffRRGGBB pixels.
struct Picture {
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint32_t> pixels;

    // Red, green and blue come from bits 16, 8 and 0; the top alpha byte is ignored.
    Rgb at(std::int32_t x, std::int32_t y) const {
        const std::uint32_t p = pixels[static_cast<std::size_t>(y * width + x)];
        return {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                static_cast<std::uint8_t>(p)};
    }
    bool cut(std::int32_t x, std::int32_t y) const {
        const Rgb c = at(x, y);
        return IsCutPixel(c.r, c.g, c.b);
    }
    std::vector<MaskRect> rects() const {
        // The row callback returns a pointer into pixels at the start of row y.
        return KeptMaskRectsFromRows(width, height, [this](std::int32_t y) {
            return pixels.data() + static_cast<std::size_t>(y * width);
        });
    }
};

Picture Filled(std::int32_t width, std::int32_t height, std::uint32_t colour) {
    return {width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), colour)};
}

// Pixels that sit around the threshold, in runs and blocks, so that rows
// repeat (bands merge) and change.
Picture Pattern(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    Picture p = Filled(width, height, 0);
    // 0x65 is 101, just cut; 0x64 is 100, kept. Two more colours keep only because one channel
    // sits at 100.
    constexpr std::uint32_t colours[] = {0xff656565, 0xff646464, 0xffffffff,
                                         0xff64ffff, 0xffffff64, 0xff000000};
    std::uint32_t state = seed;
    for (std::int32_t y = 0; y < height; ++y) {
        // The row above is copied when the state's top four bits are a multiple of 3, so equal
        // rows occur and must merge into one band.
        const bool repeat = y > 0 && (state >> 28) % 3 == 0;
        for (std::int32_t x = 0; x < width; ++x) {
            auto& pixel = p.pixels[static_cast<std::size_t>(y * width + x)];
            if (repeat) {
                pixel = p.pixels[static_cast<std::size_t>((y - 1) * width + x)];
                continue;
            }
            state = state * 1664525u + 1013904223u;
            pixel = colours[(state >> 24) % 6];
        }
        // The state also advances once per row, so a repeated row, which draws nothing, still
        // changes the next decision.
        state = state * 1664525u + 1013904223u;
    }
    return p;
}

// The rectangles cover exactly the kept pixels and have the banded shape.
void ExpectBandedCover(const Picture& p, const std::vector<MaskRect>& rects) {
    // A count per pixel, so double coverage shows up as 2 rather than passing as covered.
    std::vector<int> covered(static_cast<std::size_t>(p.width * p.height), 0);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const MaskRect& r = rects[i];
        ASSERT_GT(r.width, 0);
        ASSERT_GT(r.height, 0);
        ASSERT_GE(r.x, 0);
        ASSERT_GE(r.y, 0);
        ASSERT_LE(r.x + r.width, p.width);
        ASSERT_LE(r.y + r.height, p.height);
        for (std::int32_t y = r.y; y < r.y + r.height; ++y)
            for (std::int32_t x = r.x; x < r.x + r.width; ++x)
                ++covered[static_cast<std::size_t>(y * p.width + x)];
        if (i == 0) continue;
        const MaskRect& prev = rects[i - 1];
        if (prev.y == r.y) {
            EXPECT_EQ(prev.height, r.height) << "one band, one height";
            // Strictly less: two runs that touched would have been one run, so a gap of at least
            // one pixel is required.
            EXPECT_LT(prev.x + prev.width, r.x) << "sorted and not touching";
        } else {
            // A new band may start right where the previous one ends but never inside it.
            EXPECT_GE(r.y, prev.y + prev.height) << "bands do not overlap";
        }
    }
    for (std::int32_t y = 0; y < p.height; ++y)
        for (std::int32_t x = 0; x < p.width; ++x)
            ASSERT_EQ(covered[static_cast<std::size_t>(y * p.width + x)], p.cut(x, y) ? 0 : 1)
                << x << "," << y;
}

TEST(MaskRule, WhiteMaskIsEmptyAndDarkMaskIsTheWholeRectangle) {
    EXPECT_TRUE(Filled(7, 5, 0xffffffff).rects().empty());
    // 0x65 in every channel is 101, so the whole picture is cut.
    EXPECT_TRUE(Filled(7, 5, 0xff656565).rects().empty());
    EXPECT_EQ(Filled(7, 5, 0xff646464).rects(), (std::vector<MaskRect>{{0, 0, 7, 5}}));
    EXPECT_EQ(Filled(7, 5, 0xff64ffff).rects(), (std::vector<MaskRect>{{0, 0, 7, 5}}));
}

TEST(MaskRule, MergesIdenticalRowsIntoBands) {
    // Rows 0-1: kept x 1..2; row 2: kept x 0 and 3; row 3 all cut.
    Picture p = Filled(4, 4, 0xffffffff);
    for (auto [x, y] : {std::pair{1, 0}, {2, 0}, {1, 1}, {2, 1}, {0, 2}, {3, 2}})
        p.pixels[static_cast<std::size_t>(y * 4 + x)] = 0xff000000;
    // Rows 0 and 1 are identical and merge into one band of height 2; row 2 gives two separate
    // one-pixel runs, and the all-cut row 3 adds nothing.
    EXPECT_EQ(p.rects(), (std::vector<MaskRect>{{1, 0, 2, 2}, {0, 2, 1, 1}, {3, 2, 1, 1}}));
}

TEST(MaskRule, RectanglesCoverExactlyTheKeptPixels) {
    struct Size {
        std::int32_t width, height;
    };
    for (const Size size : {Size{1, 1}, Size{1, 9}, Size{9, 1}, Size{17, 13}, Size{64, 40}}) {
        for (std::uint32_t seed : {1u, 7u, 12345u}) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " seed " << seed);
            const Picture p = Pattern(size.width, size.height, seed);
            const auto fromRows = p.rects();
            ExpectBandedCover(p, fromRows);
            const auto fromPixels =
                KeptMaskRects(p.width, p.height, [&p](std::int32_t x, std::int32_t y) { return p.at(x, y); });
            // The per-pixel builder must give exactly the same list as the row builder, not just
            // cover the same pixels.
            EXPECT_EQ(fromPixels, fromRows);
        }
    }
}

TEST(MaskRule, DegenerateInputGivesNoRectangles) {
    const auto black = [](std::int32_t, std::int32_t) { return Rgb{}; };
    // Zero width, negative height or an empty std::function each give an empty list.
    EXPECT_TRUE(KeptMaskRects(0, 5, black).empty());
    EXPECT_TRUE(KeptMaskRects(5, -1, black).empty());
    EXPECT_TRUE(KeptMaskRects(5, 5, {}).empty());
    EXPECT_TRUE(KeptMaskRectsFromRows(5, 5, {}).empty());
}

} // namespace
} // namespace tq580
