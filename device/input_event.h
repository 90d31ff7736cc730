#pragma once
// A synthetic input event as a macro holds it and SendInputEvent plays it
// through the mouse: a code and a kind.
#include <cstdint>

namespace tq580 {

// Codes from 0xF0 up are the mouse buttons; every code below is a HID
// Keyboard/Keypad usage.
inline constexpr std::uint8_t kLeftButtonCode = 0xF0;
inline constexpr std::uint8_t kRightButtonCode = 0xF1;
inline constexpr std::uint8_t kMiddleButtonCode = 0xF2;

// Kinds; any other value is kept and played unchanged.
inline constexpr std::uint8_t kPress = 1;
inline constexpr std::uint8_t kRelease = 2;

} // namespace tq580
