// Stored window outline: any text after a picture line that matches the
// mask, read as the program reads it. What is accepted must be exactly what
// the mask rule gives for some picture: painted into a picture and cut again,
// the same rectangles come back.
//
// Input: the file's text from its "rule" line on.
#include "skin/mask_outline_file.h"
#include "tests/fuzz/fuzz_input.h"

#include <vector>

using namespace tq580;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::string_view mask = "mask";
    // The head a matching file starts with, taken from a file made for `mask`.
    std::string file = FormatMaskOutline(mask, {1, 1}, {});
    file.resize(file.find("rule "));
    file += in.rest();

    constexpr MaskOutlineLimits limits{64, 512};
    const auto stored = ParseMaskOutline(file, mask, limits);
    if (!stored) return 0;
    const auto [width, height] = stored->size;
    TQ580_FUZZ_CHECK(width > 0 && height > 0 && width <= limits.maxSide && height <= limits.maxSide);
    TQ580_FUZZ_CHECK(stored->rects.size() <= limits.maxRects);

    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                                      0xffffffffu);
    for (const MaskRect& r : stored->rects) {
        TQ580_FUZZ_CHECK(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0);
        TQ580_FUZZ_CHECK(r.x + r.width <= width && r.y + r.height <= height);
        for (std::int32_t y = r.y; y < r.y + r.height; ++y)
            for (std::int32_t x = r.x; x < r.x + r.width; ++x) {
                std::uint32_t& p = pixels[static_cast<std::size_t>(y) * width + x];
                TQ580_FUZZ_CHECK(p != 0xff000000u); // no pixel in two rectangles
                p = 0xff000000u;
            }
    }
    const auto again = KeptMaskRectsFromRows(
        width, height, [&](std::int32_t y) { return pixels.data() + static_cast<std::size_t>(y) * width; });
    TQ580_FUZZ_CHECK(again == stored->rects);
    return 0;
}
