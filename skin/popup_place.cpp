#include "skin/popup_place.h"

#include <algorithm>

namespace tq580 {
namespace {

// `start` moved so that [start, start + length) lies inside [low, high) as
// far as it can; the low edge wins when it is longer than the room.
std::int32_t Slide(std::int32_t start, std::int32_t length, std::int32_t low, std::int32_t high) {
    if (start + length > high) start = high - length;
    return std::max(start, low);
}

// The start along one axis of a popup of `length` placed after [openerLow,
// openerHigh) when it fits there, before it when it fits there, else on the
// side with more room, then slid into the bounds.
std::int32_t Flip(std::int32_t openerLow, std::int32_t openerHigh, std::int32_t length, std::int32_t low,
                  std::int32_t high) {
    const std::int32_t after = high - openerHigh;
    const std::int32_t before = openerLow - low;
    if (length <= after) return openerHigh;
    if (length <= before) return openerLow - length;
    const std::int32_t start = after >= before ? openerHigh : openerLow - length;
    return Slide(start, length, low, high);
}

} // namespace

PlacePoint PlaceUnderField(PlaceRect field, SkinSize size, PlaceRect bounds) {
    return {Slide(field.x, size.width, bounds.x, bounds.right()),
            Flip(field.y, field.bottom(), size.height, bounds.y, bounds.bottom())};
}

PlacePoint PlaceBesideMenu(PlaceRect menu, std::int32_t top, SkinSize size, PlaceRect bounds) {
    return {Flip(menu.x, menu.right(), size.width, bounds.x, bounds.right()),
            Slide(top, size.height, bounds.y, bounds.bottom())};
}

SkinSize FlipSurface(SkinSize content, FlipAway away, std::int32_t openerLength) {
    // Flipped about a one-pixel anchor at the surface's corner, the surface
    // ends one pixel past where it began; its far edge then lies on the
    // opener's near edge, and the content (at the surface's start) just
    // beyond it.
    const std::int32_t extra = std::max(openerLength, 0) + 1;
    if (away == FlipAway::Down) return {content.width, content.height + extra};
    return {content.width + extra, content.height};
}

} // namespace tq580
