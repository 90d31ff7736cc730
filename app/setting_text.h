#pragma once
// Settings as text, for the command line and the bus alike: the numbers they
// take and why an edit by key was refused, in the same words everywhere.
#include "settings/mouse_settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tq580 {

// A whole decimal number with an optional sign (leading zeros allowed, as in
// "0000000100"); nothing for anything else or beyond 64 bits.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text);

// Why `key`=`value` was refused ("FIRE_TIME must be 0-300"); `key` as the
// user wrote it, upper-cased.
std::string SettingRefusalMessage(std::string_view key, std::int64_t value, EditRefusal why);

} // namespace tq580
