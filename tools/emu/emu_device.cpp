/*
 * Models the mouse as pure state transitions with no I/O. HandleFeatureReport decodes a host
 * feature report into an EmuDeviceState and may emit keyboard, mouse-button or consumer
 * HostEvents. PressButton and ReleaseButton turn a physical button into either an input report for
 * the program or a host click, according to the function the button holds. Unplug and Plug gate
 * both paths, since every entry point returns Gone while unplugged. StateJson renders the whole
 * state for the ctl `state` command.
 */
#include "tools/emu/emu_device.h"

#include <algorithm>

namespace tq580::emu {
namespace {

using wire::FeatureCommand;
using wire::kButtonEventBase;
using wire::kButtonHardwareId;
using wire::kButtonReleaseByte;
using wire::kFeatureReportId;
using wire::kInputReportId;

constexpr std::size_t kStepCount = 4;
constexpr std::uint8_t kSetDpiActiveBase = 0x40; // byte 2 of SetDpiStep: 0x40 + active step
constexpr std::uint8_t kSetDpiStepBase = 8;      // low nibble of byte 3: 8 + step
constexpr std::uint8_t kLightingMarker = 0x7F;   // byte 2 of SetLighting
constexpr std::uint8_t kLightingBase = 0x10;     // byte 3 of SetLighting: 0x10 + code
constexpr std::uint8_t kMouseButtonCount = 3;

bool IsButtonHardwareId(std::uint8_t id) {
    return std::find(kButtonHardwareId.begin(), kButtonHardwareId.end(), id) != kButtonHardwareId.end();
}

// Bit k of the enable mask is step k; with mask 0x0A, only steps 1 and 3 are enabled.
bool StepEnabled(const EmuDeviceState& s, std::size_t step) {
    return (s.dpiEnableMask >> step) & 1;
}

// The step a DPI button moves to; the active step when no enabled one qualifies.
std::uint8_t NextDpiStep(const EmuDeviceState& s, std::uint8_t function) {
    // With mask 0x0A and current step 3, DpiCycle tries 0 and then 1, so it returns 1. DpiUp from
    // step 1 tries 2 and then 3, so it returns 3. DpiDown from step 1 tries only step 0, which is
    // disabled, so the step stays at 1.
    const std::size_t current = s.dpiStep;
    if (function == DpiCycle) {
        // i runs up to kStepCount so that the current step itself is the last candidate; a mask
        // with only the current step enabled leaves the step unchanged.
        for (std::size_t i = 1; i <= kStepCount; ++i) {
            const std::size_t candidate = (current + i) % kStepCount;
            if (StepEnabled(s, candidate)) return static_cast<std::uint8_t>(candidate);
        }
    } else if (function == DpiUp) {
        for (std::size_t candidate = current + 1; candidate < kStepCount; ++candidate)
            if (StepEnabled(s, candidate)) return static_cast<std::uint8_t>(candidate);
    } else if (function == DpiDown) {
        // Post-decrement tests before stepping down, so the candidates are current-1 down to 0 and
        // the unsigned value never wraps.
        for (std::size_t candidate = current; candidate-- > 0;)
            if (StepEnabled(s, candidate)) return static_cast<std::uint8_t>(candidate);
    }
    return s.dpiStep;
}

bool Contains(std::span<const std::uint8_t> slots, std::uint8_t code) {
    return std::find(slots.begin(), slots.end(), code) != slots.end();
}

// Keys that left the slots go up, then keys that entered go down, each once.
void DiffKeySlots(std::span<const std::uint8_t> before, std::span<const std::uint8_t> after,
                  std::vector<HostEvent>& out) {
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::uint8_t code = before[i];
        // Zeros are empty slots. Checking the earlier slots of the same array emits a duplicated
        // code once. Example: before {4,5} and after {5,6} give KeyUp 4 and then KeyDown 6.
        if (code == 0 || Contains(after, code) || Contains(before.first(i), code)) continue;
        out.push_back({HostEvent::Kind::KeyUp, code});
    }
    for (std::size_t i = 0; i < after.size(); ++i) {
        const std::uint8_t code = after[i];
        if (code == 0 || Contains(before, code) || Contains(after.first(i), code)) continue;
        out.push_back({HostEvent::Kind::KeyDown, code});
    }
}

// A set bit means the button is up, so 0xFF to 0xFE gives ButtonDown 0. Only bits 0-2 (left,
// right, middle) are compared; higher bits never produce events.
void DiffButtonBits(std::uint8_t before, std::uint8_t after, std::vector<HostEvent>& out) {
    for (std::uint8_t bit = 0; bit < kMouseButtonCount; ++bit) {
        const bool wasUp = (before >> bit) & 1;
        const bool isUp = (after >> bit) & 1;
        if (wasUp && !isUp) out.push_back({HostEvent::Kind::ButtonDown, bit});
        if (!wasUp && isUp) out.push_back({HostEvent::Kind::ButtonUp, bit});
    }
}

// Builds the four bytes: report ID, 0xF0 plus the hardware id, a state byte, and a zero spare.
InputReport ButtonReport(std::uint8_t hardwareId, std::uint8_t state) {
    return {kInputReportId, static_cast<std::uint8_t>(kButtonEventBase + hardwareId), state, 0};
}

void AppendArray(std::string& out, std::span<const std::uint8_t> values) {
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(values[i]);
    }
    out += ']';
}

} // namespace

