#include "skin/window_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tq580 {
namespace {

constexpr SkinSize kWindow{800, 640};

// A screen's free area in logical pixels, as Qt reports it: the physical
// size divided by the scale, less the panels.
SkinSize FreeArea(int width, int height, double scale, int panel = 0) {
    return {static_cast<std::int32_t>(std::lround(width / scale)),
            static_cast<std::int32_t>(std::lround(height / scale)) - panel};
}

TEST(ChooseWindowScale, TheLargestScaleThatFitsTheFreeArea) {
    const struct {
        const char* screen;
        SkinSize available;
        SkinSize drawn; // the window's size at the chosen scale
    } cases[] = {
        {"1920x1200 at 200 %", FreeArea(1920, 1200, 2), {750, 600}},
        {"1920x1200 at 200 %, a 20-pixel panel", FreeArea(1920, 1200, 2, 20), {725, 580}},
        {"1366x768 at 125 %", FreeArea(1366, 768, 1.25), {750, 600}},
        {"1366x768 at 125 %, a 48-pixel panel", FreeArea(1366, 768, 1.25, 48), {700, 560}},
        {"1920x1080 at 200 %", FreeArea(1920, 1080, 2), {675, 540}},
        {"1920x1080 at 100 %", FreeArea(1920, 1080, 1), {800, 640}},
        {"1366x768 at 100 %", FreeArea(1366, 768, 1), {800, 640}},
        {"1024x768 at 100 %, a 30-pixel panel", FreeArea(1024, 768, 1, 30), {800, 640}},
        {"exactly the window", kWindow, {800, 640}},
        {"one pixel too short", {800, 639}, {775, 620}},
        {"one pixel too narrow", {799, 640}, {775, 620}},
        {"narrow and tall: the width decides", {500, 2000}, {500, 400}},
        {"smaller than half: half", {320, 240}, {400, 320}},
        {"no area known", {0, 0}, {800, 640}},
        {"a negative area", {-5, 600}, {800, 640}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        const WindowScale scale = ChooseWindowScale(kWindow, c.available);
        EXPECT_EQ(ScaleSize(scale, kWindow), c.drawn);
        const bool tooSmall = c.available.width < 400 || c.available.height < 320;
        if (c.available.width > 0 && c.available.height > 0 && !tooSmall) {
            EXPECT_LE(c.drawn.width, c.available.width);
            EXPECT_LE(c.drawn.height, c.available.height);
            // One step larger would not fit.
            if (!scale.whole()) {
                const SkinSize larger = ScaleSize({scale.steps + 1}, kWindow);
                EXPECT_TRUE(larger.width > c.available.width || larger.height > c.available.height);
            }
        }
    }
}

TEST(ScaleRect, NeighboursShareTheirEdgeAndWholeScaleChangesNothing) {
    const WindowScale fit{30};
    // Side by side in the skin (the profile buttons): side by side drawn,
    // no gap and no overlap at any scale.
    for (int steps = WindowScale::kMinimum; steps <= WindowScale::kDenominator; ++steps) {
        SCOPED_TRACE(steps);
        const WindowScale scale{steps};
        for (int x = 0; x < 100; x += 7) {
            const ScaledRect a = ScaleRect(scale, x, 3, 7, 11);
            const ScaledRect b = ScaleRect(scale, x + 7, 3, 5, 11);
            EXPECT_EQ(a.x + a.width, b.x);
        }
    }
    EXPECT_EQ(ScaleRect({}, 13, 17, 19, 23), (ScaledRect{13, 17, 19, 23}));
    EXPECT_EQ(ScaleRect(fit, 16, 32, 64, 16), (ScaledRect{15, 30, 60, 15}));
    // A length of zero stays zero, a negative one negative.
    EXPECT_EQ(ScaleRect(fit, 16, 32, 0, -16).width, 0);
    EXPECT_EQ(ScaleRect(fit, 16, 32, 0, -16).height, -15);
}

// Every window pixel of a scaled spot hits the spot, and the pixels just
// outside it do not: a click lands where the spot is drawn.
TEST(SkinCoordinate, APixelOfAScaledSpotHitsThatSpot) {
    const struct { std::int32_t x, width; } spots[] = {{0, 1}, {25, 40}, {367, 3}, {700, 100}, {799, 1}};
    for (int steps : {16, 21, 27, 30, 31, 32}) {
        const WindowScale scale{steps};
        for (const auto& s : spots) {
            SCOPED_TRACE(std::to_string(steps) + " at " + std::to_string(s.x));
            const ScaledRect drawn = ScaleRect(scale, s.x, 0, s.width, 1);
            for (std::int32_t p = drawn.x; p < drawn.x + drawn.width; ++p) {
                const std::int32_t skin = SkinCoordinate(scale, p);
                EXPECT_TRUE(skin >= s.x && skin < s.x + s.width)
                    << "window pixel " << p << " is skin " << skin;
            }
            EXPECT_LT(SkinCoordinate(scale, drawn.x - 1), s.x);
            EXPECT_GE(SkinCoordinate(scale, drawn.x + drawn.width), s.x + s.width);
        }
    }
    // Positions with a fraction and left of the window.
    EXPECT_EQ(SkinCoordinate(WindowScale{}, 12.75), 12);
    EXPECT_EQ(SkinCoordinate(WindowScale{}, -0.5), -1);
    EXPECT_EQ(SkinCoordinate(WindowScale{16}, 10.9), 21);
    EXPECT_LT(SkinCoordinate(WindowScale{16}, -0.25), 0);
}

TEST(WantsDensePictures, WhenASkinPixelCoversMoreThanOneDevicePixel) {
    const struct {
        int steps;
        double ratio;
        bool dense;
    } cases[] = {
        {32, 1, false}, {32, 2, true},  {30, 2, true},   {30, 1.25, true},
        {30, 1, false}, {16, 2, false}, {27, 1.5, true}, {16, 1.5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WantsDensePictures({c.steps}, c.ratio), c.dense) << c.steps << "/32 at " << c.ratio;
}

} // namespace
} // namespace tq580
