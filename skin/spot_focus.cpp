/*
 * Builds, once per page, a fixed list of focus stops in Tab order, each tagged with a group number
 * so that a run of related choices counts as one Tab stop, and moves the keyboard focus over it.
 * PageKey finds the focused spot's position in the page's list, then hands Tab to TabFrom, arrows
 * to ArrowFrom (which compares the layout's hot-spot rectangles) and Enter or Space to
 * ActivateSpot, writing the new focus and mark state back into UiState. LandingOf asks
 * DescribeSpot which member of a group is checked, so Tab lands on the chosen one.
 * FocusFollowsPress moves the focus to a pressed spot and hides the mark.
 */
#include "skin/spot_focus.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

namespace tq580 {
namespace {

using Chain = std::vector<FocusStop>;

// Groups of choices: one Tab stop each.
enum Group : int {
    // A group is recognised only as a run of neighbouring stops with the same number, so all
    // members of one group must be added together.
    Alone = 0,
    Languages,
    Tabs,
    Profiles,
    DpiActive,
    // DpiRow1 through DpiRow1 + 3 belong to the four DPI steps' rows, so Wheel comes after them;
    // with Alone at 0, DpiRow1 is 5 and Wheel is 9.
    DpiRow1, // rows 1-4: DpiRow1 + step
    Wheel = DpiRow1 + 4,
    PointerSpeeds,
    WheelSpeeds,
    LightingModes,
};

// Appends the inclusive index range first..last of one table, all with the same group; when last
// is below first nothing is added.
void Add(Chain& chain, SpotTable table, int first, int last, int group = Alone) {
    for (int i = first; i <= last; ++i)
        chain.push_back({{table, i}, group});
}

// Appends spots of the main table one by one, each as its own stop, in the order given.
void AddMain(Chain& chain, std::initializer_list<int> spots) {
    for (int spot : spots)
        chain.push_back({{SpotTable::Main, spot}, Alone});
}

// The top shared by every page (languages, window buttons, tabs, profiles) comes first, then the
// page's own spots, then the bar's bottom row; the order of the Add calls is the Tab order.
Chain BuildChain(SkinPage page) {
    using namespace main_spot;
    Chain chain;
    Add(chain, SpotTable::Main, Chinese, English, Languages);
    AddMain(chain, {Minimise, Close});
    Add(chain, SpotTable::Main, MainTab, ColorTab, Tabs);
    Add(chain, SpotTable::Main, FirstProfile, LastProfile, Profiles);
    switch (page) {
    case SkinPage::Main:
        Add(chain, SpotTable::Main, FirstButton, LastButton);
        Add(chain, SpotTable::Main, FirstDpiEnable, FirstDpiEnable + 3);
        Add(chain, SpotTable::Main, FirstDpiActive, FirstDpiActive + 3, DpiActive);
        // Each DPI step's row of DpiGridColumns cells is its own group, so Tab visits one cell per
        // step; step 2 starts at FirstDpiGrid + 2 * DpiGridColumns and is group DpiRow1 + 2.
        for (int step = 0; step < 4; ++step) {
            const int first = FirstDpiGrid + step * DpiGridColumns;
            Add(chain, SpotTable::Main, first, first + DpiGridColumns - 1, DpiRow1 + step);
        }
        Add(chain, SpotTable::Main, WheelOff, WheelOn, Wheel);
        // Import, export and Save are added only on the main page; the other pages end with
        // FactoryReset, HideToTray and Apply.
        AddMain(chain, {ImportSettings, ExportSettings, FactoryReset, SaveProfile, HideToTray, Apply});
        break;
    case SkinPage::Advanced: {
        using namespace advanced_spot;
        Add(chain, SpotTable::Advanced, ImportMacros, ExportMacros);
        for (int spot : {AddMacro, DeleteMacro, Record, Looping, SaveMacroSettings, MacroMode})
            chain.push_back({{SpotTable::Advanced, spot}, Alone});
        // Ten pointer speeds and ten wheel speeds, each set forming a single group.
        Add(chain, SpotTable::Advanced, FirstPointerSpeed, FirstPointerSpeed + 9, PointerSpeeds);
        Add(chain, SpotTable::Advanced, FirstWheelSpeed, FirstWheelSpeed + 9, WheelSpeeds);
        for (int spot : {FireTimeBar, FireTimeDown, FireTimeUp})
            chain.push_back({{SpotTable::Advanced, spot}, Alone});
        AddMain(chain, {FactoryReset, HideToTray, Apply});
        break;
    }
    case SkinPage::Color:
        // Every colour-table spot from 0 through LastLedMode forms one group of lighting modes.
        Add(chain, SpotTable::Color, 0, color_spot::LastLedMode, LightingModes);
        AddMain(chain, {FactoryReset, HideToTray, Apply});
        break;
    }
    return chain;
}

// The three chains are built on first use and kept for the program's life; the array is indexed by
// SkinPage's value, so its order must follow Main = 0, Advanced = 1, Color = 2.
const Chain& ChainOf(SkinPage page) {
    static const Chain chains[] = {BuildChain(SkinPage::Main), BuildChain(SkinPage::Advanced),
                                   BuildChain(SkinPage::Color)};
    return chains[static_cast<std::size_t>(page)];
}

// Linear search for the stop holding the spot; no focus, or a spot not in this page's chain, gives
// no position, which PageKey treats as no focus.
std::optional<std::size_t> PositionOf(const Chain& chain, const std::optional<SpotRef>& spot) {
    if (!spot) return std::nullopt;
    for (std::size_t i = 0; i < chain.size(); ++i)
        if (chain[i].spot == *spot) return i;
    return std::nullopt;
}

// Looks up a spot's rectangle in the layout table it names; an index outside that table gives
// null, which ArrowFrom treats as a spot it cannot reach or leave.
const HotSpot* RectOf(const SkinLayout& layout, SpotRef spot) {
    const auto at = [&](const auto& table) -> const HotSpot* {
        if (spot.index < 0 || static_cast<std::size_t>(spot.index) >= table.size()) return nullptr;
        return &table[static_cast<std::size_t>(spot.index)];
    };
    switch (spot.table) {
    case SpotTable::Main:
        return at(layout.mainSpots);
    case SpotTable::Advanced:
        return at(layout.advancedSpots);
    case SpotTable::Color:
        return at(layout.colorSpots);
    }
    return nullptr;
}

// A spot without a description counts as not chosen.
bool Checked(const SpotContext& context, SpotRef spot) {
    const auto d = DescribeSpot(context, spot);
    return d && d->checked;
}

// The stop Tab lands on in the group (or alone) at chain position `at`: the
// chosen member of a group, else its first.
std::size_t LandingOf(const Chain& chain, std::size_t at, const SpotContext& context) {
    // Walks back to the group's first member, then forward through its run; with profile 3
    // checked, Tab into the profiles lands on the third profile's stop.
    const int group = chain[at].group;
    if (group == Alone) return at;
    std::size_t first = at;
    while (first > 0 && chain[first - 1].group == group)
        --first;
    for (std::size_t i = first; i < chain.size() && chain[i].group == group; ++i)
        if (Checked(context, chain[i].spot)) return i;
    return first;
}

std::size_t TabFrom(const Chain& chain, std::optional<std::size_t> from, bool forward,
                    const SpotContext& context) {
    const std::size_t n = chain.size();
    // With no focus, Tab starts from stop 0 and Shift+Tab from the last stop, each passed through
    // LandingOf so a group still yields its chosen or first member.
    if (!from) return LandingOf(chain, forward ? 0 : n - 1, context);
    const int group = chain[*from].group;
    std::size_t i = *from;
    // Past every member of the current group.
    do {
        // Modular steps wrap past either end; the loop stops on leaving the current group, or back
        // at the start if the whole chain is one group, and a lone stop takes a single step.
        i = forward ? (i + 1) % n : (i + n - 1) % n;
    } while (i != *from && group != Alone && chain[i].group == group);
    return LandingOf(chain, i, context);
}

// The nearest stop from `from` in the arrow's direction, among the spots that
// lie wholly beyond its edge that way: those in line with it (overlapping it
// across the arrow) first, nearest along the arrow, then nearest across; the
// others by their distance along plus twice the gap across.
std::optional<std::size_t> ArrowFrom(const Chain& chain, std::size_t from, NavKey key,
                                     const SkinLayout& layout) {
    // A focused spot without a rectangle gives no target, so the arrow leaves the focus where it
    // is.
    const HotSpot* here = RectOf(layout, chain[from].spot);
    if (here == nullptr) return std::nullopt;
    const bool horizontal = key == NavKey::Left || key == NavKey::Right;
    const bool forward = key == NavKey::Right || key == NavKey::Down;
    struct Span {
        std::int64_t lo;
        std::int64_t hi;
    };
    // along is the span on the arrow's axis and across the perpendicular one; the 64-bit ends keep
    // x + width from overflowing 32 bits.
    const auto along = [&](const HotSpot& s) {
        return horizontal ? Span{s.x, std::int64_t{s.x} + s.width} : Span{s.y, std::int64_t{s.y} + s.height};
    };
    const auto across = [&](const HotSpot& s) {
        return horizontal ? Span{s.y, std::int64_t{s.y} + s.height} : Span{s.x, std::int64_t{s.x} + s.width};
    };
    const Span hereAlong = along(*here);
    const Span hereAcross = across(*here);
    std::optional<std::size_t> best;
    // Starts at the worst out-of-line score; tuples compare by the flag first (false, in line,
    // sorts before true), then the distance term, then offCentre.
    std::tuple<bool, std::int64_t, std::int64_t> bestScore{true, std::numeric_limits<std::int64_t>::max(), 0};
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (i == from) continue;
        const HotSpot* there = RectOf(layout, chain[i].spot);
        if (there == nullptr || there->width <= 0 || there->height <= 0) continue;
        const Span a = along(*there);
        // Distance from this spot's leading edge to the candidate's near edge; a negative value
        // means it is not wholly beyond that edge and is skipped, while touching edges give 0 and
        // count.
        const std::int64_t distance = forward ? a.lo - hereAlong.hi : hereAlong.lo - a.hi;
        if (distance < 0) continue;
        const Span c = across(*there);
        // gap is 0 when the spans overlap across the arrow, else the space between them: across
        // spans 10..20 here and 30..40 there give a gap of 10.
        const std::int64_t gap = std::max<std::int64_t>({0, c.lo - hereAcross.hi, hereAcross.lo - c.hi});
        const bool inLine = c.lo < hereAcross.hi && hereAcross.lo < c.hi;
        // Centres are compared doubled to stay in integers: spans 10..20 and 14..30 give |44 - 30|
        // = 14.
        const std::int64_t offCentre = std::abs((c.lo + c.hi) - (hereAcross.lo + hereAcross.hi));
        // An in-line spot 50 away beats an off-line one 10 away with a gap of 5 (score 20),
        // because the false flag sorts first.
        const auto score =
            inLine ? std::tuple{false, distance, offCentre} : std::tuple{true, distance + 2 * gap, offCentre};
        if (score < bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return best;
}

// Shorthand for a SpotAction with up to two arguments, each defaulting to 0.
SpotAction Act(SpotCommand command, std::int32_t arg0 = 0, std::int32_t arg1 = 0) {
    return {command, arg0, arg1};
}

// Only the fire-time bar takes keys as a slider; for any other spot, or any other key, PageKey
// goes on to move the focus. Home passes 0 and End 1 as the first argument, both with 1 as the
// second.
std::optional<SpotAction> SliderKey(SpotRef spot, NavKey key) {
    if (spot != SpotRef{SpotTable::Advanced, advanced_spot::FireTimeBar}) return std::nullopt;
    switch (key) {
    case NavKey::Left:
        return Act(SpotCommand::DecreaseFireTime);
    case NavKey::Right:
        return Act(SpotCommand::IncreaseFireTime);
    case NavKey::Home:
        return Act(SpotCommand::SetFireTimeFromSlider, 0, 1);
    case NavKey::End:
        return Act(SpotCommand::SetFireTimeFromSlider, 1, 1);
    default:
        return std::nullopt;
    }
}

} // namespace

// The chain is static, so the returned span stays valid.
std::span<const FocusStop> FocusChain(SkinPage page) {
    return ChainOf(page);
}

bool InFocusChain(SkinPage page, SpotRef spot) {
    return PositionOf(ChainOf(page), spot).has_value();
}

// The key counts as handled even when the spot is not in the current page's chain; then nothing is
// done.
KeyResult ActivateSpot(UiState& ui, SpotRef spot) {
    KeyResult result;
    result.handled = true;
    if (!InFocusChain(ui.currentPage, spot)) return result;
    switch (spot.table) {
    case SpotTable::Main:
        if (spot.index == main_spot::MainTab || spot.index == main_spot::AdvancedTab ||
            spot.index == main_spot::ColorTab) {
            // The page is computed as the offset from MainTab, so the three tab indices must be
            // consecutive in SkinPage order; a repaint is asked only when the page really
            // switched.
            result.page = ShowPage(ui, static_cast<SkinPage>(spot.index - main_spot::MainTab));
            result.repaint = result.page.switched;
        } else if (ui.currentPage == SkinPage::Main &&
                   MainPressAction(spot.index).command != SpotCommand::None) {
            result.action = MainPressAction(spot.index);
        } else {
            result.action = ReleaseAction(spot.index);
        }
        break;
    case SpotTable::Advanced:
        result.action = AdvancedPressAction(spot.index);
        break;
    case SpotTable::Color:
        // A colour spot's index is passed as the LED status to set.
        result.action = Act(SpotCommand::SetLedStatus, spot.index);
        break;
    }
    return result;
}

// Escape and an empty chain return an unhandled result, so the key goes on to the window.
KeyResult PageKey(UiState& ui, const SpotContext& context, NavKey key) {
    const Chain& chain = ChainOf(ui.currentPage);
    const std::optional<std::size_t> at = PositionOf(chain, ui.keyFocus);
    KeyResult result;
    if (key == NavKey::Escape || chain.empty()) return result;
    result.handled = true;
    const bool markWasShown = ui.focusMarkShown;
    // Every handled key shows the mark; the first such key asks a repaint even when the focus does
    // not move.
    ui.focusMarkShown = true;
    result.repaint = !markWasShown;
    if (key == NavKey::Activate) {
        // Activate with no focus is taken but does nothing beyond showing the mark.
        if (!at) return result;
        KeyResult acted = ActivateSpot(ui, chain[*at].spot);
        // The activation's own result is returned, keeping any repaint owed to the newly shown
        // mark.
        acted.repaint = acted.repaint || result.repaint;
        return acted;
    }
    if (at) {
        // Slider keys on the focused fire-time bar become actions and do not move the focus.
        if (const auto slider = SliderKey(chain[*at].spot, key)) {
            result.action = *slider;
            return result;
        }
    }
    std::optional<std::size_t> to;
    switch (key) {
    case NavKey::Tab:
    case NavKey::BackTab:
        to = TabFrom(chain, at, key == NavKey::Tab, context);
        // Wrapped when the new position lies behind the old one in the key's direction, as with
        // Tab from the last stop to position 0; with no previous focus it is never set.
        result.wrapped = at && (key == NavKey::Tab ? *to < *at : *to > *at);
        break;
    case NavKey::Home:
        to = LandingOf(chain, 0, context);
        break;
    case NavKey::End:
        to = LandingOf(chain, chain.size() - 1, context);
        break;
    default:
        // Any other key is an arrow: with no focus it goes to stop 0, with focus to the nearest
        // spot that way, or nowhere if none lies there.
        to = at ? ArrowFrom(chain, *at, key, context.layout) : std::optional<std::size_t>{0};
        break;
    }
    // Focus and repaint change only when the target exists and differs from the current position.
    if (to && to != at) {
        ui.keyFocus = chain[*to].spot;
        result.repaint = true;
    }
    return result;
}

// Returns whether the mark showed before the press, so the caller can repaint to remove it.
bool FocusFollowsPress(UiState& ui) {
    const bool shown = ui.focusMarkShown;
    ui.focusMarkShown = false;
    std::optional<SpotRef> pressed;
    // The main table is tried first, since its bar shows on every page; the other tables count
    // only while their page shows, and the pressed spot becomes the focus only if that page's
    // chain holds it.
    if (ui.mainHover != NoHotSpot) {
        pressed = SpotRef{SpotTable::Main, ui.mainHover};
    } else if (ui.currentPage == SkinPage::Advanced && ui.advancedHover != NoHotSpot) {
        pressed = SpotRef{SpotTable::Advanced, ui.advancedHover};
    } else if (ui.currentPage == SkinPage::Color && ui.colorHover != NoHotSpot) {
        pressed = SpotRef{SpotTable::Color, ui.colorHover};
    }
    if (pressed && InFocusChain(ui.currentPage, *pressed)) ui.keyFocus = pressed;
    return shown;
}

} // namespace tq580
