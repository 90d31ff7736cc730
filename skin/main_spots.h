#pragma once
// The main window's hot-spot tables and what a move, a press and a release
// over them do: hover tracking, the page switches, and the action each hot
// spot asks for. The actions are values; the window carries them out through
// the program's controller.
//
// mainSpots 0-19 are the common bar, hit-tested on every page; 20-114 are
// hit-tested on the main page only; 115-123 never. advancedSpots 0-37 and
// colorSpots 0-4 are hit-tested on every page, but only their own page acts
// on them. Presses act on the spot under the press; releases act on the
// common-bar spot under the release, whichever spot the press was over.
#include "settings/mouse_settings.h"
#include "skin/skin_layout.h"
#include "skin/ui_state.h"

#include <cstddef>
#include <cstdint>

namespace tq580 {

namespace main_spot {
inline constexpr int SaveProfile = 0;
inline constexpr int HideToTray = 2;
inline constexpr int Apply = 3;
inline constexpr int FirstProfile = 4; // profiles 1-5: spots 4-8
inline constexpr int LastProfile = 8;
inline constexpr int MainTab = 9;
inline constexpr int AdvancedTab = 10;
inline constexpr int ColorTab = 11;
inline constexpr int Minimise = 12;
inline constexpr int Close = 13;
inline constexpr int ImportSettings = 14;
inline constexpr int ExportSettings = 15;
inline constexpr int FactoryReset = 16;
inline constexpr int Chinese = 17;
inline constexpr int English = 18;
inline constexpr int LastCommon = 19;
inline constexpr int FirstButton = 25; // button b: spot 25 + b
inline constexpr int LastButton = 32;
inline constexpr int WheelOff = 41;
inline constexpr int WheelOn = 42;
inline constexpr int FirstDpiEnable = 46; // step s on/off: 46 + s
inline constexpr int FirstDpiActive = 54; // step s active: 54 + s
inline constexpr int FirstDpiGrid = 66;   // step s column c: 66 + 12 s + c
inline constexpr int DpiGridColumns = 12;
inline constexpr int LastDpiGrid = 113;
inline constexpr int LastHitTested = 114;
inline constexpr int FirstButtonCompanion = 115; // drawn with button spot index - 90
inline constexpr int LabelCount = 54;
} // namespace main_spot

namespace advanced_spot {
inline constexpr int ImportMacros = 0;
inline constexpr int ExportMacros = 1;
inline constexpr int AddMacro = 2;
inline constexpr int DeleteMacro = 3;
inline constexpr int Record = 4;
inline constexpr int SaveMacroSettings = 5;
inline constexpr int Looping = 6;
inline constexpr int MacroMode = 7;
inline constexpr int FirstPointerSpeed = 8; // steps 0-9: 8-17
inline constexpr int FirstWheelSpeed = 18;  // steps 0-9: 18-27
inline constexpr int FireTimeBar = 30;
inline constexpr int FireTimeUp = 31;
inline constexpr int FireTimeDown = 32;
inline constexpr int FireTimeReadout = 33;
inline constexpr int LastHitTested = 37;
inline constexpr int EventEditHint = 42; // "Right-click an event to edit"
inline constexpr int PressCount = 43;
inline constexpr int ReleaseCount = 44;
inline constexpr int LabelCount = 52;
} // namespace advanced_spot

namespace color_spot {
inline constexpr int LastLedMode = 3; // lighting modes 0-3: spots 0-3
inline constexpr int LastHitTested = 4;
inline constexpr int DpiReadout = 9;
inline constexpr int Preview = 11;
inline constexpr int LabelCount = 13;
} // namespace color_spot

enum class SpotCommand : std::uint8_t {
    None,
    StartMove, // drag the window: the press was outside every hot spot
    // Presses on the main page.
    SaveCurrentProfile,
    ImportSettings,
    ExportSettings,
    OpenFunctionMenu, // arg0 button 0-7
    SetWheelStatus,   // arg0 0 or 1
    ToggleDpiStep,    // arg0 step
    SelectDpiStep,    // arg0 step
    SetDpiSet,        // arg0 step, arg1 column 0-11
    // Presses on the advanced page.
    ImportMacros,
    ExportMacros,
    AddMacro,
    DeleteMacro,
    ToggleRecording,
    SaveMacroSettings,
    ToggleLooping,
    ToggleMacroMode,
    SetDpiSpeed,           // arg0 step 0-9
    SetWheelSpeed,         // arg0 step 0-9
    SetFireTimeFromSlider, // arg0 cursor x - bar x, arg1 bar width (pixels)
    IncreaseFireTime,
    DecreaseFireTime,
    // Presses on the colour page.
    SetLedStatus, // arg0 mode 0-3
    // Releases over the common bar, on every page.
    HideToTray, // revert to the applied settings, then hide
    ApplySettings,
    SelectProfile, // arg0 profile 1-5
    Minimise,
    Close, // the window's close: hides to the tray
    ResetAllProfiles,
    SwitchLanguage, // arg0 language flag 0 or 1
};

struct SpotAction {
    SpotCommand command = SpotCommand::None;
    std::int32_t arg0 = 0;
    std::int32_t arg1 = 0;
    friend bool operator==(const SpotAction&, const SpotAction&) = default;
};

// What a page switch asks of the window besides repainting.
struct PageSwitch {
    bool switched = false;
    bool destroyControls = false; // the advanced page's child controls go
    bool createControls = false;  // ... or are made anew
    bool startPreview = false;    // start the lighting preview's timer
    friend bool operator==(const PageSwitch&, const PageSwitch&) = default;
};

// The action of each hot spot by its index, whatever the pointer: what a press
// on main spot `spot` does on the main page (the bar's save, import and
// export, and the main page's own), what a press on advanced spot `spot` does
// on the advanced page (the fire-time bar needs the press's place: none), and
// what a release over common-bar spot `spot` does on every page.
SpotAction MainPressAction(int spot);
SpotAction AdvancedPressAction(int spot);
SpotAction ReleaseAction(int spot);

// Shows `target`. The page already shown: nothing. Entering the colour page
// starts the preview unless it still runs (it ends at its next step after the
// page was left).
PageSwitch ShowPage(UiState& ui, SkinPage target);

// Updates the three hover indices for the cursor at (x, y) in window pixels.
// Returns whether any of them differs from its value at the last repaint
// (the last values then follow).
bool TrackHover(UiState& ui, const SkinLayout& layout, std::int32_t x, std::int32_t y);

struct [[nodiscard]] PressResult {
    SpotAction action;
    PageSwitch page;
    bool closePopup = false; // a press on the main page closes an open function popup
};

// A left press at (x, y): hover follows the point, buttonHeld is set when the
// press is over a hot spot of any table, then the spot's press action on the
// current page. Tabs switch the page here.
PressResult Press(UiState& ui, const SkinLayout& layout, std::int32_t x, std::int32_t y);

// A left release at (x, y), inside the window or not (a point outside hits no
// spot): hover follows the point, buttonHeld is cleared, then the release
// action of the common-bar spot under it. Hide, minimise and close forget the
// hovered spot (the cursor is gone when the window comes back).
SpotAction Release(UiState& ui, const SkinLayout& layout, std::int32_t x, std::int32_t y);

// Whether a press or release at (x, y) would do anything on the page shown
// (an action or a page switch; a drag of the window is none), without
// changing `ui`. The cursor shows a hand only there: the bar's save, import
// and export are drawn on every page but act on the main page only.
bool SpotActsAt(const UiState& ui, const SkinLayout& layout, std::int32_t x, std::int32_t y);

// The cursor left the window: nothing is hovered any more.
bool LeaveWindow(UiState& ui);

// Whether a running recording stops before `command` runs: the commands that
// replace the macros (import, reset, language), add one and select it, write
// the macro being recorded (save, export), or take the window away (hide,
// close). Delete stays refused during a recording instead, and the loop
// switch and the settings act beside it.
bool EndsRecording(SpotCommand command);

// The button's function popup warns first when no button other than `button`
// gives the left click (code 1); `button`'s own code is not looked at.
bool NeedsLeftClickWarning(const MouseSettings& settings, std::size_t button);

} // namespace tq580