// The table maps hardware id to function. Ids 1-5 and 9 map to their own number, so they fall to
// PressButton's default case and are reported as host clicks carrying that number.
EmuDeviceState FactoryDeviceState() {
    EmuDeviceState s;
    // Left, right, middle, DPI up, DPI down, the two side clicks and the
    // fire button, by hardware id.
    const std::array<std::pair<std::uint8_t, std::uint8_t>, 8> functions = {
        {{1, 1}, {2, 2}, {3, 3}, {8, DpiUp}, {6, DpiDown}, {5, 5}, {4, 4}, {9, 9}}};
    for (const auto& [id, function] : functions)
        s.buttonFunction[id] = function;
    s.dpiCode = {5, 7, 11, 14}; // 1000, 1600, 2400, 4000 DPI
    s.dpiEnableMask = 0x0F;
    s.dpiStep = 0;
    s.wheelStatus = 0;
    // The fire time is stored in 8 ms units, so 50 ms becomes 6 after integer division.
    s.fireTimeUnits = 50 / wire::kFireTimeUnitMs;
    s.lightingCode = 0; // blinking through the step colours
    s.reportRate = 2;
    return s;
}

FeatureResult HandleFeatureReport(EmuDeviceState& state, std::span<const std::uint8_t> report) {
    FeatureResult result;
    // Unplugged is checked before validity, so even a malformed report yields Gone rather than
    // Refused.
    if (!state.plugged) {
        result.outcome = Outcome::Gone;
        return result;
    }
    if (report.size() < 2 || report.size() > kFeatureReportLength || report[0] != kFeatureReportId) {
        result.outcome = Outcome::Refused;
        return result;
    }
    // Copying into a zeroed full-length buffer lets short reports read missing payload bytes as 0,
    // with no bounds checks in the cases below.
    std::array<std::uint8_t, kFeatureReportLength> b{};
    std::copy(report.begin(), report.end(), b.begin());

    const auto command = static_cast<FeatureCommand>(b[1]);
    // Any command other than HostExit, including unrecognised ones, marks the host as present
    // again.
    state.hostPresent = command != FeatureCommand::HostExit;
    switch (command) {
    case FeatureCommand::SetDpiStep: {
        // The low nibble selects the step and the high nibble carries its code. Example: 0x79
        // stores code 7 in step 1, while a low nibble outside 8-11 changes no code. The enable
        // mask is still applied, and the active step changes only for byte 2 in 0x40-0x43.
        const std::uint8_t stepField = b[3] & 0x0F;
        if (stepField >= kSetDpiStepBase && stepField < kSetDpiStepBase + kStepCount)
            state.dpiCode[stepField - kSetDpiStepBase] = static_cast<std::uint8_t>(b[3] >> 4);
        state.dpiEnableMask = b[4] & 0x0F;
        if (b[2] >= kSetDpiActiveBase && b[2] < kSetDpiActiveBase + kStepCount)
            state.dpiStep = static_cast<std::uint8_t>(b[2] - kSetDpiActiveBase);
        break;
    }
    case FeatureCommand::SetButtonFunction:
        if (IsButtonHardwareId(b[2])) state.buttonFunction[b[2]] = b[3];
        break;
    case FeatureCommand::SetWheelStatus:
        state.wheelStatus = b[2];
        break;
    case FeatureCommand::SetFireTime:
        // Big-endian: bytes 0x01 and 0x2C give 300 units.
        state.fireTimeUnits = static_cast<std::uint16_t>((b[2] << 8) | b[3]);
        break;
    case FeatureCommand::SetLighting:
        // Without the 0x7F marker, or with byte 3 below 0x10, the report is accepted but the
        // lighting code is left unchanged.
        if (b[2] == kLightingMarker && b[3] >= kLightingBase)
            state.lightingCode = static_cast<std::uint8_t>(b[3] - kLightingBase);
        break;
    // Each report carries the complete set of held keys. Diffing against the previous set before
    // storing it turns the snapshot into individual key transitions.
    case FeatureCommand::KeyState: {
        std::array<std::uint8_t, 6> slots;
        std::copy_n(b.begin() + 2, slots.size(), slots.begin());
        DiffKeySlots(state.keySlots, slots, result.host);
        state.keySlots = slots;
        break;
    }
    case FeatureCommand::MouseButtonState:
        DiffButtonBits(state.mouseButtonBits, b[3], result.host);
        state.mouseButtonBits = b[3];
        break;
    case FeatureCommand::ConsumerKey: {
        const auto usage = static_cast<std::uint16_t>((b[2] << 8) | b[3]);
        // A zero usage emits nothing, so it can be sent as a no-op or a release.
        if (usage != 0) result.host.push_back({HostEvent::Kind::Consumer, usage});
        break;
    }
    case FeatureCommand::HostExit:
        break;
    }
    return result;
}

