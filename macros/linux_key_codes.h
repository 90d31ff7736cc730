#pragma once
// Linux key codes to the Windows virtual-key codes the recorder records.
//
// A Linux key code names a key by its place on the keyboard (the kernel's
// KEY_* numbers of <linux/input-event-codes.h>, the same on every layout); an
// X11 keycode of the evdev keymaps is that number + 8. The virtual-key code
// is the one a US keyboard gives for the key at that place, so a recorded
// macro holds the HID usage of the very key that was pressed, and the mouse
// plays it back on the same key.
//
// Every key of the key table that has a virtual-key code is reachable from at
// least one Linux key code; keys without a row here (media keys, KEY_102ND, the
// Menu key whose key-table row has no virtual-key code, ...) give 0.
#include <cstdint>
#include <span>

namespace tq580 {

struct LinuxKeyRow {
    std::uint16_t linuxKey; // KEY_* of <linux/input-event-codes.h>
    std::uint8_t vk;        // Windows virtual-key code, a row of the key table
};

// Every row, in Linux key code order.
std::span<const LinuxKeyRow> LinuxKeyTable();

// The virtual-key code of a Linux key code; 0 for a key without one.
std::uint8_t VkFromLinuxKey(std::uint32_t linuxKey);

// X11 keycodes of the evdev keymaps are the Linux key code + 8 (8-255).
inline constexpr std::uint32_t kXKeycodeOffset = 8;
std::uint8_t VkFromXKeycode(std::uint32_t xKeycode);

} // namespace tq580
