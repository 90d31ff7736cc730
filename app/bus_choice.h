#pragma once
// Which HID bus the program talks to: the real mouse through hidraw, or
// tq580-emu when an emulator socket is named (--emulator SOCKET on the command
// line, or the environment variable TQ580_EMULATOR).
#include "ports/hid_bus.h"

#include <memory>
#include <string>

namespace tq580 {

inline constexpr const char* EmulatorVariable = "TQ580_EMULATOR";

// $TQ580_EMULATOR, or empty.
std::string EmulatorSocketFromEnvironment();

// tq580-emu on `emulatorSocket` when it is not empty, else hidraw. Nothing,
// with `error` set, when the emulator does not answer or hidraw cannot start.
std::unique_ptr<HidBus> OpenHidBus(const std::string& emulatorSocket, std::string& error);

} // namespace tq580
