#pragma once
// The names by which the program and its window are known.
#include <string_view>

namespace tq580 {

inline constexpr std::string_view kApplicationName = "TQ580 GAMING MOUSE"; // message-box caption
// The desktop file's name (without .desktop), the Wayland app id, the D-Bus
// name and the AppStream id; packaging's TQ580_APP_ID is the same.
inline constexpr std::string_view kApplicationId = "io.github.tq580.tq580";
// The executable, the X11 window class the desktop file's StartupWMClass names,
// and the themed icon's name (the desktop file's Icon).
inline constexpr std::string_view kProgramName = "tq580";
// The bus object and interface the running program serves under that name.
inline constexpr std::string_view kBusObjectPath = "/io/github/tq580/tq580";
inline constexpr std::string_view kBusInterface = "io.github.tq580.tq580.Mouse1";
inline constexpr std::string_view kModelName = "TQ580"; // inserted in the plug-in prompt

} // namespace tq580
