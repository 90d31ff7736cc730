#pragma once
// The key table: for every key the program knows, its HID Keyboard/Keypad usage
// (what a macro event holds and the mouse receives), its Windows virtual-key
// code (what the recorder receives and the macro files store) and the name the
// event list shows. One table serves all three conversions.
#include "device/input_event.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace tq580 {

struct KeyTableRow {
    std::uint8_t usage;
    std::uint8_t vk; // 0: the key has no virtual-key code
    std::string_view name;
};

// Every row, in usage order.
std::span<const KeyTableRow> KeyTable();

// Usage of the row with virtual-key code `vk`; any value without a row
// (16-18 and 240-242 among them) is returned unchanged.
std::uint8_t VkToUsage(std::uint8_t vk);

// Virtual-key code of the row with usage `usage`; any value without a
// virtual-key code (118 and 240-242 among them) is returned unchanged.
std::uint8_t UsageToVk(std::uint8_t usage);

// Name of the row with usage `usage`, "NON-AVAILABLE" for every other value.
std::string_view KeyName(std::uint8_t usage);

} // namespace tq580
