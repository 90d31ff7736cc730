#pragma once
// States of a page that between them make its plans copy every piece they
// can from the page's pictures: every spot of the three tables hovered, held
// and not, with the factory settings; then the settings and states that
// choose the state pieces, each applied on top of the ones before it, at the
// ends of their ranges and past them.
#include "macros/macro_store.h"
#include "model/dpi.h"
#include "model/rates.h"
#include "settings/mouse_settings.h"
#include "skin/main_spots.h"
#include "skin/skin_layout.h"
#include "skin/ui_state.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tq580::test {

struct PaintState {
    MouseSettings settings;
    MacroStore macros;
    UiState ui;
    bool recording = false;
};

// Calls `visit` with each state of `page`; it stops early when `visit`
// returns false.
inline void ForEachPaintState(SkinPage page, const std::function<bool(const PaintState&)>& visit) {
    for (int hover = NoHotSpot; hover < static_cast<int>(kMainSpotCount); ++hover) {
        for (const bool held : {false, true}) {
            PaintState state;
            loadFactoryValues(state.settings);
            state.settings.currentProfile = 1;
            UiState& ui = state.ui;
            ui.currentPage = page;
            // The main table beyond the common bar is hit-tested on the main page only.
            ui.mainHover = page == SkinPage::Main || hover <= main_spot::LastCommon ? hover : NoHotSpot;
            ui.advancedHover = hover < static_cast<int>(kAdvancedSpotCount) ? hover : NoHotSpot;
            ui.colorHover = hover < static_cast<int>(kColorSpotCount) ? hover : NoHotSpot;
            ui.buttonHeld = held;
            if (!visit(state)) return;
        }
    }
    using Change = std::function<void(PaintState&)>;
    std::vector<Change> changes = {
        [](PaintState& s) {
            s.settings.dpiSetEnabled = {0, 0, 0, 0};
        },
        [](PaintState& s) {
            s.settings.dpiSet = {11, 11, 11, 11};
        },
        [](PaintState& s) { s.settings.wheelStatus = 1; },
        [](PaintState& s) {
            s.settings.dpiSpeed = s.settings.wheelSpeed = static_cast<std::uint8_t>(kMaxSpeedStep + 3);
        },
        [](PaintState& s) { s.settings.fireTime = 0; },
        [](PaintState& s) { s.settings.fireTime = kMaxFireTimeMs; },
        [](PaintState& s) { s.settings.macroMode = 1; },
        [](PaintState& s) { s.macros.userMacros[0].looping = 1; },
        [](PaintState& s) { s.recording = true; },
        [](PaintState& s) { s.ui.previewGray = true; },
        [](PaintState& s) { s.settings.ledStatus = 200; },
    };
    for (int step = 0; step <= static_cast<int>(DpiStepCount); ++step)
        changes.push_back([step](PaintState& s) { s.settings.dpiLevel = step; });
    for (int profile = 0; profile <= 6; ++profile)
        changes.push_back([profile](PaintState& s) { s.settings.currentProfile = profile; });
    for (int speed = 0; speed <= kMaxSpeedStep; ++speed)
        changes.push_back([speed](PaintState& s) {
            s.settings.dpiSpeed = static_cast<std::uint8_t>(speed);
            s.settings.wheelSpeed = static_cast<std::uint8_t>(kMaxSpeedStep - speed);
        });
    for (int led = 0; led <= kMaxLedStatus; ++led)
        changes.push_back([led](PaintState& s) { s.settings.ledStatus = static_cast<std::uint8_t>(led); });
    for (int phase = 0; phase < 4; ++phase)
        changes.push_back([phase](PaintState& s) {
            s.ui.previewGray = false;
            s.ui.previewPhase = phase;
        });
    PaintState state;
    state.ui.currentPage = page;
    loadFactoryValues(state.settings);
    if (!visit(state)) return;
    for (const Change& change : changes) {
        change(state);
        if (!visit(state)) return;
    }
}

} // namespace tq580::test
