#pragma once
// The emulated mouse's behaviour, free of I/O: feature reports change its
// state and make it emit input to the host; physical button presses make it
// send input reports to the program. The socket server (emu_server.h) feeds
// it and carries its results.
#include "model/report_descriptor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tq580::emu {

// Report lengths the mouse declares, report ID included.
inline constexpr std::uint16_t kInputReportLength = 1 + kMouseInputDataBytes; // 6, button, state, spare
inline constexpr std::uint16_t kFeatureReportLength =
    1 + kMouseFeatureDataBytes; // 7, command, six payload bytes
inline constexpr std::uint16_t kInputUsagePage = 0xFF00;
inline constexpr std::uint16_t kFeatureUsagePage = 0xFF01;
inline constexpr std::uint16_t kVendorUsage = 0x0001;

// Hardware ids span 0-15 so that 0xF0 + id fits the button byte.
inline constexpr std::size_t kHardwareIdCount = 16;

// The mouse's side of the wire, written out here instead of taken from the
// program's encoder: the emulator checks the program's reports rather than
// agreeing with them by construction.
namespace wire {
inline constexpr std::uint16_t kVendorId = 0x1209;
inline constexpr std::uint16_t kProductId = 0x0007;
inline constexpr std::uint8_t kInputReportId = 6;
inline constexpr std::uint8_t kFeatureReportId = 7;
inline constexpr std::uint8_t kButtonEventBase = 0xF0; // input byte 1: 0xF0 + hardware id
inline constexpr std::uint8_t kButtonReleaseByte = 0x80;
// The program's button b (0-7) is the mouse's button kButtonHardwareId[b].
inline constexpr std::array<std::uint8_t, 8> kButtonHardwareId = {1, 2, 3, 8, 6, 5, 4, 9};
inline constexpr std::uint8_t kReportRateCount = 4;
inline constexpr int kFireTimeUnitMs = 8;

// Byte 1 of a feature report.
enum class FeatureCommand : std::uint8_t {
    SetDpiStep = 0x09,        // 2: 0x40 + active step, 3: DPI code << 4 | (8 + step), 4: enable mask
    SetButtonFunction = 0x10, // 2: hardware id, 3: device function
    SetWheelStatus = 0x11,    // 2: wheel option
    SetFireTime = 0x12,       // 2-3: units of 8 ms, big-endian
    SetLighting = 0x13,       // 2: 0x7F, 3: 0x10 + lighting code
    KeyState = 0x15,          // 2-7: six key slots (HID keyboard usages)
    MouseButtonState = 0x16,  // 3: button bits (0 = held down)
    ConsumerKey = 0x17,       // 2-3: HID consumer usage, big-endian
    HostExit = 0x20,
};
} // namespace wire

// Device functions that the mouse reports to the program on its input
// collection; every other function is a click or setting the mouse performs
// on the host by itself.
enum DeviceFunction : std::uint8_t {
    HostPerformed = 0, // press and release reported; the program acts
    DpiCycle = 6,      // next enabled step, wrapping 3 -> 0
    ReportRate = 10,   // next report rate, wrapping 3 -> 0
    DpiUp = 11,        // next enabled step above, staying at the highest
    DpiDown = 12,      // next enabled step below, staying at the lowest
};

// Something the mouse emits to the host as ordinary input.
struct HostEvent {
    enum class Kind { KeyDown, KeyUp, ButtonDown, ButtonUp, Consumer, Click };
    Kind kind = Kind::KeyDown;
    // KeyDown/KeyUp: HID keyboard usage; ButtonDown/ButtonUp: 0 left, 1 right,
    // 2 middle; Consumer: HID consumer usage; Click: the device function.
    std::uint16_t value = 0;
    bool operator==(const HostEvent&) const = default;
};

struct EmuDeviceState {
    bool plugged = true;
    bool hostPresent = true; // false from HostExit until the program sends again
    std::array<std::uint8_t, kHardwareIdCount> buttonFunction{}; // device function by hardware id
    // Function a held button was pressed with (its release follows the same
    // function even when the program reassigns it meanwhile); nothing when up.
    std::array<std::optional<std::uint8_t>, kHardwareIdCount> heldFunction{};
    std::array<std::uint8_t, 4> dpiCode{}; // DpiCode of each step
    std::uint8_t dpiEnableMask = 0x0F;     // bit k: step k takes part in the DPI cycle
    std::uint8_t dpiStep = 0;              // active step 0-3
    std::uint8_t wheelStatus = 0;
    std::uint16_t fireTimeUnits = 0; // rapid-fire time in units of 8 ms
    std::uint8_t lightingCode = 0;
    std::uint8_t reportRate = 0; // report-rate index 0-3
    std::array<std::uint8_t, 6> keySlots{};
    std::uint8_t mouseButtonBits = 0xFF; // bit 0 left, 1 right, 2 middle; 0 = held

    bool operator==(const EmuDeviceState&) const = default;
};

// The mouse as it leaves the factory (the shipped profile, as the mouse holds it).
EmuDeviceState FactoryDeviceState();

enum class Outcome { Accepted, Refused, Gone };

struct [[nodiscard]] FeatureResult {
    Outcome outcome = Outcome::Accepted;
    std::vector<HostEvent> host;
};

// One feature report as the mouse receives it (report ID first). Reports
// shorter than the declared length read as zero-padded; longer ones, empty
// ones and other report IDs are refused, as the device stalls them. Unknown
// commands are taken and ignored.
FeatureResult HandleFeatureReport(EmuDeviceState& state, std::span<const std::uint8_t> report);

using InputReport = std::array<std::uint8_t, kInputReportLength>;

struct [[nodiscard]] ButtonResult {
    Outcome outcome = Outcome::Accepted;
    std::optional<InputReport> report; // what goes to the program
    std::vector<HostEvent> host;
};

// A physical button, by hardware id. Pressing a held button or releasing a
// button that is up does nothing; unknown ids are refused.
ButtonResult PressButton(EmuDeviceState& state, std::uint8_t hardwareId);
ButtonResult ReleaseButton(EmuDeviceState& state, std::uint8_t hardwareId);

// Unplugging drops every held key, button and synthetic input (the host
// releases them itself); the settings survive.
void Unplug(EmuDeviceState& state);
void Plug(EmuDeviceState& state);

// The state as one JSON object (for `tq580-emu ctl state`).
std::string StateJson(const EmuDeviceState& state);

} // namespace tq580::emu
