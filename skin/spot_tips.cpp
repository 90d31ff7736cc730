/*
 * Finds the spot under the cursor that acts on the current page, describes it with DescribeSpot
 * and builds the tip from that description and the spot's drawn label. SpotTipAt chains these
 * steps; an empty string means no tip.
 */
#include "skin/spot_tips.h"

#include "skin/main_spots.h"

namespace tq580 {

std::optional<SpotRef> ActingSpotAt(const UiState& ui, const SkinLayout& layout, std::int32_t x,
                                    std::int32_t y) {
    // SpotActsAt gates first; the common bar, hit-tested up to LastCommon, is tried before the
    // page's own table.
    if (!SpotActsAt(ui, layout, x, y)) return std::nullopt;
    const int common = HitTest(layout.mainSpots, main_spot::LastCommon, x, y);
    if (common != NoHotSpot) return SpotRef{SpotTable::Main, common};
    int spot = NoHotSpot;
    SpotTable table = SpotTable::Main;
    switch (ui.currentPage) {
    case SkinPage::Main:
        spot = HitTest(layout.mainSpots, main_spot::LastHitTested, x, y);
        break;
    case SkinPage::Advanced:
        table = SpotTable::Advanced;
        spot = HitTest(layout.advancedSpots, advanced_spot::LastHitTested, x, y);
        break;
    case SkinPage::Color:
        table = SpotTable::Color;
        spot = HitTest(layout.colorSpots, color_spot::LastHitTested, x, y);
        break;
    }
    if (spot == NoHotSpot) return std::nullopt;
    return SpotRef{table, spot};
}

std::string SpotTip(const SpotDescription& description, std::string_view label, LanguageFlag language) {
    std::string tip = description.name;
    // The value is appended only if the name does not already contain it, after an ASCII colon in
    // English and a full-width one otherwise; a tip equal to the label becomes "", so the tooltip
    // never repeats the picture.
    if (!description.value.empty() && tip.find(description.value) == std::string::npos)
        tip += (IsEnglish(language) ? ": " : "：") + description.value;
    return tip == label ? std::string() : tip;
}

std::string SpotTipAt(const SpotContext& context, const UiState& ui, std::int32_t x, std::int32_t y) {
    const auto spot = ActingSpotAt(ui, context.layout, x, y);
    if (!spot) return {};
    const auto description = DescribeSpot(context, *spot);
    if (!description) return {};
    const auto& layout = context.layout;
    // The label is read from the same table the spot was hit-tested in.
    const auto index = static_cast<std::size_t>(spot->index);
    const std::string& label = spot->table == SpotTable::Advanced ? layout.advancedSpots[index].label
                               : spot->table == SpotTable::Color  ? layout.colorSpots[index].label
                                                                  : layout.mainSpots[index].label;
    return SpotTip(*description, label, context.language);
}

} // namespace tq580
