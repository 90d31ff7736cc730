#pragma once
// Hot spots: the rectangles of a skinned window that react to the mouse and
// carry a label, and the hit tests the windows run on them. Coordinates are
// pixels from the window's top-left corner.
#include <cstdint>
#include <span>
#include <string>

namespace tq580 {

// Index value meaning "no hot spot under the cursor".
inline constexpr int NoHotSpot = 255;

struct HotSpot {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string label; // UTF-8, drawn centred in the rectangle; may be empty

    friend bool operator==(const HotSpot&, const HotSpot&) = default;
};

// x <= px < x + width and y <= py < y + height; a spot with zero or negative
// width or height contains no point. Exact for every 32-bit input (no overflow).
bool Contains(const HotSpot& spot, std::int32_t px, std::int32_t py);

// The first index i in 0..last whose spot contains the point, or NoHotSpot.
// `last` beyond the table is limited to the table's last index.
int HitTest(std::span<const HotSpot> table, int last, std::int32_t px, std::int32_t py);

// Rows of a popup: row r (1-based) covers x in [0, itemWidth) and
// y in [(r - 1) * itemHeight, r * itemHeight). Gives the first row r in
// firstRow..lastRow containing the point, or NoHotSpot.
int HitRow(std::int32_t itemWidth, std::int32_t itemHeight, int firstRow, int lastRow, std::int32_t px,
           std::int32_t py);

struct TextOrigin {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const TextOrigin&, const TextOrigin&) = default;
};

// Where a text of the given extent starts when centred in the spot:
// x + (width - textWidth) / 2, y + (height - textHeight) / 2, each halving
// truncated toward zero; a text larger than the spot gets a negative offset.
TextOrigin CentreText(const HotSpot& spot, std::int32_t textWidth, std::int32_t textHeight);

} // namespace tq580
