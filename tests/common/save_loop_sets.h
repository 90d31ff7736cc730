#pragma once
// The two settings a killed writer alternates between: every persisted field
// differs, so a file mixing them shows up.
#include "settings/mouse_settings.h"

namespace tq580::test {

inline MouseSettings SaveLoopSet(int which) {
    MouseSettings s;
    loadFactoryValues(s);
    if (which == 0) return s;
    for (std::size_t b = 0; b < ButtonCount; ++b)
        s.buttonFunction[b] = static_cast<ButtonFunctionCode>(41 + b);
    s.dpiLevel = 3;
    s.dpiSet = {0, 1, 2, 11};
    s.dpiSetEnabled = {0, 0, 0, 1};
    s.wheelStatus = 1;
    s.macroMode = 1;
    s.ledStatus = 3;
    s.dpiSpeed = 9;
    s.wheelSpeed = 9;
    s.usbSpeed = 0;
    s.fireTime = 299;
    return s;
}

} // namespace tq580::test
