#pragma once
// The tooltips of the main window's hot spots: what a spot does and, where
// the picture does not show it, its value ("Button 4: DPI Up", "DPI step 2
// on: 1600 DPI", "Fire interval: 50 ms"), in the interface language, from
// the spots' descriptions (skin/spot_description.h).
#include "skin/spot_description.h"
#include "skin/ui_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tq580 {

// The spot under (x, y) that acts on the page shown: the common bar's on
// every page (its save, import and export on the main page only), then the
// page's own. Nothing over the free area, a caption or a spot of another page.
std::optional<SpotRef> ActingSpotAt(const UiState& ui, const SkinLayout& layout, std::int32_t x,
                                    std::int32_t y);

// The tip of a spot described by `description` whose picture shows `label`:
// its name, then its value unless the name holds it already; "" when that is
// just the label (Apply says all it does).
std::string SpotTip(const SpotDescription& description, std::string_view label, LanguageFlag language);

// The tip at (x, y) on the page `context` shows (context.page), "" for none.
std::string SpotTipAt(const SpotContext& context, const UiState& ui, std::int32_t x, std::int32_t y);

} // namespace tq580
