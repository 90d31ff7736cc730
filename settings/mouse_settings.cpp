/*
 * Carries out the settings record's copy, the look-ups that turn settings into device and system
 * values, the edit operations and the profile rules. Each edit refuses an argument outside its
 * range before touching the record and reports a change through Store only when the value differs.
 * The left-click and enabled-DPI-step rules are kept one edit at a time by assignButtonFunction
 * and toggleDpiStep, and all at once by enforceProfileRules for records from elsewhere. Look-ups
 * clamp or bound-check their argument so no table is indexed out of range. Atomic fields are read
 * with load() and written by plain assignment.
 */
#include "settings/mouse_settings.h"

#include <algorithm>

namespace tq580 {

// std::atomic cannot be copied, so each field is copied on its own; atomics are read one at a
// time, so a copy taken while the player writes need not match one moment across fields.
MouseSettings& MouseSettings::operator=(const MouseSettings& other) {
    if (this == &other) return *this;
    for (std::size_t b = 0; b < ButtonCount; ++b) {
        buttonFunction[b] = other.buttonFunction[b].load();
        reportsDpiLevel[b] = other.reportsDpiLevel[b].load();
        cyclesUsbSpeed[b] = other.cyclesUsbSpeed[b].load();
    }
    dpiLevel = other.dpiLevel.load();
    dpiSet = other.dpiSet;
    dpiSetEnabled = other.dpiSetEnabled;
    wheelStatus = other.wheelStatus;
    macroMode = other.macroMode.load();
    ledStatus = other.ledStatus;
    dpiSpeed = other.dpiSpeed;
    wheelSpeed = other.wheelSpeed;
    usbSpeed = other.usbSpeed.load();
    fireTime = other.fireTime;
    appliedLedStatus = other.appliedLedStatus.load();
    appliedDpiCode = other.appliedDpiCode;
    currentProfile = other.currentProfile.load();
    return *this;
}

// Element by element, since an array of atomics has no ==.
bool samePersistedFields(const MouseSettings& a, const MouseSettings& b) {
    for (std::size_t i = 0; i < ButtonCount; ++i)
        if (a.buttonFunction[i].load() != b.buttonFunction[i].load()) return false;
    return a.dpiLevel.load() == b.dpiLevel.load() && a.dpiSet == b.dpiSet &&
           a.dpiSetEnabled == b.dpiSetEnabled && a.wheelStatus == b.wheelStatus &&
           a.macroMode.load() == b.macroMode.load() && a.ledStatus == b.ledStatus &&
           a.dpiSpeed == b.dpiSpeed && a.wheelSpeed == b.wheelSpeed &&
           a.usbSpeed.load() == b.usbSpeed.load() && a.fireTime == b.fireTime;
}

// A negative or too large code gives 0 instead of indexing past the table.
DeviceFunctionCode deviceFunctionCode(ButtonFunctionCode code) {
    if (code < 0 || code > kMaxButtonFunctionCode) return 0;
    return DeviceFunctionCodeTable[static_cast<std::size_t>(code)];
}

// Linear search over the table; the first row with that code wins.
std::uint16_t dpiValueOf(DpiCode code) {
    for (const auto& row : DpiCodeTable)
        if (row.code == code) return row.dpi;
    return kUnknownDpiValue;
}

// An index above kMaxDpiSetIndex reads the last row instead.
DpiCode dpiCodeOfIndex(std::uint8_t dpiSetIndex) {
    return DpiCodeTable[std::min(dpiSetIndex, kMaxDpiSetIndex)].code;
}

int pointerSpeedOf(std::uint8_t dpiSpeed) {
    return kPointerSpeedTable[std::min(dpiSpeed, kMaxSpeedStep)];
}

// Step 2 gives 3 lines; step 15 counts as kMaxSpeedStep.
int wheelLinesOf(std::uint8_t wheelSpeed) {
    return std::min(wheelSpeed, kMaxSpeedStep) + 1;
}

std::uint8_t lightingCodeOf(std::uint8_t ledStatus) {
    return kLightingTable[std::min(ledStatus, kMaxLedStatus)].code;
}

// Codes map to entries from the first consumer code on: kFirstConsumerKeyCode + 1 reads entry 1.
std::optional<std::uint16_t> consumerUsageOf(ButtonFunctionCode code) {
    if (code < kFirstConsumerKeyCode || code > kLastConsumerKeyCode) return std::nullopt;
    return ConsumerUsageTable[static_cast<std::size_t>(code - kFirstConsumerKeyCode)];
}

// The first button whose id matches wins.
std::optional<std::size_t> buttonOfHardwareId(std::uint8_t hardwareId) {
    for (std::size_t b = 0; b < ButtonCount; ++b)
        if (ButtonHardwareId[b] == hardwareId) return b;
    return std::nullopt;
}

// Clamped first, then truncating division, so a time under one unit, or a negative one, sends 0.
std::uint16_t fireTimeWireUnits(std::int32_t fireTimeMs) {
    return static_cast<std::uint16_t>(std::clamp(fireTimeMs, 0, kMaxFireTimeMs) / kFireTimeUnitMs);
}

// Any non-zero entry counts as enabled: {1,0,1,1} gives binary 1101, 13.
std::uint8_t dpiEnableMask(const MouseSettings& settings) {
    unsigned mask = 0;
    for (std::size_t k = 0; k < DpiStepCount; ++k)
        if (settings.dpiSetEnabled[k] != 0) mask |= 1u << k;
    return static_cast<std::uint8_t>(mask);
}

std::size_t activeDpiStep(const MouseSettings& settings) {
    std::int32_t level = settings.dpiLevel.load();
    return level >= 0 && level < static_cast<std::int32_t>(DpiStepCount) ? static_cast<std::size_t>(level)
                                                                         : 0;
}

// Reads the code last applied for the active step, not dpiSet, so it shows what the mouse runs at
// until the next apply.
std::uint16_t displayedDpi(const MouseSettings& settings) {
    return dpiValueOf(settings.appliedDpiCode[activeDpiStep(settings)]);
}

namespace {

constexpr EditResult kChanged{true, EditRefusal::None};
constexpr EditResult kUnchanged{false, EditRefusal::None};

constexpr EditResult Refused(EditRefusal why) {
    return {false, why};
}

// Stores `value` into `field`, saying whether it changed.
template <typename Field, typename Value> EditResult Store(Field& field, Value value) {
    if (field == value) return kUnchanged;
    field = value;
    return kChanged;
}

} // namespace

bool isAssignableFunction(ButtonFunctionCode code) {
    return (code >= kLeftClickCode && code <= kDpiLevelReportCode) ||
           (code >= 11 && code <= kMaxButtonFunctionCode);
}

// The code is stored before the check, so the whole array, the new code included, is searched for
// a left click; while one remains, the result is changed only when the code differs from before.
EditResult assignButtonFunction(MouseSettings& settings, std::size_t button, ButtonFunctionCode code) {
    if (button >= ButtonCount || code < 0 || code > kMaxButtonFunctionCode)
        return Refused(EditRefusal::OutOfRange);
    const ButtonFunctionCode before = settings.buttonFunction[button].load();
    settings.buttonFunction[button] = code;
    for (const auto& function : settings.buttonFunction)
        if (function.load() == kLeftClickCode) return before == code ? kUnchanged : kChanged;
    // No button clicks left any more: the left click moves on to the next
    // button, except from the last one, which keeps it.
    if (button == ButtonCount - 1) {
        // The last button has no next one: it gets the left click back, and the result says
        // unchanged even when its code was not 1 before.
        settings.buttonFunction[button] = kLeftClickCode;
        return Refused(EditRefusal::LastLeftClick);
    }
    // Overwrites whatever function the next button had; e.g. with button 0 the only left click,
    // giving it code 3 moves the click to button 1.
    settings.buttonFunction[button + 1] = kLeftClickCode;
    return kChanged;
}

// Enabling always changes; disabling moves dpiLevel only when the step was active, searching
// forward and wrapping: step 3 active with {1,0,0,1} moves to step 0.
EditResult toggleDpiStep(MouseSettings& settings, std::size_t step) {
    if (step >= DpiStepCount) return Refused(EditRefusal::OutOfRange);
    if (settings.dpiSetEnabled[step] == 0) {
        settings.dpiSetEnabled[step] = 1;
        return kChanged;
    }
    settings.dpiSetEnabled[step] = 0;
    if (settings.dpiLevel.load() != static_cast<std::int32_t>(step)) return kChanged;
    for (std::size_t offset = 1; offset < DpiStepCount; ++offset) {
        std::size_t candidate = (step + offset) % DpiStepCount;
        // Only an entry of exactly 1 counts here, as clampToValidRanges leaves them.
        if (settings.dpiSetEnabled[candidate] == 1) {
            settings.dpiLevel = static_cast<std::int32_t>(candidate);
            return kChanged;
        }
    }
    // It was the only enabled step: it stays enabled and active.
    settings.dpiSetEnabled[step] = 1;
    return Refused(EditRefusal::LastEnabledDpiStep);
}

EditResult setDpiStepEnabled(MouseSettings& settings, std::size_t step, bool enabled) {
    if (step >= DpiStepCount) return Refused(EditRefusal::OutOfRange);
    // Compared as booleans, so any non-zero entry counts as enabled; toggleDpiStep does the step
    // move and the refusals.
    if ((settings.dpiSetEnabled[step] != 0) == enabled) return kUnchanged;
    return toggleDpiStep(settings, step);
}

EditResult selectDpiStep(MouseSettings& settings, std::size_t step) {
    if (step >= DpiStepCount) return Refused(EditRefusal::OutOfRange);
    if (settings.dpiSetEnabled[step] == 0) return Refused(EditRefusal::DpiStepDisabled);
    return Store(settings.dpiLevel, static_cast<std::int32_t>(step));
}

EditResult setDpiSet(MouseSettings& settings, std::size_t step, std::uint8_t index) {
    if (step >= DpiStepCount || index > kMaxDpiSetIndex) return Refused(EditRefusal::OutOfRange);
    return Store(settings.dpiSet[step], index);
}

EditResult setWheelStatus(MouseSettings& settings, std::int32_t value) {
    if (value != 0 && value != 1) return Refused(EditRefusal::OutOfRange);
    return Store(settings.wheelStatus, value);
}

// Always reports a change, since the value always flips.
EditResult toggleMacroMode(MouseSettings& settings) {
    settings.macroMode = settings.macroMode.load() == 0 ? 1 : 0;
    return kChanged;
}

EditResult setMacroMode(MouseSettings& settings, std::int32_t mode) {
    if (mode != 0 && mode != 1) return Refused(EditRefusal::OutOfRange);
    return Store(settings.macroMode, mode);
}

EditResult setDpiSpeed(MouseSettings& settings, std::uint8_t step) {
    if (step > kMaxSpeedStep) return Refused(EditRefusal::OutOfRange);
    return Store(settings.dpiSpeed, step);
}

EditResult setWheelSpeed(MouseSettings& settings, std::uint8_t step) {
    if (step > kMaxSpeedStep) return Refused(EditRefusal::OutOfRange);
    return Store(settings.wheelSpeed, step);
}

EditResult setUsbSpeed(MouseSettings& settings, std::uint8_t index) {
    if (index >= kUsbSpeedCount) return Refused(EditRefusal::OutOfRange);
    return Store(settings.usbSpeed, index);
}

EditResult setFireTime(MouseSettings& settings, std::int32_t ms) {
    if (ms < 0 || ms > kMaxFireTimeMs) return Refused(EditRefusal::OutOfRange);
    return Store(settings.fireTime, ms);
}

// The 64-bit product cannot overflow for any 32-bit offset; offset 50 of width 200 gives a quarter
// of kMaxFireTimeMs, truncated.
EditResult setFireTimeFromSlider(MouseSettings& settings, std::uint32_t offset, std::uint32_t width) {
    if (width == 0) return Refused(EditRefusal::OutOfRange);
    std::uint64_t scaled = std::uint64_t{std::min(offset, width)} * kMaxFireTimeMs / width;
    return Store(settings.fireTime, static_cast<std::int32_t>(scaled));
}

// Clamping first makes the maximum stay as it is (unchanged) and a negative stray value become 0.
EditResult increaseFireTime(MouseSettings& settings) {
    return Store(settings.fireTime, std::clamp(settings.fireTime, -1, kMaxFireTimeMs - 1) + 1);
}

// 0 stays 0, and a value above kMaxFireTimeMs + 1 falls to kMaxFireTimeMs.
EditResult decreaseFireTime(MouseSettings& settings) {
    return Store(settings.fireTime, std::clamp(settings.fireTime, 1, kMaxFireTimeMs + 1) - 1);
}

EditResult setLedStatus(MouseSettings& settings, std::uint8_t mode) {
    if (mode > kMaxLedStatus) return Refused(EditRefusal::OutOfRange);
    return Store(settings.ledStatus, mode);
}

// macroMode, the derived fields and currentProfile are left untouched.
void loadFactoryValues(MouseSettings& settings) {
    for (std::size_t b = 0; b < ButtonCount; ++b)
        settings.buttonFunction[b] = factory::buttonFunction[b];
    settings.dpiLevel = factory::dpiLevel;
    settings.dpiSet = factory::dpiSet;
    settings.dpiSetEnabled = factory::dpiSetEnabled;
    settings.wheelStatus = factory::wheelStatus;
    settings.ledStatus = factory::ledStatus;
    settings.dpiSpeed = factory::dpiSpeed;
    settings.wheelSpeed = factory::wheelSpeed;
    settings.usbSpeed = factory::usbSpeed;
    settings.fireTime = factory::fireTime;
}

// The mouse's report is taken even for a step the record has disabled.
bool storeReportedDpiLevel(MouseSettings& settings, std::uint8_t step) {
    if (step >= DpiStepCount) return false;
    settings.dpiLevel = step;
    return true;
}

void advanceUsbSpeed(MouseSettings& settings) {
    std::uint8_t speed = settings.usbSpeed.load();
    // A stray value at or above kUsbSpeedCount - 1 wraps to 0.
    settings.usbSpeed = static_cast<std::uint8_t>(speed + 1 < kUsbSpeedCount ? speed + 1 : 0);
}

// Rules that span fields (left click, enabled step) are left to enforceProfileRules.
void clampToValidRanges(MouseSettings& settings) {
    for (auto& function : settings.buttonFunction) {
        ButtonFunctionCode code = function.load();
        if (code < 0 || code > kMaxButtonFunctionCode) function = 0;
    }
    settings.dpiLevel = std::clamp(settings.dpiLevel.load(), 0, static_cast<std::int32_t>(DpiStepCount) - 1);
    for (auto& index : settings.dpiSet)
        index = std::min(index, kMaxDpiSetIndex);
    for (auto& enabled : settings.dpiSetEnabled)
        enabled = enabled != 0 ? 1 : 0;
    settings.wheelStatus = settings.wheelStatus != 0 ? 1 : 0;
    settings.macroMode = settings.macroMode.load() != 0 ? 1 : 0;
    settings.ledStatus = std::min(settings.ledStatus, kMaxLedStatus);
    settings.usbSpeed = std::min(settings.usbSpeed.load(), static_cast<std::uint8_t>(kUsbSpeedCount - 1));
    settings.fireTime = std::clamp(settings.fireTime, 0, kMaxFireTimeMs);
}

void enforceProfileRules(MouseSettings& settings) {
    // Clamping first puts dpiLevel in 0-3, so indexing dpiSetEnabled below stays in bounds.
    clampToValidRanges(settings);

    // A mouse without a left click cannot be used to put one back.
    bool clicks = false;
    for (const auto& function : settings.buttonFunction)
        clicks = clicks || function.load() == kLeftClickCode;
    // Button 0 loses whatever function it had.
    if (!clicks) settings.buttonFunction[0] = kLeftClickCode;

    // The mouse needs a step to run at, and the active one must be in its cycle.
    const auto active = static_cast<std::size_t>(settings.dpiLevel.load());
    // Active step 1 with only step 2 enabled moves dpiLevel to 2; with no step enabled the active
    // step itself is enabled.
    if (settings.dpiSetEnabled[active] == 0) {
        for (std::size_t offset = 1; offset < DpiStepCount; ++offset) {
            std::size_t candidate = (active + offset) % DpiStepCount;
            if (settings.dpiSetEnabled[candidate] == 1) {
                settings.dpiLevel = static_cast<std::int32_t>(candidate);
                return;
            }
        }
        settings.dpiSetEnabled[active] = 1;
    }
}

} // namespace tq580
