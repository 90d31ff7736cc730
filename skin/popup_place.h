#pragma once
// Where the popups of a button's field go near a screen's edge. The first
// level (and the left-click warning) opens under the field, above it when
// there is no room below; the second level opens right of the first, left
// of it when there is no room on the right. No popup covers what opened it.
//
// Where the program places its windows itself (X11) it knows the screen's
// free area and places them with PlaceUnderField and PlaceBesideMenu. A
// Wayland client knows neither where its window is nor where the screen
// ends: the compositor moves a popup that would leave the screen, flipping
// it about the one-pixel anchor Qt gives it at the popup's own top-left
// corner, which alone would lay the second level over the first. A popup
// surface made larger by the size of what opened it (FlipSurface), the
// extra part see-through and without input, flips to exactly the other side.
#include "skin/skin_files.h"

#include <cstdint>

namespace tq580 {

struct PlaceRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t right() const { return x + width; }   // exclusive
    std::int32_t bottom() const { return y + height; } // exclusive
    friend bool operator==(const PlaceRect&, const PlaceRect&) = default;
};

struct PlacePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PlacePoint&, const PlacePoint&) = default;
};

// The top-left corner of a popup of `size` opened from `field`, all in one
// coordinate system with `bounds` the screen's free area: left edge on the
// field's, top on its bottom; above it (bottom on its top) when it does not
// fit below but does above, else on the side with more room. Then moved
// sideways into the bounds, and up or down only when neither side has room.
PlacePoint PlaceUnderField(PlaceRect field, SkinSize size, PlaceRect bounds);

// The top-left corner of a second level of `size` opened beside the first
// level `menu`, its top wanted at `top`: right of the menu, or left of it
// when it does not fit right but does left, else on the side with more room.
// Then moved up or down into the bounds (it never covers the menu's rows
// sideways, whatever its height).
PlacePoint PlaceBesideMenu(PlaceRect menu, std::int32_t top, SkinSize size, PlaceRect bounds);

// What a popup's see-through extra part is for, on Wayland.
enum class FlipAway {
    Down,  // the first level and the warning: flipped, they lie above the field
    Right, // the second level: flipped, it lies left of the first
};
// The size of the surface that carries a popup of `content` (drawn at its
// top-left) so that a flip about its corner lays the content beside the
// opener of `openerLength` (the field's height, the first level's width)
// instead of over it.
SkinSize FlipSurface(SkinSize content, FlipAway away, std::int32_t openerLength);

} // namespace tq580
