#pragma once
// The mouse's speeds: the desktop pointer speed each setting step gives, the
// unit of the fire time, the report-rate steps.
#include <array>
#include <cstdint>

namespace tq580 {

// System pointer speed (1-20) by `dpiSpeed` 0-9; larger steps give the last one.
constexpr std::array<std::uint8_t, 10> kPointerSpeedTable = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18};
constexpr std::uint8_t kMaxSpeedStep =
    static_cast<std::uint8_t>(kPointerSpeedTable.size() - 1); // dpiSpeed, wheelSpeed
constexpr int kDefaultPointerSpeed = 10;                      // restored when letting go

constexpr std::int32_t kMaxFireTimeMs = 300;
// The mouse counts the fire time in units of this many milliseconds.
constexpr std::int32_t kFireTimeUnitMs = 8;
constexpr std::uint8_t kUsbSpeedCount = 4;

} // namespace tq580
