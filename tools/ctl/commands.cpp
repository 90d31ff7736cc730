// The settings, profile and macro commands: each a thin shell over the
// controller's operations.
#include "macros/macro_editor.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "skin/skin_layout.h"
#include "tools/ctl/ctl.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace fs = std::filesystem;

namespace tq580::ctl {
namespace {

std::int32_t ProfileArgument(const std::string& text) {
    auto n = ParseWholeNumber(text);
    if (!n || *n < FirstProfile || *n > LastProfile) Fail(kExitUsage, "profile must be 1-5, not " + text);
    return static_cast<std::int32_t>(*n);
}

std::vector<std::string> EnglishFunctionNames(const fs::path& skinFolder) {
    SkinLayout layout;
    LayoutHooks quiet; // a missing skin only costs the names
    std::vector<std::string> names;
    if (LoadMainLayout(layout, skinFolder, 1, quiet))
        names.assign(layout.functionNames.begin(), layout.functionNames.end());
    return names;
}

std::string FunctionName(ButtonFunctionCode code, const std::vector<std::string>& names,
                         const MacroStore& macros) {
    if (auto binding = MacroBindingForFunction(code); binding && binding->kind == MacroKind::User) {
        if (binding->slot < macros.userMacroCount)
            return "macro \"" + macros.userMacros[binding->slot].name + "\"";
        return "macro " + std::to_string(binding->slot + 1) + " (none)";
    }
    if (code > 0 && static_cast<std::size_t>(code) < names.size() && !names[code].empty()) return names[code];
    return code == 0 ? "none" : "function " + std::to_string(code);
}

// An optional minus and at least one digit, nothing else.
bool IsWholeNumberText(std::string_view text) {
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Why `key`=`value` was refused, in the user's words.
std::string Refusal(const std::string& key, std::int64_t value, EditRefusal why) {
    std::string message = SettingRefusalMessage(key, value, why);
    if (why == EditRefusal::UnknownKey) message += " (see `tq580ctl set --help`)";
    return message;
}

} // namespace

int CmdShow(Session& s, const std::vector<std::string>& args) {
    if (args.size() > 1) Fail(kExitUsage, "show takes at most one profile number");
    s.loadSettings();
    auto& controller = s.controller();
    std::int32_t profile = controller.currentProfile();
    if (!args.empty())
        profile = ProfileArgument(args[0]);
    else
        s.requireCurrentProfile();
    const MouseSettings settings = controller.readProfile(profile);
    s.loadMacros(false);

    std::printf("CurConfig=%d\n[%s]\n", controller.currentProfile(), ProfileSectionName(profile).c_str());
    for (const auto& kv : SettingsKeyValues(settings))
        std::printf("%s=%s\n", kv.key.c_str(), kv.value.c_str());

    const auto names = EnglishFunctionNames(controller.files().skinFolder());
    std::printf("\n");
    for (std::size_t b = 0; b < ButtonCount; ++b) {
        ButtonFunctionCode code = settings.buttonFunction[b];
        std::printf("button %zu: %s (%d)\n", b, FunctionName(code, names, controller.macros()).c_str(), code);
    }
    std::printf("DPI steps:");
    for (std::size_t step = 0; step < DpiStepCount; ++step) {
        std::printf(" %u%s%s", dpiValueOf(dpiCodeOfIndex(settings.dpiSet[step])),
                    settings.dpiSetEnabled[step] ? "" : " (off)",
                    activeDpiStep(settings) == step ? " (active)" : "");
    }
    std::printf("\npointer speed %d, wheel %d lines, fire time %d ms, lighting %u\n",
                pointerSpeedOf(settings.dpiSpeed), wheelLinesOf(settings.wheelSpeed), settings.fireTime,
                settings.ledStatus);
    return kExitOk;
}

int CmdSet(Session& s, const std::vector<std::string>& args) {
    bool applyToo = false;
    std::vector<std::pair<std::string, std::int64_t>> pairs;
    for (const auto& arg : args) {
        if (arg == "--apply") {
            applyToo = true;
            continue;
        }
        auto eq = arg.find('=');
        if (eq == std::string::npos || eq == 0) Fail(kExitUsage, "expected KEY=VALUE, not " + arg);
        std::string key = arg.substr(0, eq);
        for (auto& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string text = arg.substr(eq + 1);
        auto value = ParseWholeNumber(text);
        if (!value && IsWholeNumberText(text)) {
            // Digits that overflow are a number all the same, just far too large.
            const SettingsKey* k = FindSettingsKey(key);
            if (k == nullptr) Fail(kExitUsage, Refusal(key, 0, EditRefusal::UnknownKey));
            Fail(kExitUsage, key + ": " + text + " is out of range (" + std::to_string(k->min) + "-" +
                                 std::to_string(k->max) + ")");
        }
        if (!value) Fail(kExitUsage, key + ": " + text + " is not a whole number");
        pairs.emplace_back(key, *value);
    }
    if (pairs.empty()) Fail(kExitUsage, "set needs at least one KEY=VALUE");

    s.loadSettings();
    s.requireCurrentProfile();
    s.loadMacros(false);
    auto& controller = s.controller();
    // Every pair is checked before anything is written; a refusal exits with
    // the file untouched.
    for (const auto& [key, value] : pairs)
        if (auto result = controller.setSetting(key, value); result.refused())
            Fail(kExitUsage, Refusal(key, value, result.refusal));

    if (applyToo) s.connect(); // before anything is written: a missing mouse changes nothing
    if (applyToo) {
        // The apply writes the profile's section itself, with CurConfig and [Config6].
        s.checkApplied(controller.applySettings());
    } else if (auto saved = controller.saveCurrentProfile(); !saved) {
        Fail(kExitFailed, saved.message);
    }
    return kExitOk;
}

int CmdApply(Session& s, const std::vector<std::string>& args) {
    if (!args.empty()) Fail(kExitUsage, "apply takes no arguments");
    s.loadSettings();
    s.requireCurrentProfile();
    s.connect();
    s.checkApplied(s.controller().pushSettings());
    return kExitOk;
}

int CmdProfile(Session& s, const std::vector<std::string>& args) {
    if (args.size() != 1) Fail(kExitUsage, "profile takes one number 1-5");
    const std::int32_t profile = ProfileArgument(args[0]);
    s.loadSettings();
    s.connect();
    s.controller().selectProfile(profile);
    s.checkApplied(s.controller().pushSettings());
    return kExitOk;
}

int CmdExport(Session& s, const std::vector<std::string>& args) {
    if (args.size() != 1) Fail(kExitUsage, "export takes one FILE");
    s.loadSettings();
    s.requireCurrentProfile();
    s.prompts().nameFile(args[0]);
    if (auto exported = s.controller().exportSettings(); !exported.done()) Fail(kExitFailed, exported.reason);
    return kExitOk;
}

int CmdImport(Session& s, const std::vector<std::string>& args) {
    if (args.size() != 1) Fail(kExitUsage, "import takes one FILE");
    s.loadSettings();
    s.requireCurrentProfile();
    s.prompts().nameFile(args[0]);
    const auto imported = s.controller().importSettings();
    switch (imported.outcome) {
    case FileResult::Outcome::Done:
        break;
    case FileResult::Outcome::NoContent:
        Fail(kExitFailed, args[0] + " holds no exported settings ([Config7])");
    default:
        Fail(kExitFailed, imported.reason.empty() ? "cannot read " + args[0] : imported.reason);
    }
    if (auto saved = s.controller().saveCurrentProfile(); !saved) Fail(kExitFailed, saved.message);
    return kExitOk;
}

int CmdReset(Session& s, const std::vector<std::string>& args) {
    if (!args.empty()) Fail(kExitUsage, "reset takes no arguments");
    s.loadSettings();
    s.loadMacros(false);
    s.connect(); // the reset ends with an apply: without the mouse nothing is reset
    s.prompts().messages.clear();
    const FactoryResetResult result = s.controller().resetAllProfiles();
    if (!result.profilesSaved) Fail(kExitFailed, result.profilesSaved.message);
    if (!result.macrosReset) {
        const auto defaults = s.controller().files().defaultMacroFile(s.controller().language());
        Fail(kExitFailed,
             "profiles reset, but not the macros: " +
                 (s.prompts().messages.empty() ? result.macrosReset.message
                                               : s.prompts().messages.back() + " " + defaults.string()));
    }
    return kExitOk;
}

int CmdMacros(Session& s, const std::vector<std::string>& args) {
    if (args.empty()) Fail(kExitUsage, "macros needs list, show N, export FILE or import FILE");
    const std::string& sub = args[0];
    s.loadSettings();
    auto& controller = s.controller();
    const MacroStore& macros = controller.macros();
    if (sub == "list" && args.size() == 1) {
        s.loadMacros(false);
        for (int i = 0; i < macros.userMacroCount; ++i) {
            const auto& m = macros.userMacros[i];
            std::printf("%2d  %-20s %3u events  %s  (button code %d)\n", i + 1, m.name.c_str(), m.eventCount,
                        m.looping ? ("repeats " + std::to_string(m.loopCount)).c_str() : "once",
                        kFirstUserMacroCode + i);
        }
        return kExitOk;
    }
    if (sub == "show" && args.size() == 2) {
        s.loadMacros(false);
        auto n = ParseWholeNumber(args[1]);
        if (!n || *n < 1 || *n > macros.userMacroCount)
            Fail(kExitUsage,
                 "no user macro " + args[1] + " (there are " + std::to_string(macros.userMacroCount) + ")");
        const auto& m = macros.userMacros[*n - 1];
        std::printf("%s\n", m.name.c_str());
        std::printf("%s\n", m.looping ? ("repeats " + std::to_string(m.loopCount)).c_str() : "plays once");
        MacroEditor editor; // the editor's lines of a macro, not the controller's editor state
        RebuildEventList(editor, macros, static_cast<int>(*n - 1));
        for (const auto& line : editor.eventLines)
            std::printf("%s\n", line.c_str());
        return kExitOk;
    }
    if (sub == "export" && args.size() == 2) {
        s.loadMacros(true);
        s.prompts().nameFile(args[1]);
        if (auto exported = controller.exportMacros(); !exported.done()) Fail(kExitFailed, exported.reason);
        return kExitOk;
    }
    if (sub == "import" && args.size() == 2) {
        s.loadMacros(false);
        s.prompts().nameFile(args[1]);
        const auto imported = controller.importMacros();
        switch (imported.outcome) {
        case FileResult::Outcome::Done:
            break;
        case FileResult::Outcome::NoContent:
            Fail(kExitFailed, args[1] + " holds no macros");
        default:
            Fail(kExitFailed, imported.reason.empty() ? "cannot read " + args[1] : imported.reason);
        }
        if (auto saved = controller.saveUserMacros(); !saved) Fail(kExitFailed, saved.message);
        return kExitOk;
    }
    Fail(kExitUsage, "macros needs list, show N, export FILE or import FILE");
}

} // namespace tq580::ctl
