/*
 * Builds the one table of the 24 profile keys. Each row pairs a key name with its index, read
 * width, edit range and three accessors: get gives the field for saving, load stores a number read
 * from a file with only 8-bit truncation or 0/1 folding, and edit passes to the profile's edit
 * operation. SettingsKeys hands out the table, FindSettingsKey searches it by name, and
 * EditSetting checks a value against the row's range before calling the row's edit. Rows are
 * aggregate initializers, so their field order must follow SettingsKey's declaration.
 */
#include "settings/settings_keys.h"

#include <array>
#include <limits>

namespace tq580 {
namespace {

// Read widths include the terminator, so 5 keeps 4 characters and 10 keeps 9.
constexpr std::size_t kShortRead = 5;   // most keys: 4 characters
constexpr std::size_t kDpiSetRead = 10; // DPI_SETn and DPI_SET_ENn: 9 characters

// Keeps the low byte: 300 (0x12C) becomes 44, and -1 becomes 255.
std::uint8_t Low8(std::int32_t number) {
    return static_cast<std::uint8_t>(number & 0xFF);
}

// ---- accessors, one family per field

std::int32_t GetButton(const MouseSettings& s, std::size_t i) {
    return s.buttonFunction[i].load();
}
void LoadButton(MouseSettings& s, std::size_t i, std::int32_t n) {
    s.buttonFunction[i] = n;
}
// The table's range only bounds the code; isAssignableFunction decides whether this code may go on
// a button before assignButtonFunction runs.
EditResult EditButton(MouseSettings& s, std::size_t i, std::int32_t v) {
    if (!isAssignableFunction(v)) return {false, EditRefusal::NotAssignable};
    return assignButtonFunction(s, i, v);
}

std::int32_t GetDpiLevel(const MouseSettings& s, std::size_t) {
    return s.dpiLevel.load();
}
void LoadDpiLevel(MouseSettings& s, std::size_t, std::int32_t n) {
    s.dpiLevel = n;
}
EditResult EditDpiLevel(MouseSettings& s, std::size_t, std::int32_t v) {
    // Reached through EditSetting, v already lies in 0..kMaxStep, so the cast never sees a
    // negative number.
    return selectDpiStep(s, static_cast<std::size_t>(v));
}

std::int32_t GetWheelStatus(const MouseSettings& s, std::size_t) {
    return s.wheelStatus;
}
void LoadWheelStatus(MouseSettings& s, std::size_t, std::int32_t n) {
    s.wheelStatus = n;
}
EditResult EditWheelStatus(MouseSettings& s, std::size_t, std::int32_t v) {
    return setWheelStatus(s, v);
}

std::int32_t GetMacroMode(const MouseSettings& s, std::size_t) {
    return s.macroMode.load();
}
void LoadMacroMode(MouseSettings& s, std::size_t, std::int32_t n) {
    s.macroMode = n;
}
EditResult EditMacroMode(MouseSettings& s, std::size_t, std::int32_t v) {
    return setMacroMode(s, v);
}

std::int32_t GetDpiSet(const MouseSettings& s, std::size_t i) {
    return s.dpiSet[i];
}
// Load stores the low byte without a range check; LoadSettings brings the record into range
// afterwards.
void LoadDpiSet(MouseSettings& s, std::size_t i, std::int32_t n) {
    s.dpiSet[i] = Low8(n);
}
EditResult EditDpiSet(MouseSettings& s, std::size_t i, std::int32_t v) {
    return setDpiSet(s, i, Low8(v));
}

std::int32_t GetDpiSetEnabled(const MouseSettings& s, std::size_t i) {
    // Any nonzero flag is written as 1, and load folds the same way, so a file value of 7 reads
    // back as 1.
    return s.dpiSetEnabled[i] != 0 ? 1 : 0;
}
void LoadDpiSetEnabled(MouseSettings& s, std::size_t i, std::int32_t n) {
    s.dpiSetEnabled[i] = n != 0 ? 1 : 0;
}
EditResult EditDpiSetEnabled(MouseSettings& s, std::size_t i, std::int32_t v) {
    return setDpiStepEnabled(s, i, v != 0);
}

std::int32_t GetLedStatus(const MouseSettings& s, std::size_t) {
    return s.ledStatus;
}
void LoadLedStatus(MouseSettings& s, std::size_t, std::int32_t n) {
    s.ledStatus = Low8(n);
}
EditResult EditLedStatus(MouseSettings& s, std::size_t, std::int32_t v) {
    return setLedStatus(s, Low8(v));
}

std::int32_t GetDpiSpeed(const MouseSettings& s, std::size_t) {
    return s.dpiSpeed;
}
void LoadDpiSpeed(MouseSettings& s, std::size_t, std::int32_t n) {
    s.dpiSpeed = Low8(n);
}
EditResult EditDpiSpeed(MouseSettings& s, std::size_t, std::int32_t v) {
    return setDpiSpeed(s, Low8(v));
}

std::int32_t GetWheelSpeed(const MouseSettings& s, std::size_t) {
    return s.wheelSpeed;
}
void LoadWheelSpeed(MouseSettings& s, std::size_t, std::int32_t n) {
    s.wheelSpeed = Low8(n);
}
EditResult EditWheelSpeed(MouseSettings& s, std::size_t, std::int32_t v) {
    return setWheelSpeed(s, Low8(v));
}

std::int32_t GetUsbSpeed(const MouseSettings& s, std::size_t) {
    return s.usbSpeed.load();
}
void LoadUsbSpeed(MouseSettings& s, std::size_t, std::int32_t n) {
    s.usbSpeed = Low8(n);
}
EditResult EditUsbSpeed(MouseSettings& s, std::size_t, std::int32_t v) {
    return setUsbSpeed(s, Low8(v));
}

std::int32_t GetFireTime(const MouseSettings& s, std::size_t) {
    return s.fireTime;
}
void LoadFireTime(MouseSettings& s, std::size_t, std::int32_t n) {
    s.fireTime = n;
}
EditResult EditFireTime(MouseSettings& s, std::size_t, std::int32_t v) {
    return setFireTime(s, v);
}

// Steps are numbered from 0, so the highest DPI_LEVEL is one below DpiStepCount.
constexpr std::int32_t kMaxStep = static_cast<std::int32_t>(DpiStepCount) - 1;

// "K" #n pastes the digit into the name, so TQ580_BUTTON(3) builds the row "K3" with index 3.
#define TQ580_BUTTON(n)                                                                                      \
    { "K" #n, n, kShortRead, 0, kMaxButtonFunctionCode, GetButton, LoadButton, EditButton }
// One expansion yields two rows, DPI_SETn then DPI_SET_ENn; the brace layout closes the first row
// and opens the second inside the macro.
#define TQ580_DPI_STEP(n)                                                                                    \
    {"DPI_SET" #n, n, kDpiSetRead, 0, kMaxDpiSetIndex, GetDpiSet, LoadDpiSet, EditDpiSet}, {                 \
        "DPI_SET_EN" #n, n, kDpiSetRead, 0, 1, GetDpiSetEnabled, LoadDpiSetEnabled, EditDpiSetEnabled        \
    }

// Rows: 8 buttons + 3 + 4 × 2 DPI rows + 5 = 24. Too many initializers fail to compile; too few
// would leave zeroed rows with empty names and null function pointers.
constexpr std::array<SettingsKey, 24> kTable = {{
    TQ580_BUTTON(0),
    TQ580_BUTTON(1),
    TQ580_BUTTON(2),
    TQ580_BUTTON(3),
    TQ580_BUTTON(4),
    TQ580_BUTTON(5),
    TQ580_BUTTON(6),
    TQ580_BUTTON(7),
    {"DPI_LEVEL", 0, kShortRead, 0, kMaxStep, GetDpiLevel, LoadDpiLevel, EditDpiLevel},
    {"WHEEL_STATUS", 0, kShortRead, 0, 1, GetWheelStatus, LoadWheelStatus, EditWheelStatus},
    {"MACRO_MODE2", 0, kShortRead, 0, 1, GetMacroMode, LoadMacroMode, EditMacroMode},
    TQ580_DPI_STEP(0),
    TQ580_DPI_STEP(1),
    TQ580_DPI_STEP(2),
    TQ580_DPI_STEP(3),
    {"LED_STATUS", 0, kShortRead, 0, kMaxLedStatus, GetLedStatus, LoadLedStatus, EditLedStatus},
    {"DPI_SPEED", 0, kShortRead, 0, kMaxSpeedStep, GetDpiSpeed, LoadDpiSpeed, EditDpiSpeed},
    {"WHEEL_SPEED", 0, kShortRead, 0, kMaxSpeedStep, GetWheelSpeed, LoadWheelSpeed, EditWheelSpeed},
    {"USB_SPEED", 0, kShortRead, 0, kUsbSpeedCount - 1, GetUsbSpeed, LoadUsbSpeed, EditUsbSpeed},
    {"FIRE_TIME", 0, kShortRead, 0, kMaxFireTimeMs, GetFireTime, LoadFireTime, EditFireTime},
}};

#undef TQ580_BUTTON
#undef TQ580_DPI_STEP

} // namespace

// The span views the static table, so it stays valid for the program's life.
std::span<const SettingsKey> SettingsKeys() {
    return kTable;
}

// Linear search with exact, case-sensitive comparison: "k0" is not found.
const SettingsKey* FindSettingsKey(std::string_view name) {
    for (const auto& key : kTable)
        if (key.name == name) return &key;
    return nullptr;
}

EditResult EditSetting(MouseSettings& settings, std::string_view name, std::int64_t value) {
    const SettingsKey* key = FindSettingsKey(name);
    if (!key) return {false, EditRefusal::UnknownKey};
    // The range check runs on the 64-bit value before narrowing, so 2^40 is refused as OutOfRange
    // instead of wrapping into range through the int32 cast.
    if (value < key->min || value > key->max) return {false, EditRefusal::OutOfRange};
    return key->edit(settings, key->index, static_cast<std::int32_t>(value));
}

} // namespace tq580
