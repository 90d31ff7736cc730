/*
 * Measures menu items by their text's UTF-16 units and computes the colour of each gradient row.
 */
#include "skin/menu_look.h"

#include "ini/utf8.h"

namespace tq580 {
namespace {

int Utf16Units(std::string_view text) {
    int units = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const utf8::Decoded d = utf8::Decode(text, pos, utf8::Surrogates::Keep);
        // A code point above 0xFFFF needs a surrogate pair; every other decode step counts one,
        // invalid bytes included.
        units += (d.valid && d.cp > 0xFFFF) ? 2 : 1;
        pos += d.length;
    }
    return units;
}

std::uint8_t Channel(int start, int end, int row, int height) {
    const int step = static_cast<int>(static_cast<double>(end - start) / height); // truncates toward zero
    // The mask keeps the low 8 bits, negatives included: start 255, end 0, height 2 gives step
    // -127, and row 1 gets 128.
    return static_cast<std::uint8_t>((start + step * row) & 0xFF);
}

} // namespace

MenuItemSize MeasureMenuItem(std::string_view text, bool separator) {
    // "Down " has 5 units, so it is 40 wide.
    return {kMenuCharWidth * Utf16Units(text), separator ? kMenuSeparatorHeight : kMenuItemHeight};
}

Rgb MenuGradientRow(int row, int height) {
    // Keeps Channel from dividing by zero.
    if (height <= 0) return kMenuGradientStart;
    return {Channel(kMenuGradientStart.r, kMenuGradientEnd.r, row, height),
            Channel(kMenuGradientStart.g, kMenuGradientEnd.g, row, height),
            Channel(kMenuGradientStart.b, kMenuGradientEnd.b, row, height)};
}

} // namespace tq580
