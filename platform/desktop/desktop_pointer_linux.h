#pragma once
// The desktop pointer settings on Linux, through the desktop's own tools.
//
// The backend is chosen once, at run time, from the session's environment:
//
// - GNOME: $XDG_CURRENT_DESKTOP names GNOME, Unity, Budgie or Pantheon and
//   gsettings is on PATH. Pointer speed: gsettings
//   org.gnome.desktop.peripherals.mouse speed, a double -1..1. Wheel lines:
//   GNOME has no such setting, so they are unavailable.
// - KDE: $XDG_CURRENT_DESKTOP names KDE and kreadconfig/kwriteconfig 6
//   (preferred when $KDE_SESSION_VERSION is 6) or 5 are on PATH. Pointer
//   speed: kcminputrc [Mouse] PointerAcceleration, a double -1..1 (0 when
//   absent; KDE 6 also [Libinput][Defaults][Pointer]). Wheel lines: kdeglobals [KDE] WheelScrollLines, lines
//   per notch (3 when absent).
// - X11 libinput: an X11 session ($DISPLAY set, no $WAYLAND_DISPLAY,
//   $XDG_SESSION_TYPE not wayland) with xinput on PATH. Pointer speed: the
//   "libinput Accel Speed" property (-1..1) of every slave pointer that has
//   it, read from the first. Wheel lines: unavailable (X11 has no such
//   setting).
// - none: otherwise; both settings unavailable.
//
// Speed mapping (all three backends use the libinput range -1..1):
//   speed s (1-20) -> (s - 10) / 10, clamped to [-1, 1]   (1 -> -0.9, 10 -> 0, 20 -> 1)
//   accel a        -> round(a * 10) + 10, clamped to [1, 20]
// "Unavailable" makes the get call fail, so an apply leaves that setting alone.
//
// Helper programs run directly from an argv with a timeout (ProcessRunner);
// only numbers the program formats itself reach their command lines. GNOME
// and xinput changes take effect at once. After a KDE write the session is
// told to reload (dbus-send, the KGlobalSettings mouse-settings signal): KWin
// on Wayland applies the speed at once (Plasma 6 through the pointer defaults
// group, unless the mouse has its own speed from System Settings) and KDE
// programs the wheel lines; an X11 Plasma session applies the speed at the
// next login.
#include "platform/desktop/process_runner.h"
#include "ports/desktop_pointer.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq580::platform {

enum class DesktopBackendKind { None, Gnome, Kde5, Kde6, X11Libinput };

// What the backend choice looks at.
struct DesktopEnvironment {
    std::string currentDesktop;                                 // $XDG_CURRENT_DESKTOP, e.g. "ubuntu:GNOME"
    std::string sessionType;                                    // $XDG_SESSION_TYPE: "x11", "wayland", ...
    std::string display;                                        // $DISPLAY
    std::string waylandDisplay;                                 // $WAYLAND_DISPLAY
    std::string kdeSessionVersion;                              // $KDE_SESSION_VERSION
    std::function<bool(const std::string& program)> hasProgram; // on PATH; empty = none is
};

// This process's environment, with IsProgramOnPath over $PATH.
DesktopEnvironment CurrentDesktopEnvironment();

DesktopBackendKind ChooseDesktopBackend(const DesktopEnvironment& environment);

// The speed mapping above.
double PointerSpeedToAccel(int speed);
int AccelToPointerSpeed(double accel);

// A double as the tools accept it: fixed, two decimals, '.' ("-0.50").
std::string FormatAccel(double accel);

// Output parsing. Each takes what the program printed and gives nothing when
// it is not what was expected. Surrounding blanks are ignored.
std::optional<double> ParseAccel(std::string_view output);   // gsettings get / kreadconfig: "-0.5\n"; finite
std::optional<int> ParseWheelLines(std::string_view output); // kreadconfig: "3\n"; a positive integer
std::vector<int> ParseXinputPointerIds(std::string_view output); // xinput list --short: slave pointer ids
std::optional<double> ParseXinputAccelSpeed(std::string_view output); // xinput list-props ID

inline constexpr std::chrono::milliseconds kDesktopToolTimeout{3000};

// A DesktopPointer for the given backend that runs its tools through `runner`.
std::unique_ptr<DesktopPointer> MakeDesktopPointer(DesktopBackendKind kind,
                                                   std::unique_ptr<ProcessRunner> runner);

// The backend of this session with the real runner.
std::unique_ptr<DesktopPointer> MakeSessionDesktopPointer();

} // namespace tq580::platform
