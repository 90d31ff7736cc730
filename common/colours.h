#pragma once
// The colours the program draws with itself (the skin's pictures bring the
// rest), one representation for all: 8-bit red, green and blue. Qt code turns
// them into QColor with skin/qt/colour.h.
#include <compare>
#include <cstdint>

namespace tq580 {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    // 0xRRGGBB, as a 32-bit pixel without its alpha.
    constexpr std::uint32_t packed() const {
        return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | std::uint32_t{b};
    }
    friend auto operator<=>(const Rgb&, const Rgb&) = default;
};

// Texts on the pages: hot-spot labels, the popups' rows, the warning's buttons.
inline constexpr Rgb kLabelColour{255, 255, 255};
inline constexpr Rgb kHoveredLabelColour{255, 0, 0}; // the label under the pointer
// The frame round the hot spot the keyboard is on: the skin's highlight.
inline constexpr Rgb kFocusMarkColour = kHoveredLabelColour;
inline constexpr std::int32_t kFocusMarkWidth = 2; // skin pixels, inside the spot
inline constexpr Rgb kWarningTextColour{255, 0, 0};
// The advanced page's edit controls, and an entry they refused.
inline constexpr Rgb kControlTextColour{255, 255, 255};
inline constexpr Rgb kControlBackgroundColour{0, 0, 0};
inline constexpr Rgb kRefusedEntryColour{255, 0, 0};

// The band telling what an operation did, in the skin's palette: the panels'
// dark fill, framed (and written) in the skin's cyan accent when it happened,
// framed in its danger red with white words when it did not.
inline constexpr Rgb kBandFillColour{19, 24, 32};
inline constexpr Rgb kBandDoneColour{25, 211, 240};
inline constexpr Rgb kBandFailedColour{210, 48, 56};
inline constexpr Rgb kBandFailedTextColour{255, 255, 255};
// The mark on a button whose changes are not saved yet: the skin's amber.
inline constexpr Rgb kUnsavedMarkColour{255, 176, 32};

// The pop-up menus: white text on a teal band, a blue-to-cyan gradient under
// the item the pointer is on.
inline constexpr Rgb kMenuTextColour{255, 255, 255};
inline constexpr Rgb kMenuBandColour{0, 120, 153};     // background of an item not selected
inline constexpr Rgb kMenuFrameColour{0, 0, 0};        // 1-pixel frame round the selected item
inline constexpr Rgb kMenuGradientStart{0, 0, 255};    // top row inside the frame
inline constexpr Rgb kMenuGradientEnd{0, 255, 255};    // reached just below the last row
inline constexpr Rgb kSeparatorLightColour{255, 0, 0}; // top and left edges
inline constexpr Rgb kSeparatorDarkColour{0, 0, 255};  // bottom and right edges

} // namespace tq580
