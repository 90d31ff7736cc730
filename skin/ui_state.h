#pragma once
// The main window's interface state: the page shown, the hot spot under the
// cursor in each table, whether the left button is held over a hot spot, and
// the lighting preview's phase. Window thread only.
#include "skin/hot_spot.h"

#include <cstdint>
#include <optional>

namespace tq580 {

enum class SkinPage : std::uint8_t { Main = 0, Advanced = 1, Color = 2 };

// The hot-spot tables of the main window (skin/main_spots.h numbers them).
enum class SpotTable : std::uint8_t { Main, Advanced, Color };

// One hot spot: its table and index.
struct SpotRef {
    SpotTable table = SpotTable::Main;
    int index = 0;
    friend bool operator==(const SpotRef&, const SpotRef&) = default;
};

struct UiState {
    SkinPage currentPage = SkinPage::Main;
    // Index into mainSpots / advancedSpots / colorSpots under the cursor, or NoHotSpot.
    std::int32_t mainHover = NoHotSpot;
    std::int32_t advancedHover = NoHotSpot;
    std::int32_t colorHover = NoHotSpot;
    // Each hover index at its last repaint.
    std::int32_t lastMainHover = NoHotSpot;
    std::int32_t lastAdvancedHover = NoHotSpot;
    std::int32_t lastColorHover = NoHotSpot;
    // The left button went down over a hot spot and has not come up.
    bool buttonHeld = false;
    // Lighting preview: the DPI step whose colour shows (0-3), and whether the
    // dark picture shows instead.
    std::int32_t previewPhase = 0;
    bool previewGray = false;
    bool previewWorkerRunning = false;
    // The hot spot the keyboard acts on (skin/spot_focus.h), and whether its
    // mark shows: from a key that moved it until the next press of the mouse.
    std::optional<SpotRef> keyFocus;
    bool focusMarkShown = false;
};

} // namespace tq580
