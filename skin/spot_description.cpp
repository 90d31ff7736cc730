/*
 * Builds a description of each hot spot of the skinned windows: its name, its role, whether it is
 * checkable and checked, and an optional value and range. All of this is read from the
 * SpotContext's language, settings, layout and macros at the time of the call. DescribeSpot
 * dispatches by table, and the main table is split at LastCommon into the common bar and the main
 * page. Each helper returns nothing for an index it does not handle. Menu rows, sub-menu rows and
 * warning spots are described from their labels alone.
 */
#include "skin/spot_description.h"

#include "common/texts.h"
#include "skin/main_spots.h"
#include "skin/page_paint.h"

#include <algorithm>

namespace tq580 {
namespace {

// Both ends are inclusive: InRange(3, 1, 3) is true.
bool InRange(int index, int first, int last) {
    return index >= first && index <= last;
}

std::string Text(const Bilingual& text, LanguageFlag language) {
    return std::string(text.in(language));
}

// The number is passed as the only argument to Fill, to be placed into the text of the chosen
// language.
std::string Numbered(const Bilingual& text, LanguageFlag language, int number) {
    return Fill(text.in(language), {std::to_string(number)});
}

// Only the name and role are set. Every other field keeps SpotDescription's defaults.
SpotDescription Plain(std::string name, SpotRole role = SpotRole::PushButton) {
    SpotDescription d;
    d.name = std::move(name);
    d.role = role;
    return d;
}

SpotDescription Checkable(std::string name, SpotRole role, bool checked, std::string value = {}) {
    SpotDescription d = Plain(std::move(name), role);
    d.checkable = true;
    d.checked = checked;
    d.value = std::move(value);
    return d;
}

// A stored set index maps to a DPI code and then to its DPI value, shown with a " DPI" suffix.
std::string DpiText(std::uint8_t dpiSetIndex) {
    return std::to_string(dpiValueOf(dpiCodeOfIndex(dpiSetIndex))) + " DPI";
}

std::optional<SpotDescription> CommonBarSpot(const SpotContext& c, int spot) {
    using namespace main_spot;
    const LanguageFlag l = c.language;
    switch (spot) {
    case SaveProfile:
        return Plain(Text(text::spot::SaveProfile, l));
    case HideToTray:
        return Plain(Text(text::spot::HideToTray, l));
    case Apply:
        return Plain(Text(text::spot::Apply, l));
    case MainTab:
        // Each tab reads as checked only while its page is the context's current page.
        return Checkable(Text(text::spot::MainTab, l), SpotRole::PageTab, c.page == SkinPage::Main);
    case AdvancedTab:
        return Checkable(Text(text::spot::AdvancedTab, l), SpotRole::PageTab, c.page == SkinPage::Advanced);
    case ColorTab:
        return Checkable(Text(text::spot::ColorTab, l), SpotRole::PageTab, c.page == SkinPage::Color);
    case Minimise:
        return Plain(Text(text::spot::Minimise, l));
    case Close:
        return Plain(Text(text::spot::Close, l));
    case ImportSettings:
        return Plain(Text(text::spot::ImportSettings, l));
    case ExportSettings:
        return Plain(Text(text::spot::ExportSettings, l));
    case FactoryReset:
        return Plain(Text(text::spot::ResetAll, l));
    case Chinese:
        // The two language spots are radio buttons. Exactly one of them is checked, by the
        // context's language.
        return Checkable(Text(text::spot::Chinese, l), SpotRole::RadioButton, !IsEnglish(l));
    case English:
        return Checkable(Text(text::spot::English, l), SpotRole::RadioButton, IsEnglish(l));
    default:
        break;
    }
    if (InRange(spot, FirstProfile, LastProfile)) {
        // Profiles are numbered from 1: FirstProfile is profile 1. profileNames is indexed by that
        // number, so its entry 0 is not read here.
        const int profile = spot - FirstProfile + 1;
        const std::string& shown = c.profileNames[static_cast<std::size_t>(profile)];
        // The shown name appears both inside the title and as the value. The spot is checked only
        // when currentProfile equals this profile's number.
        return Checkable(ProfileTitle(l, profile, shown), SpotRole::RadioButton,
                         c.settings.currentProfile.load() == profile, shown);
    }
    return std::nullopt;
}

std::optional<SpotDescription> MainPageSpot(const SpotContext& c, int spot) {
    using namespace main_spot;
    const LanguageFlag l = c.language;
    const MouseSettings& s = c.settings;
    if (InRange(spot, FirstButton, LastButton)) {
        // The function index is 0-based while the name's number is 1-based: FirstButton is "button
        // 1" and reads buttonFunction[0].
        const auto button = static_cast<std::size_t>(spot - FirstButton);
        SpotDescription d =
            Plain(Numbered(text::spot::Button, l, spot - FirstButton + 1), SpotRole::PopupButton);
        d.value = ButtonLabel(c.layout, c.macros, s.buttonFunction[button].load());
        return d;
    }
    if (spot == WheelOff || spot == WheelOn) {
        // WheelOn stands for reversed scrolling. It is checked for any nonzero wheelStatus, and
        // WheelOff only for zero.
        const bool reversed = spot == WheelOn;
        return Checkable(Text(reversed ? text::spot::WheelReversed : text::spot::WheelStandard, l),
                         SpotRole::RadioButton, (s.wheelStatus != 0) == reversed);
    }
    if (InRange(spot, FirstDpiEnable, FirstDpiEnable + 3)) {
        const auto step = static_cast<std::size_t>(spot - FirstDpiEnable);
        // A step's box is checked only when its enable byte is exactly 1. Its value is the DPI
        // chosen for that step.
        return Checkable(Numbered(text::spot::DpiStepOn, l, spot - FirstDpiEnable + 1), SpotRole::CheckBox,
                         s.dpiSetEnabled[step] == 1, DpiText(s.dpiSet[step]));
    }
    if (InRange(spot, FirstDpiActive, FirstDpiActive + 3)) {
        const auto step = static_cast<std::size_t>(spot - FirstDpiActive);
        return Checkable(Numbered(text::spot::DpiStepActive, l, spot - FirstDpiActive + 1),
                         SpotRole::RadioButton, activeDpiStep(s) == step, DpiText(s.dpiSet[step]));
    }
    if (InRange(spot, FirstDpiGrid, LastDpiGrid)) {
        // Cells run row by row, one row per step. Cell DpiGridColumns + 2 is step 1 (named step 2)
        // at column 2. The column index itself is turned into the DPI text.
        const int cell = spot - FirstDpiGrid;
        const auto step = static_cast<std::size_t>(cell / DpiGridColumns);
        const auto column = static_cast<std::uint8_t>(cell % DpiGridColumns);
        const std::string dpi = DpiText(column);
        // A stored index above the grid is drawn (and acts) as its last column.
        const bool chosen = std::min<std::uint8_t>(s.dpiSet[step], DpiGridColumns - 1) == column;
        return Checkable(Fill(text::spot::DpiStepAt.in(l), {std::to_string(step + 1), dpi}),
                         SpotRole::RadioButton, chosen, dpi);
    }
    return std::nullopt;
}

std::optional<SpotDescription> AdvancedSpot(const SpotContext& c, int spot) {
    using namespace advanced_spot;
    const LanguageFlag l = c.language;
    const MouseSettings& s = c.settings;
    switch (spot) {
    case ImportMacros:
        return Plain(Text(text::spot::ImportMacros, l));
    case ExportMacros:
        return Plain(Text(text::spot::ExportMacros, l));
    case AddMacro:
        return Plain(Text(text::spot::AddMacro, l));
    case DeleteMacro:
        return Plain(Text(text::spot::DeleteMacro, l));
    case Record:
        return Checkable(Text(text::spot::RecordMacro, l), SpotRole::ToggleButton, c.isRecording);
    case SaveMacroSettings:
        return Plain(Text(text::spot::SaveRepeatCount, l));
    case Looping: {
        const int current = c.macros.currentMacro;
        // The current macro is range-checked before indexing. A negative or too-large currentMacro
        // reads as not looping.
        const bool looping = current >= 0 && current < kUserMacroSlots &&
                             c.macros.userMacros[static_cast<std::size_t>(current)].looping == 1;
        return Checkable(Text(text::spot::LoopMacro, l), SpotRole::CheckBox, looping);
    }
    case MacroMode:
        // Any nonzero macroMode counts as repeat-while-held.
        return Checkable(Text(text::spot::RepeatWhileHeld, l), SpotRole::CheckBox, s.macroMode.load() != 0);
    case FireTimeBar: {
        SpotDescription d = Plain(Text(text::spot::FireInterval, l), SpotRole::Slider);
        // The slider's text is the fire time in milliseconds. Its range carries the current value
        // with the bounds 0 and kMaxFireTimeMs.
        d.value = std::to_string(s.fireTime) + " ms";
        d.range = SpotRange{s.fireTime, 0, kMaxFireTimeMs, 1};
        return d;
    }
    case FireTimeUp:
        return Plain(Text(text::spot::LongerFireInterval, l));
    case FireTimeDown:
        return Plain(Text(text::spot::ShorterFireInterval, l));
    default:
        break;
    }
    // Steps above 9 (a hand-edited file) show as step 9, as they act.
    if (InRange(spot, FirstPointerSpeed, FirstPointerSpeed + 9)) {
        // Each of the ten pointer-speed spots is a 0-based step, named from 1. The wheel-speed
        // block below follows the same scheme.
        const int step = spot - FirstPointerSpeed;
        return Checkable(Numbered(text::spot::PointerSpeed, l, step + 1), SpotRole::RadioButton,
                         std::min<int>(s.dpiSpeed, kMaxSpeedStep) == step);
    }
    if (InRange(spot, FirstWheelSpeed, FirstWheelSpeed + 9)) {
        const int step = spot - FirstWheelSpeed;
        return Checkable(Numbered(text::spot::ScrollLines, l, step + 1), SpotRole::RadioButton,
                         std::min<int>(s.wheelSpeed, kMaxSpeedStep) == step);
    }
    return std::nullopt;
}

std::optional<SpotDescription> ColorSpot(const SpotContext& c, int spot) {
    // Colour spots map one to one onto lighting modes, from 0 to LastLedMode.
    if (!InRange(spot, 0, color_spot::LastLedMode)) return std::nullopt;
    const auto mode = static_cast<std::size_t>(spot);
    return Checkable(std::string(text::spot::LightingModes[mode].in(c.language)), SpotRole::RadioButton,
                     std::min(c.settings.ledStatus, kMaxLedStatus) == spot);
}

} // namespace

std::optional<SpotDescription> DescribeSpot(const SpotContext& context, SpotRef spot) {
    switch (spot.table) {
    case SpotTable::Main:
        // Main-table indices up to LastCommon are the bar shared by all pages. Higher indices
        // belong to the main page itself.
        if (InRange(spot.index, 0, main_spot::LastCommon)) return CommonBarSpot(context, spot.index);
        return MainPageSpot(context, spot.index);
    case SpotTable::Advanced:
        return AdvancedSpot(context, spot.index);
    case SpotTable::Color:
        return ColorSpot(context, spot.index);
    }
    // Reached only for a table value the switch does not name.
    return std::nullopt;
}

std::optional<SpotDescription> DescribeMenuRow(std::span<const std::string> functionNames, int row) {
    // Rows are numbered from 1. Rows up to kLastPlainRow are plain items, and the rows after them
    // open sub-menus.
    if (!InRange(row, 1, kMenuRows)) return std::nullopt;
    return Plain(std::string(MenuRowLabel(functionNames, row)),
                 row <= kLastPlainRow ? SpotRole::MenuItem : SpotRole::SubMenu);
}

std::optional<SpotDescription> DescribeSubMenuRow(const SubMenuGroup& group, int row,
                                                  std::span<const std::string> functionNames,
                                                  std::span<const std::string> userMacroNames) {
    // Sub-menu rows are numbered from 1 up to the group's own row count.
    if (!InRange(row, 1, group.rows)) return std::nullopt;
    return Plain(std::string(SubMenuRowLabel(group, row, functionNames, userMacroNames)), SpotRole::MenuItem);
}

std::optional<SpotDescription> DescribeWarningSpot(std::span<const HotSpot> warningSpots, int index) {
    // An empty span makes the upper bound -1, so no index is accepted. At most the first three
    // spots are described. Index 2 is static text and indices 0 and 1 are push buttons, each named
    // by its label from the warning file.
    if (!InRange(index, 0, static_cast<int>(warningSpots.size()) - 1) || index > 2) return std::nullopt;
    const std::string& label = warningSpots[static_cast<std::size_t>(index)].label;
    return Plain(label, index == 2 ? SpotRole::StaticText : SpotRole::PushButton);
}

} // namespace tq580
