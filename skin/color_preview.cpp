/*
 * Steps the colour page's preview one timer tick at a time, remembering the last seen DPI step and
 * whether a step-change hold is running between calls.
 */
#include "skin/color_preview.h"

namespace tq580 {

void ColorPreview::start(UiState& ui, std::int32_t dpiLevel) {
    ui.previewPhase = dpiLevel;
    lastLevel_ = dpiLevel;
    holdingStepChange_ = false;
}

ColorPreview::Step ColorPreview::advance(UiState& ui, std::int32_t dpiLevel, std::uint8_t appliedLedStatus) {
    // The tick that ends a 2000 ms hold skips this block: it only clears the hold and schedules
    // the normal blink delay, without checking the page.
    if (!holdingStepChange_) {
        if (ui.currentPage != SkinPage::Color) {
            ui.previewWorkerRunning = false;
            return {false, true, 0};
        }
        if (appliedLedStatus == 3) {
            ui.previewGray = true;
            ui.previewPhase = dpiLevel;
        } else if (appliedLedStatus == 2) {
            ui.previewGray = false;
            ui.previewPhase = dpiLevel;
        } else if (dpiLevel != lastLevel_) {
            ui.previewPhase = dpiLevel;
            ui.previewGray = false;
            lastLevel_ = dpiLevel;
            holdingStepChange_ = true;
            return {true, false, kPreviewStepChangeMs};
        } else if (ui.previewGray) {
            ui.previewGray = false;
        } else {
            ui.previewGray = true;
            // Going dark also advances the phase, so the next lit tick shows the next step: 0, 1,
            // 2, 3, then 0.
            ui.previewPhase = ui.previewPhase >= 3 ? 0 : ui.previewPhase + 1;
        }
    }
    holdingStepChange_ = false;
    return {true, false, appliedLedStatus == 1 ? kPreviewFastBlinkMs : kPreviewBlinkMs};
}

} // namespace tq580
