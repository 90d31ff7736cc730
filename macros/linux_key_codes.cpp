#include "macros/linux_key_codes.h"

#include <array>

namespace tq580 {
namespace {

// Linux key code (KEY_* name) -> virtual-key code. Keypad keys give their
// digit codes whatever the state of Num Lock: the mouse replays the same HID
// usage either way, and the host's Num Lock decides again what it means.
constexpr std::array kRows = std::to_array<LinuxKeyRow>({
    {1, 27},    // KEY_ESC
    {2, 49},    // KEY_1
    {3, 50},    // KEY_2
    {4, 51},    // KEY_3
    {5, 52},    // KEY_4
    {6, 53},    // KEY_5
    {7, 54},    // KEY_6
    {8, 55},    // KEY_7
    {9, 56},    // KEY_8
    {10, 57},   // KEY_9
    {11, 48},   // KEY_0
    {12, 189},  // KEY_MINUS
    {13, 187},  // KEY_EQUAL (the "+" key)
    {14, 8},    // KEY_BACKSPACE
    {15, 9},    // KEY_TAB
    {16, 81},   // KEY_Q
    {17, 87},   // KEY_W
    {18, 69},   // KEY_E
    {19, 82},   // KEY_R
    {20, 84},   // KEY_T
    {21, 89},   // KEY_Y
    {22, 85},   // KEY_U
    {23, 73},   // KEY_I
    {24, 79},   // KEY_O
    {25, 80},   // KEY_P
    {26, 219},  // KEY_LEFTBRACE
    {27, 221},  // KEY_RIGHTBRACE
    {28, 13},   // KEY_ENTER
    {29, 162},  // KEY_LEFTCTRL
    {30, 65},   // KEY_A
    {31, 83},   // KEY_S
    {32, 68},   // KEY_D
    {33, 70},   // KEY_F
    {34, 71},   // KEY_G
    {35, 72},   // KEY_H
    {36, 74},   // KEY_J
    {37, 75},   // KEY_K
    {38, 76},   // KEY_L
    {39, 186},  // KEY_SEMICOLON
    {40, 222},  // KEY_APOSTROPHE
    {41, 192},  // KEY_GRAVE
    {42, 160},  // KEY_LEFTSHIFT
    {43, 220},  // KEY_BACKSLASH
    {44, 90},   // KEY_Z
    {45, 88},   // KEY_X
    {46, 67},   // KEY_C
    {47, 86},   // KEY_V
    {48, 66},   // KEY_B
    {49, 78},   // KEY_N
    {50, 77},   // KEY_M
    {51, 188},  // KEY_COMMA
    {52, 190},  // KEY_DOT
    {53, 191},  // KEY_SLASH
    {54, 161},  // KEY_RIGHTSHIFT
    {55, 106},  // KEY_KPASTERISK
    {56, 164},  // KEY_LEFTALT
    {57, 32},   // KEY_SPACE
    {58, 20},   // KEY_CAPSLOCK
    {59, 112},  // KEY_F1
    {60, 113},  // KEY_F2
    {61, 114},  // KEY_F3
    {62, 115},  // KEY_F4
    {63, 116},  // KEY_F5
    {64, 117},  // KEY_F6
    {65, 118},  // KEY_F7
    {66, 119},  // KEY_F8
    {67, 120},  // KEY_F9
    {68, 121},  // KEY_F10
    {69, 144},  // KEY_NUMLOCK
    {70, 145},  // KEY_SCROLLLOCK
    {71, 103},  // KEY_KP7
    {72, 104},  // KEY_KP8
    {73, 105},  // KEY_KP9
    {74, 109},  // KEY_KPMINUS
    {75, 100},  // KEY_KP4
    {76, 101},  // KEY_KP5
    {77, 102},  // KEY_KP6
    {78, 107},  // KEY_KPPLUS
    {79, 97},   // KEY_KP1
    {80, 98},   // KEY_KP2
    {81, 99},   // KEY_KP3
    {82, 96},   // KEY_KP0
    {83, 110},  // KEY_KPDOT
    {87, 122},  // KEY_F11
    {88, 123},  // KEY_F12
    {96, 13},   // KEY_KPENTER: Enter, as the keypad's Enter reads on Windows
    {97, 163},  // KEY_RIGHTCTRL
    {98, 111},  // KEY_KPSLASH
    {99, 44},   // KEY_SYSRQ (Print Screen)
    {100, 165}, // KEY_RIGHTALT
    {102, 36},  // KEY_HOME
    {103, 38},  // KEY_UP
    {104, 33},  // KEY_PAGEUP
    {105, 37},  // KEY_LEFT
    {106, 39},  // KEY_RIGHT
    {107, 35},  // KEY_END
    {108, 40},  // KEY_DOWN
    {109, 34},  // KEY_PAGEDOWN
    {110, 45},  // KEY_INSERT
    {111, 46},  // KEY_DELETE
    {119, 19},  // KEY_PAUSE
    {121, 108}, // KEY_KPCOMMA: the keypad separator
    {125, 91},  // KEY_LEFTMETA
    {126, 92},  // KEY_RIGHTMETA
    {127, 93},  // KEY_COMPOSE (the Application key)
    {132, 41},  // KEY_FRONT: what Linux makes of the HID Select key
    {134, 43},  // KEY_OPEN: what Linux makes of the HID Execute key
    {138, 47},  // KEY_HELP
    {183, 124}, // KEY_F13
    {184, 125}, // KEY_F14
    {185, 126}, // KEY_F15
    {186, 127}, // KEY_F16
    {187, 128}, // KEY_F17
    {188, 129}, // KEY_F18
    {189, 130}, // KEY_F19
    {190, 131}, // KEY_F20
    {191, 132}, // KEY_F21
    {192, 133}, // KEY_F22
    {193, 134}, // KEY_F23
    {194, 135}, // KEY_F24
    {353, 41},  // KEY_SELECT
    {355, 12},  // KEY_CLEAR
});

constexpr std::uint32_t kMaxLinuxKey = 0x2ff; // KEY_MAX

struct Lookup {
    std::array<std::uint8_t, kMaxLinuxKey + 1> vk{};
};

constexpr Lookup BuildLookup() {
    Lookup lookup{};
    for (const LinuxKeyRow& row : kRows)
        lookup.vk[row.linuxKey] = row.vk;
    return lookup;
}

constexpr bool RowsAreOrderedAndValid() {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (kRows[i].vk == 0 || kRows[i].linuxKey > kMaxLinuxKey) return false;
        if (i > 0 && kRows[i - 1].linuxKey >= kRows[i].linuxKey) return false;
    }
    return true;
}
static_assert(RowsAreOrderedAndValid(), "rows must be in strictly rising key order, each with a code");

constexpr Lookup kLookup = BuildLookup();

} // namespace

std::span<const LinuxKeyRow> LinuxKeyTable() {
    return kRows;
}

std::uint8_t VkFromLinuxKey(std::uint32_t linuxKey) {
    return linuxKey <= kMaxLinuxKey ? kLookup.vk[linuxKey] : 0;
}

std::uint8_t VkFromXKeycode(std::uint32_t xKeycode) {
    return xKeycode >= kXKeycodeOffset ? VkFromLinuxKey(xKeycode - kXKeycodeOffset) : 0;
}

} // namespace tq580
