#pragma once
// Lines of the emulator's event log: one JSON object per line, each with
// "t_us" (CLOCK_MONOTONIC, microseconds) and "event":
//   "feature"  "hex": every byte of a feature report the mouse received
//   "input"    "hex": an input report the mouse sent to the program
//   "host"     "what": "key_down"/"key_up" with "usage", "button_down"/
//              "button_up" with "button" (0 left, 1 right, 2 middle),
//              "consumer" with "usage", "click" with "function"
//   "plug", "unplug"
// Bytes are upper-case two-digit hex groups separated by single spaces.
#include "tools/emu/emu_device.h"

#include <cstdint>
#include <span>
#include <string>

namespace tq580::emu {

std::string HexBytes(std::span<const std::uint8_t> bytes);

std::string FeatureLogLine(std::int64_t tUs, std::span<const std::uint8_t> report);
std::string InputLogLine(std::int64_t tUs, std::span<const std::uint8_t> report);
std::string HostLogLine(std::int64_t tUs, const HostEvent& event);
std::string PlugLogLine(std::int64_t tUs, bool plugged);

} // namespace tq580::emu
