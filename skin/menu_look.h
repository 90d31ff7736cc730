#pragma once
// How the program draws its pop-up menus (colours in common/colours.h):
// item sizes counted from the text's characters. Pixels throughout.
#include "common/colours.h"

#include <cstdint>
#include <string_view>

namespace tq580 {

inline constexpr int kMenuCharWidth = 8; // item width per character of its text
inline constexpr int kMenuItemHeight = 20;
inline constexpr int kMenuSeparatorHeight = 1;
inline constexpr int kMenuTextIndent = 10; // text's left edge from the item's
inline constexpr int kSeparatorIndent = 25;

struct MenuItemSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const MenuItemSize&, const MenuItemSize&) = default;
};

// Width 8 per character (UTF-16 code unit, trailing blanks included), height
// 20; a separator is 1 high.
MenuItemSize MeasureMenuItem(std::string_view text, bool separator);

// Colour of row `row` (0 = top) of a gradient `height` rows high: each
// channel's step is (end - start) / height truncated toward zero, and row y
// gets start + step * y, each channel modulo 256. For 18 rows the green step
// is 14 and the last row is 0, 238, 255.
Rgb MenuGradientRow(int row, int height);

} // namespace tq580
