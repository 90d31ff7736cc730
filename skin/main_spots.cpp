/*
 * Turns hit-test indices into page switches and action values for the main window. Move events go
 * through TrackHover and presses through Press, which re-runs TrackHover and then picks the branch
 * of the current page. Releases go through Release, which looks only at the common bar. All of
 * these read and write one UiState, whose last-hover fields decide when a repaint is due.
 * SpotActsAt runs Press and Release on copies of that state to learn where the cursor shows a
 * hand.
 */
#include "skin/main_spots.h"

namespace tq580 {
namespace {

SpotAction Act(SpotCommand command, std::int32_t arg0 = 0, std::int32_t arg1 = 0) {
    return {command, arg0, arg1};
}

bool InRange(int index, int first, int last) {
    return index >= first && index <= last;
}

} // namespace

SpotAction MainPressAction(int spot) {
    using namespace main_spot;
    if (spot == SaveProfile) return Act(SpotCommand::SaveCurrentProfile);
    if (spot == ImportSettings) return Act(SpotCommand::ImportSettings);
    if (spot == ExportSettings) return Act(SpotCommand::ExportSettings);
    // Buttons 25-32 become button 0-7.
    if (InRange(spot, FirstButton, LastButton)) return Act(SpotCommand::OpenFunctionMenu, spot - FirstButton);
    // Gives WheelOff arg0 0 and WheelOn arg0 1.
    if (spot == WheelOff || spot == WheelOn) return Act(SpotCommand::SetWheelStatus, spot - WheelOff);
    if (InRange(spot, FirstDpiEnable, FirstDpiEnable + 3))
        return Act(SpotCommand::ToggleDpiStep, spot - FirstDpiEnable);
    if (InRange(spot, FirstDpiActive, FirstDpiActive + 3))
        return Act(SpotCommand::SelectDpiStep, spot - FirstDpiActive);
    if (InRange(spot, FirstDpiGrid, LastDpiGrid)) {
        // Cell 66 + 12 s + c splits back into step and column. For example, spot 79 is cell 13, so
        // step 1, column 1.
        const int cell = spot - FirstDpiGrid;
        return Act(SpotCommand::SetDpiSet, cell / DpiGridColumns, cell % DpiGridColumns);
    }
    return {};
}

SpotAction AdvancedPressAction(int spot) {
    using namespace advanced_spot;
    // Fixed spots are handled first, then the two ten-step ranges. FireTimeBar (30) gives no
    // action here because it needs the press's x.
    switch (spot) {
    case ImportMacros:
        return Act(SpotCommand::ImportMacros);
    case ExportMacros:
        return Act(SpotCommand::ExportMacros);
    case AddMacro:
        return Act(SpotCommand::AddMacro);
    case DeleteMacro:
        return Act(SpotCommand::DeleteMacro);
    case Record:
        return Act(SpotCommand::ToggleRecording);
    case SaveMacroSettings:
        return Act(SpotCommand::SaveMacroSettings);
    case Looping:
        return Act(SpotCommand::ToggleLooping);
    case MacroMode:
        return Act(SpotCommand::ToggleMacroMode);
    case FireTimeUp:
        return Act(SpotCommand::IncreaseFireTime);
    case FireTimeDown:
        return Act(SpotCommand::DecreaseFireTime);
    default:
        break;
    }
    if (InRange(spot, FirstPointerSpeed, FirstPointerSpeed + 9))
        return Act(SpotCommand::SetDpiSpeed, spot - FirstPointerSpeed);
    if (InRange(spot, FirstWheelSpeed, FirstWheelSpeed + 9))
        return Act(SpotCommand::SetWheelSpeed, spot - FirstWheelSpeed);
    return {};
}

SpotAction ReleaseAction(int spot) {
    using namespace main_spot;
    if (spot == HideToTray) return Act(SpotCommand::HideToTray);
    if (spot == Minimise) return Act(SpotCommand::Minimise);
    if (spot == Close) return Act(SpotCommand::Close);
    if (spot == Apply) return Act(SpotCommand::ApplySettings);
    // Subtracting Apply (3) numbers the profiles from 1: spot 4 is profile 1 and spot 8 is profile
    // 5.
    if (InRange(spot, FirstProfile, LastProfile)) return Act(SpotCommand::SelectProfile, spot - Apply);
    if (spot == FactoryReset) return Act(SpotCommand::ResetAllProfiles);
    if (spot == Chinese) return Act(SpotCommand::SwitchLanguage, 0);
    if (spot == English) return Act(SpotCommand::SwitchLanguage, 1);
    return {};
}

namespace {

// The fire-time bar sets the time from where the press lands on it.
SpotAction AdvancedPagePress(int spot, std::int32_t x, const SkinLayout& layout) {
    // Press routes here only when the hit test put the point inside the bar, so arg0 lies in 0 ..
    // bar.width - 1.
    if (spot == advanced_spot::FireTimeBar) {
        const HotSpot& bar = layout.advancedSpots[advanced_spot::FireTimeBar];
        return Act(SpotCommand::SetFireTimeFromSlider, x - bar.x, bar.width);
    }
    return AdvancedPressAction(spot);
}

} // namespace

PageSwitch ShowPage(UiState& ui, SkinPage target) {
    PageSwitch result;
    // Showing the current page again reports switched false, so no controls are destroyed or
    // recreated.
    if (ui.currentPage == target) return result;
    result.switched = true;
    result.destroyControls = ui.currentPage == SkinPage::Advanced;
    result.createControls = target == SkinPage::Advanced;
    // The flag is only set here. While it stays set, entering the colour page again does not start
    // a second preview.
    if (target == SkinPage::Color && !ui.previewWorkerRunning) {
        ui.previewWorkerRunning = true;
        result.startPreview = true;
    }
    ui.currentPage = target;
    return result;
}

bool TrackHover(UiState& ui, const SkinLayout& layout, std::int32_t x, std::int32_t y) {
    // Off the main page only the common bar (0-19) is tested, so the main page's own spots cannot
    // light through other pages.
    const int mainLast = ui.currentPage == SkinPage::Main ? main_spot::LastHitTested : main_spot::LastCommon;
    ui.mainHover = HitTest(layout.mainSpots, mainLast, x, y);
    ui.colorHover = HitTest(layout.colorSpots, color_spot::LastHitTested, x, y);
    ui.advancedHover = HitTest(layout.advancedSpots, advanced_spot::LastHitTested, x, y);
    // The result compares against the values seen at the last call, and those values are then
    // overwritten. Two calls at the same point therefore report a change at most once.
    const bool changed = ui.mainHover != ui.lastMainHover || ui.colorHover != ui.lastColorHover ||
                         ui.advancedHover != ui.lastAdvancedHover;
    ui.lastMainHover = ui.mainHover;
    ui.lastColorHover = ui.colorHover;
    ui.lastAdvancedHover = ui.advancedHover;
    return changed;
}

bool LeaveWindow(UiState& ui) {
    // The change is judged from the current hovers. A second LeaveWindow in a row gives false.
    const bool changed =
        ui.mainHover != NoHotSpot || ui.colorHover != NoHotSpot || ui.advancedHover != NoHotSpot;
    ui.mainHover = ui.lastMainHover = NoHotSpot;
    ui.colorHover = ui.lastColorHover = NoHotSpot;
    ui.advancedHover = ui.lastAdvancedHover = NoHotSpot;
    return changed;
}

PressResult Press(UiState& ui, const SkinLayout& layout, std::int32_t x, std::int32_t y) {
    // The hover is recomputed at the press point instead of relying on the last move event.
    TrackHover(ui, layout, x, y);
    PressResult result;
    // A hot spot of any table sets buttonHeld, even one the current page does not act on.
    if (ui.mainHover != NoHotSpot || ui.colorHover != NoHotSpot || ui.advancedHover != NoHotSpot)
        ui.buttonHeld = true;

    switch (ui.currentPage) {
    case SkinPage::Main:
        // Every main-page press sets this, including a drag started outside every spot.
        result.closePopup = true;
        if (ui.mainHover == NoHotSpot) {
            result.action = Act(SpotCommand::StartMove);
        } else if (ui.mainHover == main_spot::AdvancedTab) {
            result.page = ShowPage(ui, SkinPage::Advanced);
        } else if (ui.mainHover == main_spot::ColorTab) {
            result.page = ShowPage(ui, SkinPage::Color);
        } else {
            result.action = MainPressAction(ui.mainHover);
        }
        break;
    case SkinPage::Advanced:
        if (ui.mainHover == main_spot::MainTab) {
            result.page = ShowPage(ui, SkinPage::Main);
        } else if (ui.mainHover == main_spot::ColorTab) {
            result.page = ShowPage(ui, SkinPage::Color);
        } else if (ui.advancedHover != NoHotSpot) {
            result.action = AdvancedPagePress(ui.advancedHover, x, layout);
        } else if (ui.mainHover == NoHotSpot) {
            result.action = Act(SpotCommand::StartMove);
        }
        break;
    case SkinPage::Color:
        if (ui.mainHover == main_spot::MainTab) {
            result.page = ShowPage(ui, SkinPage::Main);
        } else if (ui.mainHover == main_spot::AdvancedTab) {
            result.page = ShowPage(ui, SkinPage::Advanced);
        } else if (InRange(ui.colorHover, 0, color_spot::LastLedMode)) {
            result.action = Act(SpotCommand::SetLedStatus, ui.colorHover);
        } else if (ui.colorHover == NoHotSpot && ui.mainHover == NoHotSpot) {
            result.action = Act(SpotCommand::StartMove);
        }
        break;
    }
    return result;
}

SpotAction Release(UiState& ui, const SkinLayout& layout, std::int32_t x, std::int32_t y) {
    using namespace main_spot;
    TrackHover(ui, layout, x, y);
    ui.buttonHeld = false;
    // The spot is kept before hide, minimise or close clear the hover, so the action still sees
    // it.
    const int spot = ui.mainHover;
    if (spot == HideToTray || spot == Minimise || spot == Close) ui.mainHover = NoHotSpot;
    return ReleaseAction(spot);
}

bool SpotActsAt(const UiState& ui, const SkinLayout& layout, std::int32_t x, std::int32_t y) {
    // Press and Release each work on their own copy of the original state. Page, preview flag,
    // buttonHeld and hover changes never reach `ui`, and the release is judged as if no press had
    // happened.
    UiState pressed = ui;
    const PressResult press = Press(pressed, layout, x, y);
    if (press.page.switched) return true;
    // A drag of the window does not count as acting.
    if (press.action.command != SpotCommand::None && press.action.command != SpotCommand::StartMove)
        return true;
    UiState released = ui;
    return Release(released, layout, x, y).command != SpotCommand::None;
}

bool NeedsLeftClickWarning(const MouseSettings& settings, std::size_t button) {
    for (std::size_t i = 0; i < ButtonCount; ++i) {
        // Each code is an atomic read with load(). The first other button found with code 1 ends
        // the search.
        if (i != button && settings.buttonFunction[i].load() == kLeftClickCode) return false;
    }
    return true;
}

bool EndsRecording(SpotCommand command) {
    switch (command) {
    case SpotCommand::ImportMacros:
    case SpotCommand::ExportMacros:
    case SpotCommand::AddMacro:
    case SpotCommand::SaveMacroSettings:
    case SpotCommand::HideToTray:
    case SpotCommand::Close:
    case SpotCommand::ResetAllProfiles:
    case SpotCommand::SwitchLanguage:
        return true;
    default:
        return false;
    }
}

} // namespace tq580
