/*
 * Picks and opens the HID bus: a non-empty emulator socket selects the emulator connection,
 * otherwise hidraw is opened.
 */
#include "app/bus_choice.h"

#include "platform/emu/emu_bus.h"
#include "platform/hid/hidraw_bus.h"

#include <cstdlib>

namespace tq580 {

std::string EmulatorSocketFromEnvironment() {
    const char* value = std::getenv(EmulatorVariable);
    return value ? std::string(value) : std::string();
}

std::unique_ptr<HidBus> OpenHidBus(const std::string& emulatorSocket, std::string& error) {
    if (!emulatorSocket.empty()) {
        std::string refusal;
        auto bus = ConnectEmulatorBus(emulatorSocket, &refusal);
        // The emulator's own refusal is kept when it gives one; otherwise the error names the
        // socket.
        if (!bus) error = refusal.empty() ? "no tq580-emu answers on " + emulatorSocket : refusal;
        return bus;
    }
    auto bus = platform::MakeHidrawBus();
    if (!bus) error = "cannot open the HID devices (hidraw)";
    return bus;
}

} // namespace tq580
