#include "settings/mouse_settings.h"

#include <algorithm>

namespace tq580 {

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

bool samePersistedFields(const MouseSettings& a, const MouseSettings& b) {
    for (std::size_t i = 0; i < ButtonCount; ++i)
        if (a.buttonFunction[i].load() != b.buttonFunction[i].load()) return false;
    return a.dpiLevel.load() == b.dpiLevel.load() && a.dpiSet == b.dpiSet &&
           a.dpiSetEnabled == b.dpiSetEnabled && a.wheelStatus == b.wheelStatus &&
           a.macroMode.load() == b.macroMode.load() && a.ledStatus == b.ledStatus &&
           a.dpiSpeed == b.dpiSpeed && a.wheelSpeed == b.wheelSpeed &&
           a.usbSpeed.load() == b.usbSpeed.load() && a.fireTime == b.fireTime;
}

DeviceFunctionCode deviceFunctionCode(ButtonFunctionCode code) {
    if (code < 0 || code > MaxButtonFunctionCode) return 0;
    return DeviceFunctionCodeTable[static_cast<std::size_t>(code)];
}

std::uint16_t dpiValueOf(DpiCode code) {
    for (const auto& row : DpiCodeTable)
        if (row.code == code) return row.dpi;
    return UnknownDpiValue;
}

DpiCode dpiCodeOfIndex(std::uint8_t dpiSetIndex) {
    return DpiCodeTable[std::min(dpiSetIndex, MaxDpiSetIndex)].code;
}

int pointerSpeedOf(std::uint8_t dpiSpeed) {
    return PointerSpeedTable[std::min(dpiSpeed, MaxSpeedStep)];
}

int wheelLinesOf(std::uint8_t wheelSpeed) {
    return std::min(wheelSpeed, MaxSpeedStep) + 1;
}

std::uint8_t lightingCodeOf(std::uint8_t ledStatus) {
    return LightingTable[std::min(ledStatus, MaxLedStatus)].code;
}

std::optional<std::uint16_t> consumerUsageOf(ButtonFunctionCode code) {
    if (code < FirstConsumerKeyCode || code > LastConsumerKeyCode) return std::nullopt;
    return ConsumerUsageTable[static_cast<std::size_t>(code - FirstConsumerKeyCode)];
}

std::optional<std::size_t> buttonOfHardwareId(std::uint8_t hardwareId) {
    for (std::size_t b = 0; b < ButtonCount; ++b)
        if (ButtonHardwareId[b] == hardwareId) return b;
    return std::nullopt;
}

std::uint16_t fireTimeWireUnits(std::int32_t fireTimeMs) {
    return static_cast<std::uint16_t>(std::clamp(fireTimeMs, 0, MaxFireTimeMs) / FireTimeUnitMs);
}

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

std::uint16_t displayedDpi(const MouseSettings& settings) {
    return dpiValueOf(settings.appliedDpiCode[activeDpiStep(settings)]);
}

void assignButtonFunction(MouseSettings& settings, std::size_t button, ButtonFunctionCode code) {
    if (button >= ButtonCount) return;
    settings.buttonFunction[button] = code;
    for (const auto& function : settings.buttonFunction)
        if (function.load() == LeftClickCode) return;
    // No button clicks left any more: the left click moves on to the next
    // button, except from the last one, which keeps it.
    std::size_t keeper = button == ButtonCount - 1 ? button : button + 1;
    settings.buttonFunction[keeper] = LeftClickCode;
}

void toggleDpiStep(MouseSettings& settings, std::size_t step) {
    if (step >= DpiStepCount) return;
    if (settings.dpiSetEnabled[step] == 0) {
        settings.dpiSetEnabled[step] = 1;
        return;
    }
    settings.dpiSetEnabled[step] = 0;
    if (settings.dpiLevel.load() != static_cast<std::int32_t>(step)) return;
    for (std::size_t offset = 1; offset < DpiStepCount; ++offset) {
        std::size_t candidate = (step + offset) % DpiStepCount;
        if (settings.dpiSetEnabled[candidate] == 1) {
            settings.dpiLevel = static_cast<std::int32_t>(candidate);
            return;
        }
    }
    // It was the only enabled step: it stays enabled and active.
    settings.dpiSetEnabled[step] = 1;
}

void selectDpiStep(MouseSettings& settings, std::size_t step) {
    if (step < DpiStepCount && settings.dpiSetEnabled[step] != 0)
        settings.dpiLevel = static_cast<std::int32_t>(step);
}

void setDpiSet(MouseSettings& settings, std::size_t step, std::uint8_t index) {
    if (step < DpiStepCount && index <= MaxDpiSetIndex) settings.dpiSet[step] = index;
}

void setWheelStatus(MouseSettings& settings, std::int32_t value) {
    if (value == 0 || value == 1) settings.wheelStatus = value;
}

void toggleMacroMode(MouseSettings& settings) {
    settings.macroMode = settings.macroMode.load() == 0 ? 1 : 0;
}

void setDpiSpeed(MouseSettings& settings, std::uint8_t step) {
    if (step <= MaxSpeedStep) settings.dpiSpeed = step;
}

void setWheelSpeed(MouseSettings& settings, std::uint8_t step) {
    if (step <= MaxSpeedStep) settings.wheelSpeed = step;
}

void setFireTimeFromSlider(MouseSettings& settings, std::uint32_t offset, std::uint32_t width) {
    if (width == 0) return;
    std::uint64_t scaled = std::uint64_t{std::min(offset, width)} * MaxFireTimeMs / width;
    settings.fireTime = static_cast<std::int32_t>(scaled);
}

void increaseFireTime(MouseSettings& settings) {
    settings.fireTime = std::clamp(settings.fireTime, -1, MaxFireTimeMs - 1) + 1;
}

void decreaseFireTime(MouseSettings& settings) {
    settings.fireTime = std::clamp(settings.fireTime, 1, MaxFireTimeMs + 1) - 1;
}

void setLedStatus(MouseSettings& settings, std::uint8_t mode) {
    if (mode <= MaxLedStatus) settings.ledStatus = mode;
}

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

bool storeReportedDpiLevel(MouseSettings& settings, std::uint8_t step) {
    if (step >= DpiStepCount) return false;
    settings.dpiLevel = step;
    return true;
}

void advanceUsbSpeed(MouseSettings& settings) {
    std::uint8_t speed = settings.usbSpeed.load();
    settings.usbSpeed = static_cast<std::uint8_t>(speed + 1 < UsbSpeedCount ? speed + 1 : 0);
}

void clampToValidRanges(MouseSettings& settings) {
    for (auto& function : settings.buttonFunction) {
        ButtonFunctionCode code = function.load();
        if (code < 0 || code > MaxButtonFunctionCode) function = 0;
    }
    settings.dpiLevel = std::clamp(settings.dpiLevel.load(), 0, static_cast<std::int32_t>(DpiStepCount) - 1);
    for (auto& index : settings.dpiSet)
        index = std::min(index, MaxDpiSetIndex);
    for (auto& enabled : settings.dpiSetEnabled)
        enabled = enabled != 0 ? 1 : 0;
    settings.wheelStatus = settings.wheelStatus != 0 ? 1 : 0;
    settings.macroMode = settings.macroMode.load() != 0 ? 1 : 0;
    settings.ledStatus = std::min(settings.ledStatus, MaxLedStatus);
    settings.usbSpeed = std::min(settings.usbSpeed.load(), static_cast<std::uint8_t>(UsbSpeedCount - 1));
    settings.fireTime = std::clamp(settings.fireTime, 0, MaxFireTimeMs);
}

} // namespace tq580
