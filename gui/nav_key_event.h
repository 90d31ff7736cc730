#pragma once
// The keys the painted windows navigate with, from Qt's key events.
#include "skin/nav_key.h"

#include <optional>

class QKeyEvent;

namespace tq580::gui {

// Tab, Shift+Tab, the arrows, Home, End, Enter, Space and Escape, without
// Ctrl, Alt or Meta (those stay shortcuts). Nothing for other keys.
std::optional<NavKey> NavKeyOf(const QKeyEvent& event);

} // namespace tq580::gui
