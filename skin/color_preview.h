#pragma once
// The colour page's lighting preview: which step colour the preview area
// shows and when it changes. A timer on the window thread drives it: start(),
// then advance() after each returned delay until it reports finished.
//
// Lighting modes 0 and 1 blink: lit in the step's colour, dark, then lit in
// the next step's colour (3 wraps to 0), every 1200 ms (mode 0) or 800 ms
// (mode 1). Mode 2 shows the active step's colour, mode 3 the dark picture.
// A change of the active DPI step while blinking shows the new step's colour
// for 2000 ms before blinking goes on from it. The preview follows the
// lighting mode last applied, not the one selected on the page.
#include "skin/ui_state.h"

#include <cstdint>

namespace tq580 {

inline constexpr int kPreviewBlinkMs = 1200;      // lighting mode 0
inline constexpr int kPreviewFastBlinkMs = 800;   // lighting mode 1
inline constexpr int kPreviewStepChangeMs = 2000; // a new DPI step shows this long

class ColorPreview {
  public:
    struct Step {
        bool repaint = false;
        bool finished = false; // the colour page is no longer shown; previewWorkerRunning is cleared
        int delayMs = 0;       // until the next advance()
    };

    // previewPhase = the active step; the first advance() follows at once.
    void start(UiState& ui, std::int32_t dpiLevel);
    Step advance(UiState& ui, std::int32_t dpiLevel, std::uint8_t appliedLedStatus);

  private:
    std::int32_t lastLevel_ = 0;
    bool holdingStepChange_ = false; // the 2000 ms pause of a step change is running
};

} // namespace tq580
