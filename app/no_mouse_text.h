#pragma once
// What the programs say on stderr when they start without a usable mouse: is
// one plugged in that this user may not open, or none at all, and what helps
// (the package's udev rule, the emulated mouse).
#include <string>
#include <string_view>

namespace tq580 {

enum class MouseAbsence {
    NotFound,      // nothing with the mouse's ids (on the emulator's socket, when one is named)
    NotAccessible, // it is plugged in, but its device nodes cannot be opened
};

// `emulatorSocket`: the tq580-emu socket looked at, empty for the hidraw devices.
inline std::string NoMouseText(MouseAbsence absence, std::string_view emulatorSocket) {
    if (!emulatorSocket.empty())
        return "no TQ580 mouse on the emulator's socket " + std::string(emulatorSocket) +
               " (is tq580-emu running there, and plugged in?)";
    if (absence == MouseAbsence::NotAccessible)
        return "a TQ580 mouse is plugged in, but this user may not open it: the udev rule of the "
               "tq580 package (70-tq580.rules) gives the user at the seat access; install the package (or "
               "the rule), then plug the mouse in again. Without the mouse, the emulated one, tq580-emu, "
               "runs the program (TQ580_EMULATOR; see tq580-emu(1))";
    return "no TQ580 mouse is plugged in (none among the hidraw devices). Without it, the emulated "
           "mouse, tq580-emu, runs the program (TQ580_EMULATOR; see tq580-emu(1))";
}

} // namespace tq580
