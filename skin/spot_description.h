#pragma once
// What each hot spot of the main window is, for the people who cannot see the
// pictures: a name, a role and a value in the interface language, built from
// the settings the page shows. Screen readers read them (gui/spot_accessible.h),
// the tooltips show them, the keyboard focus follows the same spots. The
// function names are those the popups list (the skin's FUN_STRING, or a user
// macro's name), so a field says what its popup would show.
#include "common/language.h"
#include "macros/macro_store.h"
#include "settings/mouse_settings.h"
#include "settings/profile_names.h"
#include "skin/function_popups.h"
#include "skin/skin_layout.h"
#include "skin/ui_state.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tq580 {

enum class SpotRole : std::uint8_t {
    PushButton,   // acts once
    ToggleButton, // acts once, and stays pressed while its state is on (record)
    PopupButton,  // opens a popup (a button's function choice)
    PageTab,
    RadioButton, // one of a group; `checked` marks the chosen one
    CheckBox,
    Slider,     // `range` holds its value
    MenuItem,   // a popup row that chooses
    SubMenu,    // a popup row that opens the next level
    StaticText, // read, not operated (the warning's message)
};

// A numeric value with its bounds (a slider).
struct SpotRange {
    std::int32_t current = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t step = 1; // what one key press changes
    friend bool operator==(const SpotRange&, const SpotRange&) = default;
};

struct SpotDescription {
    std::string name; // "Button 4", "Profile 2 · Office", "DPI step 1 at 1000"
    SpotRole role = SpotRole::PushButton;
    std::string value; // "DPI Up", "1600 DPI", "50 ms"; empty: none
    bool checkable = false;
    bool checked = false;
    std::optional<SpotRange> range;
    friend bool operator==(const SpotDescription&, const SpotDescription&) = default;
};

// What the descriptions read.
struct SpotContext {
    const SkinLayout& layout;
    const MouseSettings& settings;
    const MacroStore& macros;
    // The names of profiles 1-5 as the interface shows them (index 0 unused;
    // "" for none): ProfileService::profileName.
    const ProfileNames& profileNames;
    SkinPage page = SkinPage::Main; // its tab is the checked one
    LanguageFlag language = 1;
    bool isRecording = false;
};

// The description of a spot a user operates, on whichever page it acts;
// nothing for captions, read-outs, unused entries and indices outside the
// table.
std::optional<SpotDescription> DescribeSpot(const SpotContext& context, SpotRef spot);

// The rows of the function popups, labelled as they are drawn: the first
// level's rows 1-6 choose, 7-10 open a group; every second-level row chooses.
// Nothing outside the rows.
std::optional<SpotDescription> DescribeMenuRow(std::span<const std::string> functionNames, int row);
std::optional<SpotDescription> DescribeSubMenuRow(const SubMenuGroup& group, int row,
                                                  std::span<const std::string> functionNames,
                                                  std::span<const std::string> userMacroNames);

// The warning's spots: 0 and 1 its two choices, 2 the message; named by the
// skin's labels (the dialog draws nothing else).
std::optional<SpotDescription> DescribeWarningSpot(std::span<const HotSpot> warningSpots, int index);

} // namespace tq580
