#pragma once
// The parts a controller runs on in a real session: the HID bus (tq580-emu
// when an emulator socket is named, else hidraw), the steady clock, the
// desktop's pointer settings and the desktop program launcher.
#include "app/controller.h"

#include <string>

namespace tq580 {

struct SystemOptions {
    // tq580-emu's socket; empty: $TQ580_EMULATOR when set, else hidraw.
    std::string emulatorSocket;
    // false: the desktop's pointer speed and wheel lines are left alone.
    bool desktop = true;
};

ControllerParts MakeSystemParts(const SystemOptions& options);

} // namespace tq580
