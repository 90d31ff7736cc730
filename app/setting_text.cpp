/*
 * Parses signed decimal text into a 64-bit number, and turns a refused key edit into one message
 * line. Specific refusals get their own wording; OutOfRange and None fall through to a message
 * chosen from the key's table entry.
 */
#include "app/setting_text.h"

#include "settings/settings_keys.h"

#include <limits>

namespace tq580 {

std::optional<std::int64_t> ParseWholeNumber(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    // An empty text and a lone "-" both give nothing.
    if (i == text.size()) return std::nullopt;
    std::uint64_t value = 0;
    // The bound is the largest int64 for both signs, so a negative result reaches at most minus
    // that bound, and "-9223372036854775808" gives nothing.
    constexpr std::uint64_t limit = std::numeric_limits<std::int64_t>::max();
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Checked before the step: past 2^64 the unsigned value would wrap
        // and come back small.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    const auto magnitude = static_cast<std::int64_t>(value);
    return negative ? -magnitude : magnitude;
}

std::string SettingRefusalMessage(std::string_view keyName, std::int64_t value, EditRefusal why) {
    const std::string key(keyName);
    const std::string number = std::to_string(value);
    const SettingsKey* k = FindSettingsKey(key);
    switch (why) {
    case EditRefusal::UnknownKey:
        return "unknown key " + key;
    case EditRefusal::NotAssignable:
        return key + ": " + number + " is not a button function (1-6, 11-52)";
    case EditRefusal::NoSuchMacro:
        // User macros are numbered from 1: a value equal to kFirstUserMacroCode is named macro 1,
        // the next code macro 2.
        return key + ": there is no user macro " + std::to_string(value - kFirstUserMacroCode + 1);
    case EditRefusal::LastLeftClick:
        // Without a table entry the button is named 0.
        return key + ": button " + std::to_string(k != nullptr ? k->index : 0) + " holds the last left click";
    case EditRefusal::LastEnabledDpiStep:
        return key + ": the last enabled DPI step stays on";
    case EditRefusal::DpiStepDisabled:
        return key + ": step " + number + " is off";
    case EditRefusal::OutOfRange:
    case EditRefusal::None:
        break;
    }
    if (k == nullptr) return "unknown key " + key;
    // Keys starting with K take button functions, so a value out of range there is reported as no
    // function rather than by the entry's min-max bounds.
    if (key.starts_with('K')) return key + ": " + number + " is not a button function (1-6, 11-52)";
    return key + " must be " + std::to_string(k->min) + "-" + std::to_string(k->max);
}

} // namespace tq580