// Whether a physical button event can happen at all: the mouse must be
// plugged and the button must exist.
static Outcome ButtonOutcome(const EmuDeviceState& state, std::uint8_t hardwareId) {
    if (!state.plugged) return Outcome::Gone;
    if (!IsButtonHardwareId(hardwareId)) return Outcome::Refused;
    return Outcome::Accepted;
}

ButtonResult PressButton(EmuDeviceState& state, std::uint8_t hardwareId) {
    ButtonResult result;
    result.outcome = ButtonOutcome(state, hardwareId);
    if (result.outcome != Outcome::Accepted) return result;
    // A repeated press of a held button is Accepted but produces no report and no event.
    if (state.heldFunction[hardwareId]) return result;
    const std::uint8_t function = state.buttonFunction[hardwareId];
    // Recording the function at press time lets the release follow it, even if SetButtonFunction
    // reassigns the button while it is held.
    state.heldFunction[hardwareId] = function;
    switch (function) {
    case HostPerformed:
        result.report = ButtonReport(hardwareId, 0x00);
        break;
    case DpiCycle:
    case DpiUp:
    case DpiDown:
        state.dpiStep = NextDpiStep(state, function);
        // The state byte carries the new active step (0-3), so the program learns which step the
        // mouse moved to.
        result.report = ButtonReport(hardwareId, state.dpiStep);
        break;
    case ReportRate:
        // The rate cycles through 0-3 and wraps, for example from 3 to 0; the program gets a
        // button report with state 0.
        state.reportRate = static_cast<std::uint8_t>((state.reportRate + 1) % wire::kReportRateCount);
        result.report = ButtonReport(hardwareId, 0x00);
        break;
    default:
        result.host.push_back({HostEvent::Kind::Click, function});
        break;
    }
    return result;
}

ButtonResult ReleaseButton(EmuDeviceState& state, std::uint8_t hardwareId) {
    ButtonResult result;
    result.outcome = ButtonOutcome(state, hardwareId);
    if (result.outcome != Outcome::Accepted) return result;
    const auto function = state.heldFunction[hardwareId];
    if (!function) return result;
    state.heldFunction[hardwareId].reset();
    // Only HostPerformed buttons report their release, using 0x80. DPI, report-rate and click
    // functions emit nothing on release.
    if (*function == HostPerformed) result.report = ButtonReport(hardwareId, kButtonReleaseByte);
    return result;
}

// No KeyUp or ButtonUp events are produced here. Clearing the key slots and setting the button
// bits to all up means the first reports after replugging are diffed against an idle mouse.
void Unplug(EmuDeviceState& state) {
    state.plugged = false;
    state.heldFunction = {};
    state.keySlots = {};
    state.mouseButtonBits = 0xFF;
}

// Settings and hostPresent carry over unchanged from before the unplug.
void Plug(EmuDeviceState& state) {
    state.plugged = true;
}

std::string StateJson(const EmuDeviceState& s) {
    std::string out = "{\"plugged\":";
    out += s.plugged ? "true" : "false";
    out += ",\"host_present\":";
    out += s.hostPresent ? "true" : "false";
    out += ",\"buttons\":[";
    // Buttons are listed in the program's order, so entry b describes hardware id
    // kButtonHardwareId[b].
    for (std::size_t b = 0; b < kButtonHardwareId.size(); ++b) {
        const std::uint8_t id = kButtonHardwareId[b];
        if (b > 0) out += ',';
        // Buttons 1-8 and steps 1-4, as the window and tq580ctl count them.
        out += "{\"button\":" + std::to_string(b + 1) + ",\"hardware_id\":" + std::to_string(id) +
               ",\"function\":" + std::to_string(s.buttonFunction[id]) +
               ",\"pressed\":" + (s.heldFunction[id] ? "true" : "false") + '}';
    }
    out += "],\"dpi_codes\":";
    AppendArray(out, s.dpiCode);
    out += ",\"dpi_enable_mask\":" + std::to_string(s.dpiEnableMask);
    // Stored as 0-3 but printed as 1-4, so a stored step of 0 appears as 1.
    out += ",\"dpi_step\":" + std::to_string(s.dpiStep + 1);
    out += ",\"wheel_status\":" + std::to_string(s.wheelStatus);
    out += ",\"fire_time_units\":" + std::to_string(s.fireTimeUnits);
    out += ",\"lighting_code\":" + std::to_string(s.lightingCode);
    out += ",\"report_rate\":" + std::to_string(s.reportRate);
    out += ",\"key_slots\":";
    AppendArray(out, s.keySlots);
    out += ",\"mouse_button_bits\":" + std::to_string(s.mouseButtonBits);
    out += '}';
    return out;
}

} // namespace tq580::emu
