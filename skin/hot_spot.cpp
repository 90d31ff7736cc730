/*
 * Implements the hot-spot hit tests and text centring, widening every sum to 64 bits so that
 * points and rectangles anywhere in the 32-bit range compare without overflow.
 */
#include "skin/hot_spot.h"

#include <algorithm>

namespace tq580 {
namespace {

bool InSpan(std::int64_t start, std::int64_t length, std::int64_t p) {
    return start <= p && p < start + length;
}

// Keeps the low 32 bits of v, wrapping modulo 2^32, for a centred origin that can fall outside the
// 32-bit range.
std::int32_t Truncate(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

} // namespace

bool Contains(const HotSpot& spot, std::int32_t px, std::int32_t py) {
    return InSpan(spot.x, spot.width, px) && InSpan(spot.y, spot.height, py);
}

int HitTest(std::span<const HotSpot> table, int last, std::int32_t px, std::int32_t py) {
    if (table.empty() || last < 0) return NoHotSpot;
    const auto end = std::min<std::size_t>(static_cast<std::size_t>(last) + 1, table.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (Contains(table[i], px, py)) return static_cast<int>(i);
    }
    return NoHotSpot;
}

int HitRow(std::int32_t itemWidth, std::int32_t itemHeight, int firstRow, int lastRow, std::int32_t px,
           std::int32_t py) {
    // A zero or negative itemHeight would divide by zero, and a negative py would truncate toward
    // row 1, so both miss. For example, itemHeight 24 and py 50 give row 50 / 24 + 1 = 3.
    if (itemHeight <= 0 || py < 0 || !InSpan(0, itemWidth, px)) return NoHotSpot;
    const std::int64_t row = py / itemHeight + 1; // rows do not overlap: at most one contains py
    if (row < std::max(firstRow, 1) || row > lastRow) return NoHotSpot;
    return static_cast<int>(row);
}

TextOrigin CentreText(const HotSpot& spot, std::int32_t textWidth, std::int32_t textHeight) {
    const std::int64_t dx = (static_cast<std::int64_t>(spot.width) - textWidth) / 2;
    const std::int64_t dy = (static_cast<std::int64_t>(spot.height) - textHeight) / 2;
    return {Truncate(spot.x + dx), Truncate(spot.y + dy)};
}

} // namespace tq580
