// Window outline: any pixels as a mask, cut into rectangles with and without
// a bound on their number.
//
// Input: width byte, bound byte, then the pixels, 4 bytes each (0xAARRGGBB),
// row after row; the last partial row is left out.
#include "skin/mask_rule.h"
#include "tests/fuzz/fuzz_input.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace tq580;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::int32_t width = 1 + in.byte();
    const std::size_t bound = in.byte();
    const std::string_view bytes = in.rest();
    const auto height = static_cast<std::int32_t>(bytes.size() / 4 / static_cast<std::size_t>(width));
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::memcpy(pixels.data(), bytes.data(), pixels.size() * 4);
    const auto rowAt = [&](std::int32_t y) { return pixels.data() + static_cast<std::size_t>(y) * width; };
    const auto keeps = [&](std::int32_t x, std::int32_t y) {
        const std::uint32_t p = rowAt(y)[x];
        return !IsCutPixel(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                           static_cast<std::uint8_t>(p));
    };

    const auto rects = KeptMaskRectsFromRows(width, height, rowAt);
    // Banded, inside the mask, and covering exactly the kept pixels.
    std::vector<int> cover(pixels.size(), 0);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const MaskRect& r = rects[i];
        TQ580_FUZZ_CHECK(r.width > 0 && r.height > 0 && r.x >= 0 && r.y >= 0);
        TQ580_FUZZ_CHECK(r.x + r.width <= width && r.y + r.height <= height);
        if (i > 0) {
            const MaskRect& p = rects[i - 1];
            TQ580_FUZZ_CHECK(p.y < r.y || (p.y == r.y && p.height == r.height && p.x + p.width < r.x));
        }
        for (std::int32_t y = r.y; y < r.y + r.height; ++y)
            for (std::int32_t x = r.x; x < r.x + r.width; ++x)
                ++cover[static_cast<std::size_t>(y) * width + x];
    }
    std::int32_t left = width, top = height, right = 0, bottom = 0;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            TQ580_FUZZ_CHECK(cover[static_cast<std::size_t>(y) * width + x] == (keeps(x, y) ? 1 : 0));
            if (keeps(x, y)) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x + 1);
                bottom = std::max(bottom, y + 1);
            }
        }

    // Bounded: the same rectangles when they fit, else none and the box.
    const auto bounded = KeptMaskRectsAtMost(width, height, rowAt, bound);
    TQ580_FUZZ_CHECK(bounded.tooMany == (rects.size() > bound));
    TQ580_FUZZ_CHECK(bounded.tooMany ? bounded.rects.empty() : bounded.rects == rects);
    const MaskRect box = right > left ? MaskRect{left, top, right - left, bottom - top} : MaskRect{};
    TQ580_FUZZ_CHECK(bounded.bounds == box);
    return 0;
}
