#pragma once
// The keys that move the keyboard focus over painted hot spots and operate
// them, as the windows hand them to the page, popup and warning models.
#include <cstdint>

namespace tq580 {

enum class NavKey : std::uint8_t {
    Tab,
    BackTab, // Shift+Tab
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    Activate, // Enter or Space
    Escape,
};

} // namespace tq580
