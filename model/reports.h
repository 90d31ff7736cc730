#pragma once
// The reports the mouse exchanges: button events arrive as input reports of
// ID 6, settings and synthetic input go out as feature reports of ID 7.
#include <cstddef>
#include <cstdint>

namespace tq580 {

inline constexpr std::uint8_t kInputReportId = 6;
// Byte 1 above this value is a button event: 0xF0 + the button's hardware id.
inline constexpr std::uint8_t kButtonEventBase = 0xF0;
// Byte 2 of a button event with this value is a release; anything else a press.
inline constexpr std::uint8_t kButtonReleaseByte = 0x80;

inline constexpr std::uint8_t kFeatureReportId = 7;

// Byte 1 of every feature report.
enum class FeatureCommand : std::uint8_t {
    SetDpiStep = 0x09,        // 2: 0x40 + active step, 3: DpiCode << 4 | (8 + step), 4: enable mask
    SetButtonFunction = 0x10, // 2: button hardware id, 3: device function code
    SetWheelStatus = 0x11,    // 2: wheel option, 3: 0
    SetFireTime = 0x12,       // 2-3: fire time / 8 ms, big-endian; 4-7: 0
    SetLighting = 0x13,       // 2: 0x7F, 3: 0x10 + lighting code
    KeyState = 0x15,          // 2-7: the six key slots (HID keyboard usages, 0 = empty)
    MouseButtonState = 0x16,  // 3: button bits (0 = held down)
    ConsumerKey = 0x17,       // 2-3: HID consumer usage, big-endian
    HostExit = 0x20,          // 2-3: 0
};

inline constexpr std::size_t kKeySlotCount = 6;

inline constexpr std::uint8_t kMouseInputDataBytes = 3;   // after the report ID
inline constexpr std::uint8_t kMouseFeatureDataBytes = 7; // after the report ID

} // namespace tq580
