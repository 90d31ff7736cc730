/*
 * Translates between the names people type or read and the settings file's keys and numbers. Typed
 * keys and button numbers are mapped to file keys, function and lighting names are looked up in
 * the kFunctionNames and kLightingNames tables, two MouseSettings are compared field by field
 * through SettingsKeys, and each difference is described in the window's numbering. CmdFunctions
 * prints both tables as text or JSON, and groups each function code by ascending code ranges.
 */
#include "tools/ctl/vocabulary.h"

#include "model/names.h"
#include "settings/settings_keys.h"
#include "tools/ctl/ctl.h"
#include "tools/ctl/json_writer.h"

#include <cctype>
#include <cstdio>

namespace tq580::ctl {

std::string FileKeyOf(std::string_view typed) {
    std::string key(typed);
    for (auto& c : key)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    constexpr std::string_view kButton = "BUTTON";
    // Only a single-digit button number is mapped. For example, "button4" becomes "BUTTON4", its
    // last character '4' passes the range check, and '4' - 1 yields "K3". "button9" or "button12"
    // stays upper-cased unchanged, and the set command then refuses it.
    if (key.size() == kButton.size() + 1 && key.starts_with(kButton)) {
        const char n = key.back();
        if (n >= '1' && n <= '0' + static_cast<int>(ButtonCount)) return "K" + std::string(1, n - 1);
    }
    return key;
}

std::optional<std::int64_t> NamedValueOf(std::string_view fileKey, std::string_view text) {
    // Any two-character key that starts with K is treated as a button key here, and its text is
    // looked up among function names.
    if (fileKey.size() == 2 && fileKey[0] == 'K') return ValueOfName(kFunctionNames, text);
    if (fileKey == "LED_STATUS") return ValueOfName(kLightingNames, text);
    return std::nullopt;
}

std::string ButtonLabel(std::size_t button) {
    return "button " + std::to_string(button + 1) + " (K" + std::to_string(button) + ")";
}

std::string FunctionShortName(std::int32_t code) {
    if (const auto* named = FindNamed(kFunctionNames, code)) return std::string(named->name);
    // A code missing from the table is shown as its number, except 0, which reads "none".
    return code == 0 ? "none" : std::to_string(code);
}

std::string FunctionEnglishName(std::int32_t code) {
    if (const auto* named = FindNamed(kFunctionNames, code)) return std::string(named->english);
    return code == 0 ? "none" : "function " + std::to_string(code);
}

std::string LightingShortName(std::int32_t ledStatus) {
    if (const auto* named = FindNamed(kLightingNames, ledStatus)) return std::string(named->name);
    return std::to_string(ledStatus);
}

std::string LightingEnglishName(std::int32_t ledStatus) {
    if (const auto* named = FindNamed(kLightingNames, ledStatus)) return std::string(named->english);
    return "lighting " + std::to_string(ledStatus);
}

// Walks every key that SettingsKeys lists, in that order, and records only the fields whose values
// differ. Equal settings give an empty list.
std::vector<ChangedField> ChangedFields(const MouseSettings& before, const MouseSettings& after) {
    std::vector<ChangedField> changed;
    for (const SettingsKey& key : SettingsKeys()) {
        const std::int32_t was = key.get(before, key.index);
        const std::int32_t is = key.get(after, key.index);
        if (was != is) changed.push_back({std::string(key.name), was, is});
    }
    return changed;
}

std::string DescribeChange(const ChangedField& change) {
    const std::string& key = change.key;
    // The second character is the zero-based button digit: "K1" gives index 1, which ButtonLabel
    // shows as button 2.
    if (key.size() == 2 && key[0] == 'K')
        return ButtonLabel(static_cast<std::size_t>(key[1] - '0')) + ": " + FunctionShortName(change.before) +
               " -> " + FunctionShortName(change.after);
    if (key == "LED_STATUS")
        return "lighting (LED_STATUS): " + LightingShortName(change.before) + " -> " +
               LightingShortName(change.after);
    if (key == "DPI_LEVEL")
        return "active DPI step (DPI_LEVEL): " + std::to_string(change.before + 1) + " -> " +
               std::to_string(change.after + 1);
    return key + ": " + std::to_string(change.before) + " -> " + std::to_string(change.after);
}

} // namespace tq580::ctl

namespace tq580::ctl {
namespace {

// The popup group a function is listed under in the window.
std::string_view GroupOf(std::int32_t code) {
    // The checks run from the lowest bound upward, so each branch covers the codes above the bound
    // before it. Reordering them would put codes in the wrong group.
    if (code <= kDpiLevelReportCode) return "buttons";
    if (code < kFirstConsumerKeyCode) return code <= 17 ? "mouse-functions" : "disabled";
    if (code <= kLastConsumerKeyCode) return "multimedia";
    if (code <= kLastConstMacroCode) return "shortcuts";
    if (code < kFirstUserMacroCode) return "programs";
    return "my-macros";
}

} // namespace

// The JSON and the text output list the same two tables in the same order; only the JSON adds each
// function's group.
int CmdFunctions(bool json, const std::vector<std::string>& args) {
    if (!args.empty()) Fail(kExitUsage, "functions takes no arguments");
    if (json) {
        JsonWriter out;
        out.beginObject().key("functions").beginArray();
        for (const auto& f : kFunctionNames) {
            out.beginObject()
                .member("code", f.value)
                .member("name", f.name)
                .member("group", GroupOf(f.value));
            out.member("english", f.english).member("chinese", f.chinese).endObject();
        }
        out.endArray().key("lighting").beginArray();
        for (const auto& l : kLightingNames) {
            out.beginObject().member("value", l.value).member("name", l.name);
            out.member("english", l.english).member("chinese", l.chinese).endObject();
        }
        out.endArray().endObject();
        std::fputs(out.finish().c_str(), stdout);
        return kExitOk;
    }
    std::printf("Button functions (set buttonN=NAME or KN=CODE; buttons 1-8 are K0-K7):\n");
    for (const auto& f : kFunctionNames)
        std::printf("%4d  %-16s %-16s %s\n", f.value, std::string(f.name).c_str(),
                    std::string(f.english).c_str(), std::string(f.chinese).c_str());
    std::printf("\nLighting modes (set LED_STATUS=NAME or a number):\n");
    for (const auto& l : kLightingNames)
        std::printf("%4d  %-16s %-16s %s\n", l.value, std::string(l.name).c_str(),
                    std::string(l.english).c_str(), std::string(l.chinese).c_str());
    return kExitOk;
}

} // namespace tq580::ctl
