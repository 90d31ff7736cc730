#pragma once
// How large the skinned windows are drawn on a screen. A window taller or
// wider than the screen's free area (logical pixels, panels left out) would
// leave its bottom row, Apply included, out of reach; it is drawn smaller,
// everything at one scale: pictures, texts, outline, hot spots, popups and
// controls. The scale is a whole number of 32nds, so the main window's
// 800 x 640 becomes a whole number of pixels at every step; 32/32 draws it
// as the skin was made, pixel for pixel.
#include "skin/skin_files.h"

#include <cstdint>

namespace tq580 {

struct WindowScale {
    static constexpr std::int32_t kDenominator = 32;
    // Below half the size the texts are no longer readable: a screen that
    // small gets half the size and the window is moved about there.
    static constexpr std::int32_t kMinimum = 16;

    std::int32_t steps = kDenominator; // kMinimum .. kDenominator

    bool whole() const { return steps == kDenominator; }
    double factor() const { return static_cast<double>(steps) / kDenominator; }
    friend bool operator==(const WindowScale&, const WindowScale&) = default;
};

// The largest scale at or below 1 at which `window` fits into `available`;
// an unknown area (zero or negative) keeps 1.
WindowScale ChooseWindowScale(SkinSize window, SkinSize available);

// A coordinate of the skin in window pixels: the first window pixel whose
// centre lies at or past it. Pieces laid side by side (x + width of one is
// x of the next) stay side by side, and a window pixel belongs to a scaled
// rectangle exactly when SkinCoordinate puts it in the skin's.
std::int32_t ScaleLength(WindowScale scale, std::int32_t skinLength);
SkinSize ScaleSize(WindowScale scale, SkinSize size);

// The rectangle of the skin's (x, y, width, height) in window pixels: its
// edges scaled one by one, so neighbours share their edge.
struct ScaledRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const ScaledRect&, const ScaledRect&) = default;
};
ScaledRect ScaleRect(WindowScale scale, std::int32_t x, std::int32_t y, std::int32_t width,
                     std::int32_t height);

// The skin pixel under window pixel `p` (its centre), for the hit tests: a
// click lands on the spot drawn under it.
std::int32_t SkinCoordinate(WindowScale scale, std::int32_t p);
// The same for a position with a fraction (Qt's pointer positions).
std::int32_t SkinCoordinate(WindowScale scale, double p);

// Whether the pictures of twice the density are the sharper choice: when a
// skin pixel covers more than one device pixel.
bool WantsDensePictures(WindowScale scale, double devicePixelRatio);

} // namespace tq580
