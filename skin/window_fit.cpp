/*
 * Turns a skin window's size and a screen's free area into a scale of 32nds, then maps lengths,
 * rectangles and pointer positions between skin and window pixels in integers. ChooseWindowScale
 * picks the step count once. ScaleLength rounds each skin coordinate, ScaleRect scales both edges
 * of a rectangle so neighbours meet, and SkinCoordinate maps a window pixel's centre back for hit
 * tests. All of them round through FloorDiv, so negative coordinates round the same way as
 * positive ones.
 */
#include "skin/window_fit.h"

#include <algorithm>
#include <cmath>

namespace tq580 {
namespace {

// Floor division for any sign (coordinates left of or above a window are negative).
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // C++ division truncates toward zero, so the quotient is lowered by one when a remainder
    // exists and the signs differ: -7 / 2 gives -3, remainder -1, so the result is -4.
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int32_t StepsFitting(std::int32_t length, std::int32_t room) {
    if (length <= room) return WindowScale::kDenominator;
    // A length of 800 in a room of 600 gives 600 * 32 / 800 = 24 steps; the 64-bit product keeps
    // large rooms from overflowing.
    return static_cast<std::int32_t>(FloorDiv(std::int64_t{room} * WindowScale::kDenominator, length));
}

} // namespace

WindowScale ChooseWindowScale(SkinSize window, SkinSize available) {
    if (available.width <= 0 || available.height <= 0 || window.width <= 0 || window.height <= 0) return {};
    const std::int32_t steps =
        std::min(StepsFitting(window.width, available.width), StepsFitting(window.height, available.height));
    return {std::clamp(steps, WindowScale::kMinimum, WindowScale::kDenominator)};
}

std::int32_t ScaleLength(WindowScale scale, std::int32_t skinLength) {
    // ceil(v * steps / 32 - 1/2), in integers.
    const std::int64_t twice = 2 * std::int64_t{skinLength} * scale.steps - WindowScale::kDenominator;
    // Example at 24 steps for skin length 3: twice = 2*3*24 - 32 = 112, and -floor(-112 / 64) = 2,
    // which is ceil(2.25 - 0.5).
    return static_cast<std::int32_t>(-FloorDiv(-twice, 2 * std::int64_t{WindowScale::kDenominator}));
}

SkinSize ScaleSize(WindowScale scale, SkinSize size) {
    return {ScaleLength(scale, size.width), ScaleLength(scale, size.height)};
}

ScaledRect ScaleRect(WindowScale scale, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height) {
    const std::int32_t left = ScaleLength(scale, x);
    const std::int32_t top = ScaleLength(scale, y);
    const auto far = [&](std::int32_t from, std::int32_t length) {
        return ScaleLength(scale, static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                      std::int64_t{from} + length, INT32_MIN, INT32_MAX)));
    };
    return {left, top, far(x, width) - left, far(y, height) - top};
}

std::int32_t SkinCoordinate(WindowScale scale, std::int32_t p) {
    // The centre of pixel p, (p + 1/2) window pixels, in skin pixels.
    return static_cast<std::int32_t>(
        FloorDiv((2 * std::int64_t{p} + 1) * WindowScale::kDenominator, 2 * std::int64_t{scale.steps}));
}

std::int32_t SkinCoordinate(WindowScale scale, double p) {
    // At 32/32 skin and window pixels coincide, so the fraction is simply floored.
    if (scale.whole()) return static_cast<std::int32_t>(std::floor(p));
    return SkinCoordinate(scale, static_cast<std::int32_t>(std::floor(p)));
}

bool WantsDensePictures(WindowScale scale, double devicePixelRatio) {
    return devicePixelRatio * scale.factor() > 1.0;
}

} // namespace tq580
