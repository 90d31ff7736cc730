#pragma once
// The words of tq580ctl: buttons 1-8 and DPI steps 1-4 as the window numbers
// them, function and lighting names beside the file's keys and numbers.
#include "settings/mouse_settings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq580::ctl {

// The settings-file key a `set` argument means: K0-K7 and the other file
// keys in any case, and button1-button8 for K0-K7. The key upper-cased when
// it is none of them (the refusal names it).
std::string FileKeyOf(std::string_view typed);

// The number a name stands for as the value of `fileKey`: a function name
// for K0-K7, a lighting mode for LED_STATUS. Nothing for other keys or an
// unknown name.
std::optional<std::int64_t> NamedValueOf(std::string_view fileKey, std::string_view text);

// "button 4 (K3)".
std::string ButtonLabel(std::size_t button);

// The short and the English name of a function code (the user macro's own
// name in quotes after it when `macroName` is given); "none" for 0.
std::string FunctionShortName(std::int32_t code);
std::string FunctionEnglishName(std::int32_t code);
std::string LightingShortName(std::int32_t ledStatus);
std::string LightingEnglishName(std::int32_t ledStatus);

// One settings field whose value differs between `before` and `after`.
struct ChangedField {
    std::string key; // as in the file
    std::int32_t before = 0;
    std::int32_t after = 0;
};
std::vector<ChangedField> ChangedFields(const MouseSettings& before, const MouseSettings& after);
// How a changed field reads to people: "button 2 (K1): right-click -> left-click".
std::string DescribeChange(const ChangedField& change);

} // namespace tq580::ctl
