#include "macros/linux_key_codes.h"

#include "macros/key_table.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <set>
#include <string>

namespace tq580 {
namespace {

// Every key of the key table that the recorder can receive (it has a
// virtual-key code) is reachable from a Linux key, and every Linux key of the
// table gives a virtual-key code that names a key-table row.
TEST(LinuxKeyCodes, CoverTheKeyTableBothWays) {
    std::set<int> reachable;
    for (const LinuxKeyRow& row : LinuxKeyTable()) {
        const std::uint8_t usage = VkToUsage(row.vk);
        EXPECT_NE(KeyName(usage), "NON-AVAILABLE") << "Linux key " << row.linuxKey << " gives vk " << +row.vk;
        EXPECT_EQ(UsageToVk(usage), row.vk) << "Linux key " << row.linuxKey;
        reachable.insert(row.vk);
    }
    for (const KeyTableRow& row : KeyTable()) {
        if (row.vk == 0) continue; // MENU and the mouse buttons: never recorded from a keyboard
        EXPECT_EQ(reachable.count(row.vk), 1u) << std::string(row.name) << " cannot be recorded";
    }
}

TEST(LinuxKeyCodes, PlacesMatchTheKernelsNumbers) {
    struct Case {
        int linuxKey;
        int vk;
    };
    const Case cases[] = {
        {KEY_A, 65},         {KEY_Z, 90},        {KEY_Q, 81},        {KEY_1, 49},
        {KEY_0, 48},         {KEY_ESC, 27},      {KEY_ENTER, 13},    {KEY_KPENTER, 13},
        {KEY_F10, 121},      {KEY_F11, 122},     {KEY_F24, 135},     {KEY_LEFTSHIFT, 160},
        {KEY_RIGHTALT, 165}, {KEY_LEFTMETA, 91}, {KEY_COMPOSE, 93},  {KEY_SYSRQ, 44},
        {KEY_KP0, 96},       {KEY_KPDOT, 110},   {KEY_EQUAL, 187},   {KEY_APOSTROPHE, 222},
        {KEY_SELECT, 41},    {KEY_CLEAR, 12},    {KEY_PAGEDOWN, 34}, {KEY_PAUSE, 19},
        {KEY_102ND, 0},      {KEY_MENU, 0},      {KEY_VOLUMEUP, 0},  {0, 0},
        {KEY_MAX, 0},        {KEY_MAX + 1, 0},   {100000, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VkFromLinuxKey(static_cast<std::uint32_t>(c.linuxKey)), c.vk) << c.linuxKey;
        if (c.linuxKey + 8 <= 255) {
            EXPECT_EQ(VkFromXKeycode(static_cast<std::uint32_t>(c.linuxKey + 8)), c.vk)
                << "X " << c.linuxKey + 8;
        }
    }
    for (std::uint32_t x : {0u, 7u, 300u})
        EXPECT_EQ(VkFromXKeycode(x), 0) << x;
    EXPECT_EQ(VkFromXKeycode(38), 65) << "the A key of the evdev keymaps";
}

} // namespace
} // namespace tq580
