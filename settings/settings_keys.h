#pragma once
// The settings keys of a profile section, as one table: what LoadSettings
// reads, what SaveSettings writes (in this order), what `tq580ctl set/show`
// name, and the edit operation behind each key.
//
// Every value is decimal text. A key read from a file takes at most
// `readChars` - 1 characters ("FIRE_TIME=250ms" with 5 reads "250m", i.e.
// 250); 8-bit fields keep the low 8 bits of the number, DPI_SET_ENn is 1 when
// the number is not 0.
#include "settings/mouse_settings.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tq580 {

struct SettingsKey {
    std::string_view name; // "K0" ... "FIRE_TIME"
    std::size_t index;     // button or DPI step of an indexed key, else 0
    std::size_t readChars; // read buffer, terminator included
    std::int32_t min, max; // the values an edit takes (K: see isAssignableFunction)
    // The field as the file holds it.
    std::int32_t (*get)(const MouseSettings& settings, std::size_t index);
    // Stores a number read from a file as it is (8-bit fields: low 8 bits);
    // LoadSettings then makes the record usable (enforceProfileRules).
    void (*load)(MouseSettings& settings, std::size_t index, std::int32_t number);
    // The edit operation of the key; values outside min-max are refused
    // before it is called.
    EditResult (*edit)(MouseSettings& settings, std::size_t index, std::int32_t value);
};

// All 24 keys in the order SaveSettings writes them: K0-K7, DPI_LEVEL,
// WHEEL_STATUS, MACRO_MODE2, DPI_SET0, DPI_SET_EN0, ..., DPI_SET3,
// DPI_SET_EN3, LED_STATUS, DPI_SPEED, WHEEL_SPEED, USB_SPEED, FIRE_TIME.
std::span<const SettingsKey> SettingsKeys();

// The key named `name` (exact, upper case), or nullptr.
const SettingsKey* FindSettingsKey(std::string_view name);

// One edit by key: UnknownKey, OutOfRange (value outside min-max), or what
// the key's edit operation did.
EditResult EditSetting(MouseSettings& settings, std::string_view key, std::int64_t value);

} // namespace tq580
