#pragma once
// The mouse's HID report descriptor: one interface carrying the input
// collection (report 6: button byte, state byte, spare) and the feature
// collection (report 7: command and six payload bytes). The emulator declares
// the report lengths it gives, the test devices in the virtual machine present
// these bytes, and the unit tests parse them, so all three describe one mouse.
#include "model/reports.h"

#include <array>
#include <cstdint>

namespace tq580 {

// One item per line.
// clang-format off
inline constexpr std::array<std::uint8_t, 46> kMouseReportDescriptor = {
    0x06, 0x00, 0xFF,             // Usage Page (0xFF00)
    0x09, 0x01,                   // Usage (1)
    0xA1, 0x01,                   // Collection (Application)
    0x85, kInputReportId,         //   Report ID
    0x15, 0x00,                   //   Logical Minimum (0)
    0x26, 0xFF, 0x00,             //   Logical Maximum (255)
    0x75, 0x08,                   //   Report Size (8)
    0x95, kMouseInputDataBytes,   //   Report Count
    0x09, 0x01,                   //   Usage (1)
    0x81, 0x02,                   //   Input (Data, Var, Abs)
    0xC0,                         // End Collection
    0x06, 0x01, 0xFF,             // Usage Page (0xFF01)
    0x09, 0x01,                   // Usage (1)
    0xA1, 0x01,                   // Collection (Application)
    0x85, kFeatureReportId,       //   Report ID
    0x15, 0x00,                   //   Logical Minimum (0)
    0x26, 0xFF, 0x00,             //   Logical Maximum (255)
    0x75, 0x08,                   //   Report Size (8)
    0x95, kMouseFeatureDataBytes, //   Report Count
    0x09, 0x01,                   //   Usage (1)
    0xB1, 0x02,                   //   Feature (Data, Var, Abs)
    0xC0,                         // End Collection
};
// clang-format on

} // namespace tq580
