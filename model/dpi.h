#pragma once
// The mouse's DPI steps: the codes it understands with the DPI of each, the
// colour each step lights in, and its lighting modes.
#include "common/colours.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tq580 {

// One-byte DPI code the mouse understands (see DpiCodeTable).
using DpiCode = std::uint8_t;

constexpr std::size_t DpiStepCount = 4;

// One row of the DPI table: the index stored in `dpiSet` is the row number.
struct DpiCodeEntry {
    DpiCode code;
    std::uint16_t dpi;
};
constexpr std::array<DpiCodeEntry, 12> DpiCodeTable = {{
    {1, 200},
    {2, 400},
    {3, 600},
    {4, 800},
    {5, 1000},
    {6, 1200},
    {7, 1600},
    {9, 2000},
    {11, 2400},
    {13, 3200},
    {14, 4000},
    {15, 4800},
}};
constexpr std::uint8_t kMaxDpiSetIndex = static_cast<std::uint8_t>(DpiCodeTable.size() - 1);
// The read-out shows this for a DpiCode that is not in the table.
constexpr std::uint16_t kUnknownDpiValue = 200;

// Colour of each DPI step (main page bars, lighting preview).
constexpr std::array<Rgb, DpiStepCount> DpiStepColor = {
    {{0, 0, 255}, {255, 0, 255}, {255, 0, 0}, {128, 0, 255}}};

// Lighting modes by `ledStatus`: the code SetLighting sends (as 0x10 + code) and
// the preview's blink phase in milliseconds (0: not blinking).
struct LightingMode {
    std::uint8_t code;
    std::uint16_t previewPhaseMs;
};
constexpr std::array<LightingMode, 4> kLightingTable = {{
    {0, 1200}, // blinks through the step colours
    {3, 800},  // the same, faster
    {6, 0},    // steady in the active step's colour
    {7, 0},    // dark
}};
constexpr std::uint8_t kMaxLedStatus = static_cast<std::uint8_t>(kLightingTable.size() - 1);

} // namespace tq580
