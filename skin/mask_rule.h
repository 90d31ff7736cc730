#pragma once
// The outline of a skinned window, cut from its mask picture: a pixel whose
// red, green and blue are all greater than 100 (0-255 scale) is cut away,
// every other pixel is part of the window.
//
// The kept pixels come out as rectangles in the banded order that region
// types take in one go: sorted by top then left; the rectangles of one band
// share top and height, do not touch each other horizontally, and two
// consecutive rows with the same runs form one band.
#include "common/colours.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tq580 {

inline constexpr std::uint8_t kMaskThreshold = 100;
// Raised whenever the rule or the rectangles it gives change in any other way
// than the threshold: outlines stored beside the pictures then stop matching.
inline constexpr int kMaskRuleVersion = 1;

constexpr bool IsCutPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return red > kMaskThreshold && green > kMaskThreshold && blue > kMaskThreshold;
}

struct MaskRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const MaskRect&, const MaskRect&) = default;
};

// Kept pixels of a width x height mask whose colour at (x, y) is rgbAt(x, y).
std::vector<MaskRect> KeptMaskRects(std::int32_t width, std::int32_t height,
                                    const std::function<Rgb(std::int32_t x, std::int32_t y)>& rgbAt);

// The same for a mask held as rows of packed pixels 0xAARRGGBB (alpha
// ignored); rowAt(y) points at `width` pixels of row y (one call per row; a
// null row counts as having no light pixel).
std::vector<MaskRect> KeptMaskRectsFromRows(std::int32_t width, std::int32_t height,
                                            const std::function<const std::uint32_t*(std::int32_t y)>& rowAt);

// The outline of a picture that may come from anyone: at most `maxRects`
// rectangles. A mask that needs more (a fine checkerboard) gives none, with
// `tooMany` set, and the box around its kept pixels instead. A window
// system takes an outline in one request, which such a mask would overflow.
struct BoundedMaskRects {
    std::vector<MaskRect> rects;
    bool tooMany = false;
    MaskRect bounds; // around every kept pixel; empty when none is kept
};
BoundedMaskRects KeptMaskRectsAtMost(std::int32_t width, std::int32_t height,
                                     const std::function<const std::uint32_t*(std::int32_t y)>& rowAt,
                                     std::size_t maxRects);

} // namespace tq580
