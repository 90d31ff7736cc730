#include "skin/popup_place.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tq580 {
namespace {

bool Overlap(PlaceRect a, PlaceRect b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}
bool Inside(PlaceRect r, PlaceRect bounds) {
    return r.x >= bounds.x && r.y >= bounds.y && r.right() <= bounds.right() && r.bottom() <= bounds.bottom();
}
PlaceRect At(PlacePoint p, SkinSize s) {
    return {p.x, p.y, s.width, s.height};
}

const PlaceRect kScreen{0, 0, 960, 600};
const SkinSize kMenu{160, 241};

TEST(PlaceUnderField, BelowTheFieldAboveItWhenThereIsNoRoomBelow) {
    const struct {
        const char* where;
        PlaceRect field;
        PlacePoint expected;
    } cases[] = {
        {"room below", {100, 100, 90, 25}, {100, 125}},
        {"touching the bottom edge exactly", {100, 334, 90, 25}, {100, 359}},
        {"one pixel short below", {100, 335, 90, 25}, {100, 94}},
        {"near the bottom", {100, 500, 90, 25}, {100, 259}},
        {"at the right edge: slid left", {900, 100, 60, 25}, {800, 125}},
        {"partly off the left edge: slid right", {-30, 100, 60, 25}, {0, 125}},
        {"screen offset (second monitor)", {1100, 500, 90, 25}, {1100, 259}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        // The second monitor's free area lies right of the first.
        const PlaceRect bounds = c.field.x >= 960 ? PlaceRect{960, 0, 1024, 600} : kScreen;
        const PlacePoint p = PlaceUnderField(c.field, kMenu, bounds);
        EXPECT_EQ(p, c.expected) << p.x << "," << p.y;
        EXPECT_TRUE(Inside(At(p, kMenu), bounds));
        EXPECT_FALSE(Overlap(At(p, kMenu), c.field)) << "covers its field";
    }
}

TEST(PlaceUnderField, NoRoomEitherSideTakesTheLargerAndStaysOnScreen) {
    const PlaceRect shortScreen{0, 0, 960, 300};
    const SkinSize tall{160, 241};
    // More room below (200) than above (75): starts below, slid up into the screen.
    const PlacePoint low = PlaceUnderField({10, 75, 90, 25}, tall, shortScreen);
    EXPECT_EQ(low, (PlacePoint{10, 59}));
    // More room above: starts above, slid down to the top edge.
    const PlacePoint high = PlaceUnderField({10, 200, 90, 25}, tall, shortScreen);
    EXPECT_EQ(high, (PlacePoint{10, 0}));
    // A popup taller than the screen keeps its top on the screen.
    EXPECT_EQ(PlaceUnderField({10, 100, 90, 25}, {160, 400}, shortScreen).y, 0);
}

TEST(PlaceBesideMenu, RightOfTheMenuLeftOfItWhenThereIsNoRoomRight) {
    const SkinSize sub{150, 241};
    const struct {
        const char* where;
        PlaceRect menu;
        std::int32_t top;
        PlacePoint expected;
    } cases[] = {
        {"room right", {100, 100, 160, 241}, 196, {260, 196}},
        {"touching the right edge exactly", {650, 100, 160, 241}, 196, {810, 196}},
        {"one pixel short right", {651, 100, 160, 241}, 196, {501, 196}},
        {"at the right edge", {800, 100, 160, 241}, 196, {650, 196}},
        {"near the bottom: slid up, still beside", {100, 300, 160, 241}, 500, {260, 359}},
        {"above the top: slid down", {100, 0, 160, 241}, -50, {260, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const PlacePoint p = PlaceBesideMenu(c.menu, c.top, sub, kScreen);
        EXPECT_EQ(p, c.expected) << p.x << "," << p.y;
        EXPECT_TRUE(Inside(At(p, sub), kScreen));
        EXPECT_FALSE(Overlap(At(p, sub), c.menu)) << "covers a row of the first level";
    }
    // Neither side has room (a narrow screen): the wider side, slid in.
    const PlacePoint narrow = PlaceBesideMenu({100, 0, 160, 241}, 0, sub, {0, 0, 400, 600});
    EXPECT_EQ(narrow.x, 250);
}

// What a compositor does with a popup Qt asks for (a one-pixel anchor at
// the popup's top-left corner, growing right and down, flips allowed): when
// the surface leaves the bounds on an axis and the flipped one does not, it
// lies flipped about the anchor, ending one pixel past it. Else it slides.
PlaceRect CompositorPlaces(PlacePoint anchor, SkinSize surface, PlaceRect bounds) {
    const auto axis = [](std::int32_t a, std::int32_t length, std::int32_t low, std::int32_t high) {
        if (a + length <= high && a >= low) return a;
        const std::int32_t flipped = a + 1 - length;
        if (flipped >= low && flipped + length <= high) return flipped;
        return std::max(std::min(a, high - length), low);
    };
    return {axis(anchor.x, surface.width, bounds.x, bounds.right()),
            axis(anchor.y, surface.height, bounds.y, bounds.bottom()), surface.width, surface.height};
}

TEST(FlipSurface, TheCompositorsFlipLaysTheContentBesideItsOpener) {
    const SkinSize sub{150, 241};
    const PlaceRect menu{700, 100, 160, 241};
    // The second level asked right of the menu.
    const PlacePoint subAnchor{menu.right(), 196};
    // A surface only as large as the content, flipped, covers the menu's rows.
    const PlaceRect bare = CompositorPlaces(subAnchor, sub, kScreen);
    EXPECT_TRUE(Overlap(bare, menu));
    // With the extra part: the content lies left of the menu, touching it.
    const SkinSize wide = FlipSurface(sub, FlipAway::Right, menu.width);
    const PlaceRect flipped = CompositorPlaces(subAnchor, wide, kScreen);
    const PlaceRect content{flipped.x, flipped.y, sub.width, sub.height};
    EXPECT_EQ(content.right(), menu.x);
    EXPECT_FALSE(Overlap(content, menu));
    EXPECT_EQ(content, At(PlaceBesideMenu(menu, 196, sub, kScreen), sub));
    // With room on the right nothing flips and the content lies right of it.
    const PlaceRect leftMenu{100, 100, 160, 241};
    const PlaceRect unflipped = CompositorPlaces({leftMenu.right(), 196}, wide, kScreen);
    EXPECT_EQ(unflipped.x, leftMenu.right());

    // The first level asked under a field near the bottom: above the field.
    const PlaceRect field{100, 500, 90, 25};
    const SkinSize tall = FlipSurface(kMenu, FlipAway::Down, field.height);
    const PlaceRect up = CompositorPlaces({field.x, field.bottom()}, tall, kScreen);
    const PlaceRect menuContent{up.x, up.y, kMenu.width, kMenu.height};
    EXPECT_EQ(menuContent.bottom(), field.y);
    EXPECT_EQ(menuContent, At(PlaceUnderField(field, kMenu, kScreen), kMenu));
    // Room below: under the field.
    EXPECT_EQ(CompositorPlaces({field.x, 125}, tall, kScreen).y, 125);
}

} // namespace
} // namespace tq580
