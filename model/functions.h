#pragma once
// The functions a button can have: the codes the settings store, the byte the
// mouse itself executes for each, the mouse's own numbers of its buttons, and
// the consumer keys it can send.
#include <array>
#include <cstddef>
#include <cstdint>

namespace tq580 {

// The function assigned to a mouse button (0-52, see DeviceFunctionCodeTable).
using ButtonFunctionCode = std::int32_t;
// The byte the mouse itself executes for a button (byte 3 of SetButtonFunction).
using DeviceFunctionCode = std::uint8_t;

constexpr std::size_t ButtonCount = 8;

// Button function codes with a meaning of their own.
constexpr ButtonFunctionCode kLeftClickCode = 1;
constexpr ButtonFunctionCode kDpiLevelReportCode = 6; // 15 and 16 also report the DPI step
constexpr ButtonFunctionCode kUsbSpeedCycleCode = 14;
constexpr ButtonFunctionCode kFirstConsumerKeyCode = 21; // 21-30: ConsumerUsageTable[code - 21]
constexpr ButtonFunctionCode kLastConsumerKeyCode = 30;
constexpr ButtonFunctionCode kFirstConstMacroCode = 31; // 31-38: constant macro code - 31
constexpr ButtonFunctionCode kLastConstMacroCode = 38;
constexpr ButtonFunctionCode kCalculatorCode = 39;     // starts a calculator
constexpr ButtonFunctionCode kCommandPromptCode = 40;  // starts a command prompt
constexpr ButtonFunctionCode kFirstUserMacroCode = 41; // 41-52: user macro code - 41
constexpr ButtonFunctionCode kLastUserMacroCode = 52;
constexpr ButtonFunctionCode kMaxButtonFunctionCode = kLastUserMacroCode;

// DeviceFunctionCode of every ButtonFunctionCode 0-52: 0-6 unchanged, 7-10 are
// popup group headings (0), 11-17 are sent as code - 4, 18 and above are
// carried out by the host (0).
constexpr std::array<DeviceFunctionCode, kMaxButtonFunctionCode + 1> DeviceFunctionCodeTable = {
    0, 1, 2, 3,  4,  5,  6,                 // 0-6
    0, 0, 0, 0,                             // 7-10
    7, 8, 9, 10, 11, 12, 13,                // 11-17
    0, 0, 0,                                // 18-20
    0, 0, 0, 0,  0,  0,  0,  0, 0, 0,       // 21-30 consumer keys
    0, 0, 0, 0,  0,  0,  0,  0,             // 31-38 constant macros
    0, 0,                                   // 39-40 program launches
    0, 0, 0, 0,  0,  0,  0,  0, 0, 0, 0, 0, // 41-52 user macros
};

// The mouse's own number of buttons 0-7: byte 2 of SetButtonFunction, and a
// press of button b arrives as input byte 1 = 0xF0 + ButtonHardwareId[b].
constexpr std::array<std::uint8_t, ButtonCount> ButtonHardwareId = {1, 2, 3, 8, 6, 5, 4, 9};

// HID Consumer page (0x0C) usage sent for codes 21-30.
constexpr std::array<std::uint16_t, 10> ConsumerUsageTable = {
    0x0223, // 21 AC Home
    0x0183, // 22 AL Consumer Control Configuration
    0x018A, // 23 AL Email Reader
    0x00E9, // 24 Volume Increment
    0x00EA, // 25 Volume Decrement
    0x00B6, // 26 Scan Previous Track
    0x00B5, // 27 Scan Next Track
    0x00E2, // 28 Mute
    0x00CD, // 29 Play/Pause
    0x0192, // 30 AL Calculator
};

} // namespace tq580
