// The settings, profile and macro commands: each a thin shell over the
// controller's operations.
#include "app/controller_bus_port.h"
#include "app/shown_text.h"
#include "common/language.h"
#include "macros/key_table.h"
#include "macros/macro_editor.h"
#include "model/rates.h"
#include "settings/profile_names.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "tools/ctl/ctl.h"
#include "tools/ctl/json_writer.h"
#include "tools/ctl/vocabulary.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace fs = std::filesystem;

namespace tq580::ctl {
namespace {

// Only whole numbers from FirstProfile to LastProfile pass: "3" gives 3, while "0", "6" and "x"
// end with a usage exit.
std::int32_t ProfileArgument(const std::string& text) {
    auto n = ParseWholeNumber(text);
    if (!n || *n < FirstProfile || *n > LastProfile) Fail(kExitUsage, "profile must be 1-5, not " + text);
    return static_cast<std::int32_t>(*n);
}

// A function as `show` names it: the window's name, and a user macro's own.
std::string FunctionName(ButtonFunctionCode code, const MacroStore& macros) {
    // The window's English name is the base. A user-macro binding adds that macro's quoted name
    // when its slot is below userMacroCount. With 2 macros recorded, slot 2 gives " (none
    // recorded)".
    std::string name = FunctionEnglishName(code);
    if (auto binding = MacroBindingForFunction(code); binding && binding->kind == MacroKind::User)
        name += binding->slot < macros.userMacroCount ? " \"" + macros.userMacros[binding->slot].name + "\""
                                                      : " (none recorded)";
    return name;
}

// An optional minus and at least one digit, nothing else.
bool IsWholeNumberText(std::string_view text) {
    // Only one leading minus is removed: "-" is left empty and "--5" keeps a minus that the digit
    // check rejects. CmdSet uses this to tell overflowing digits from words.
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `settings` of `profile` as `show` prints them; `current` is the current
// profile (CurConfig, or the running program's); `source` says whose they are.
// Buttons count 1-8 and DPI steps 1-4 as in the window; speeds are the
// window's 1-10 scales.
void PrintProfile(Session& s, std::int32_t current, std::int32_t profile, const MouseSettings& settings,
                  const char* source, const std::string& name) {
    auto& controller = s.controller();
    const MacroStore& macros = controller.macros().store();
    // This is a 0-based step index. It is compared with each step below and printed plus 1.
    const auto active = activeDpiStep(settings);
    // Clamping first keeps the scale at 10 or below. A stored 0 prints as 1.
    const std::int64_t speed = std::min(settings.dpiSpeed, kMaxSpeedStep) + 1; // the window's 1-10
    const std::int64_t lines = wheelLinesOf(settings.wheelSpeed);
    if (s.options().json) {
        JsonWriter json;
        json.beginObject().member("source", source).member("currentProfile", current);
        json.member("profile", profile).member("section", ProfileSectionName(profile));
        json.member("name", name).member("title", ProfileTitle(controller.language(), profile, name));
        json.key("settings").beginObject();
        // Every settings key is written with its raw stored value under the config file's key
        // name.
        for (const SettingsKey& key : SettingsKeys())
            json.member(key.name, key.get(settings, key.index));
        json.endObject().key("buttons").beginArray();
        for (std::size_t b = 0; b < ButtonCount; ++b) {
            const ButtonFunctionCode code = settings.buttonFunction[b];
            // Buttons count from 1 for the reader, while the file key counts from 0: button 1 is
            // "K0".
            json.beginObject().member("button", static_cast<std::int64_t>(b + 1));
            json.member("key", "K" + std::to_string(b)).member("code", code);
            json.member("name", FunctionShortName(code));
            json.member("function", FunctionName(code, macros)).endObject();
        }
        json.endArray().key("dpiSteps").beginArray();
        for (std::size_t step = 0; step < DpiStepCount; ++step) {
            json.beginObject().member("step", static_cast<std::int64_t>(step + 1));
            // dpiSet holds a table index. It is turned into a DPI code and then into the DPI
            // value.
            json.member("dpi", static_cast<std::int64_t>(dpiValueOf(dpiCodeOfIndex(settings.dpiSet[step]))));
            json.member("enabled", settings.dpiSetEnabled[step] != 0);
            json.member("active", active == step).endObject();
        }
        json.endArray().member("activeDpiStep", static_cast<std::int64_t>(active + 1));
        json.member("pointerSpeed", speed).member("wheelLines", lines);
        json.member("fireTimeMs", static_cast<std::int64_t>(settings.fireTime));
        json.member("lighting", LightingShortName(settings.ledStatus)).endObject();
        std::fputs(json.finish().c_str(), stdout);
        return;
    }
    // The text form starts like the config file, with the current profile line and the profile's
    // section header, so the key lines that follow read as that section.
    std::printf("CurConfig=%d\n[%s]\n", current, ProfileSectionName(profile).c_str());
    // The name line appears only when the profile has a name.
    if (!name.empty())
        std::printf("%s=%s\n", std::string(kProfileNameKey).c_str(), TerminalText(name).c_str());
    for (const auto& kv : SettingsKeyValues(settings))
        std::printf("%s=%s\n", kv.key.c_str(), kv.value.c_str());
    std::printf("\n");
    for (std::size_t b = 0; b < ButtonCount; ++b) {
        const ButtonFunctionCode code = settings.buttonFunction[b];
        // Each line gives the button's label, the full function name, its short name and the
        // numeric code.
        std::printf("%s: %s = %s (%d)\n", ButtonLabel(b).c_str(), FunctionName(code, macros).c_str(),
                    FunctionShortName(code).c_str(), code);
    }
    std::printf("DPI steps:");
    for (std::size_t step = 0; step < DpiStepCount; ++step) {
        std::printf(" %zu) %u%s%s", step + 1, dpiValueOf(dpiCodeOfIndex(settings.dpiSet[step])),
                    settings.dpiSetEnabled[step] ? "" : " (off)", active == step ? " (active)" : "");
    }
    std::printf("\npointer speed %lld of 10, wheel %lld lines, fire time %d ms, lighting %s = %s\n",
                static_cast<long long>(speed), static_cast<long long>(lines), settings.fireTime,
                LightingEnglishName(settings.ledStatus).c_str(),
                LightingShortName(settings.ledStatus).c_str());
}

// The settings the running program answered with, as a record.
MouseSettings SettingsFromService(const SettingPairs& pairs) {
    // Keys the program did not send keep the values of a default-constructed record.
    MouseSettings settings;
    for (const auto& [key, value] : pairs) {
        const SettingsKey* k = FindSettingsKey(key);
        const auto number = ParseWholeNumber(value);
        // A key or value that does not parse is the running program's answer, so it fails as
        // kExitFailed rather than as a usage error.
        if (k == nullptr || !number) Fail(kExitFailed, "the running tq580 sent " + key + "=" + value);
        k->load(settings, k->index, static_cast<std::int32_t>(*number));
    }
    return settings;
}

// Exit 3 before anything changes when the running program has no mouse to apply to.
void RequireServiceMouse(platform::BusClient& service) {
    // This is asked before any change, so a missing mouse leaves every setting as it was.
    BusProperties p;
    if (auto error = service.properties(p)) FailFromService(error);
    if (!p.connected) Fail(kExitNoMouse, "the running tq580 has no mouse connected");
}

} // namespace

int CmdShow(Session& s, const std::vector<std::string>& args) {
    if (args.size() > 1) Fail(kExitUsage, "show takes at most one profile number");
    std::optional<std::int32_t> asked;
    if (!args.empty()) asked = ProfileArgument(args[0]);
    // Macros are loaded so that FunctionName can name a user macro bound to a button.
    s.start({.macros = true});
    auto& controller = s.controller();
    // This is the file's current profile. A running program's own profile replaces it below.
    std::int32_t current = controller.currentProfile();
    // The running program's profile as it holds it, unsaved edits of its window included.
    if (auto service = RunningService(s)) {
        BusProperties p;
        if (auto error = service->properties(p)) FailFromService(error);
        current = p.profile;
        // The program's live settings are printed only for its own profile. Asking for another
        // profile falls through to the file's copy, while `current` still shows the program's
        // profile.
        if (!asked || *asked == p.profile) {
            SettingPairs pairs;
            if (auto error = service->getSettings(pairs)) FailFromService(error);
            PrintProfile(s, current, current, SettingsFromService(pairs), "program", NameOf(p, current));
            return kExitOk;
        }
    }
    // Without an argument, the profile shown is the current one.
    const std::int32_t profile = asked.value_or(current);
    const MouseSettings settings = controller.profiles().readProfile(profile);
    PrintProfile(s, current, profile, settings, "file", controller.profiles().profileName(profile));
    return kExitOk;
}

// Says every field a `set` changed besides those it named with the value
// it gave (the left click moving on to another button).
void SayOtherChanges(const MouseSettings& before, const MouseSettings& after,
                     const std::vector<SettingEdit>& asked) {
    for (const ChangedField& change : ChangedFields(before, after)) {
        // A change counts as named only when both its key and its resulting value match an edit.
        // Asking for K1=3 and getting something else is therefore reported.
        const bool named = std::any_of(asked.begin(), asked.end(), [&](const SettingEdit& edit) {
            return edit.key == change.key && edit.value == change.after;
        });
        if (named) continue;
        // A K key whose new value is the left-click code means the left click was moved onto that
        // button.
        const bool leftClick = change.key.starts_with("K") && change.after == kLeftClickCode;
        std::printf("also changed: %s%s\n", DescribeChange(change).c_str(),
                    leftClick ? " (the left click must stay on a button)" : "");
    }
}

int CmdSet(Session& s, const std::vector<std::string>& args) {
    bool applyToo = false;
    std::vector<SettingEdit> pairs;
    for (const auto& arg : args) {
        // --apply may stand anywhere among the pairs.
        if (arg == "--apply") {
            applyToo = true;
            continue;
        }
        auto eq = arg.find('=');
        // A leading '=' means an empty key, which is refused like a pair with no '='.
        if (eq == std::string::npos || eq == 0) Fail(kExitUsage, "expected KEY=VALUE, not " + arg);
        // The typed key is turned into the file's key before it is looked up.
        const std::string key = FileKeyOf(std::string_view(arg).substr(0, eq));
        const SettingsKey* known = FindSettingsKey(key);
        if (known == nullptr)
            Fail(kExitUsage, SettingRefusalMessage(key, 0, EditRefusal::UnknownKey) + kSetHelp);
        const std::string text = arg.substr(eq + 1);
        // A number is tried first and then a named value for that key. A lighting name is one
        // case, given the message below.
        auto value = ParseWholeNumber(text);
        if (!value) value = NamedValueOf(key, text);
        if (!value && IsWholeNumberText(text)) {
            // Digits that overflow are a number all the same, just far too large.
            Fail(kExitUsage, key + ": " + text + " is out of range (" + std::to_string(known->min) + "-" +
                                 std::to_string(known->max) + ")");
        }
        if (!value) {
            // A two-character key starting with K is a button, so it gets the hint about function
            // names.
            if (key.size() == 2 && key[0] == 'K')
                Fail(kExitUsage,
                     key + ": " + text + " is no function code or name (see `tq580ctl functions`)");
            if (key == "LED_STATUS")
                Fail(kExitUsage, key + ": " + text + " is no lighting mode (0-3, slow-blink, fast-blink, " +
                                     "steady or off)");
            Fail(kExitUsage, key + ": " + text + " is not a whole number");
        }
        pairs.push_back({key, *value});
    }
    // "--apply" alone has nothing to set.
    if (pairs.empty()) Fail(kExitUsage, "set needs at least one KEY=VALUE");

    // The running program checks, keeps and saves them itself; its window shows them at once.
    if (auto service = RunningService(s)) {
        // The mouse is checked before any setting is sent.
        if (applyToo) RequireServiceMouse(*service); // a missing mouse changes nothing
        // Both snapshots come from the program, so SayOtherChanges also sees the adjustments it
        // made.
        SettingPairs before;
        if (auto error = service->getSettings(before)) FailFromService(error);
        SettingPairs texts;
        // Values go to the program as decimal text.
        for (const auto& [key, value] : pairs)
            texts.emplace_back(key, std::to_string(value));
        if (auto error = service->setSettings(texts)) {
            // Unknown keys get the same help that a local refusal appends.
            if (error.name == bus_errors::UnknownKey) error.message += kSetHelp;
            FailFromService(error);
        }
        // Applying happens only after every setting was accepted.
        if (applyToo)
            if (auto error = service->apply()) FailFromService(error);
        SettingPairs after;
        if (auto error = service->getSettings(after)) FailFromService(error);
        SayOtherChanges(SettingsFromService(before), SettingsFromService(after), pairs);
        return kExitOk;
    }

    s.start({.macros = true}); // a button may be given a user macro that exists
    // The settings are copied before the edit, since setSettings changes the controller's
    // settings.
    const MouseSettings before = s.controller().settings();
    // With --apply the edits are applied; without it they are saved.
    s.check(s.controller().profiles().setSettings(pairs, applyToo ? AfterEdits::Apply : AfterEdits::Save));
    SayOtherChanges(before, s.controller().settings(), pairs);
    return kExitOk;
}

int CmdApply(Session& s, const std::vector<std::string>& args) {
    if (!args.empty()) Fail(kExitUsage, "apply takes no arguments");
    // The program applies its own current profile, edits of its window included.
    if (auto service = RunningService(s)) {
        if (auto error = service->apply()) FailFromService(error);
        return kExitOk;
    }
    s.start();
    s.check(s.controller().profiles().applyCurrentProfile());
    return kExitOk;
}

// `profile name N [TEXT]`: prints profile N's name, or names it.
int ProfileName(Session& s, const std::vector<std::string>& args) {
    // args[0] is "name", so two arguments read the name and three set it.
    if (args.size() < 2 || args.size() > 3) Fail(kExitUsage, "profile name takes a number 1-5 and a name");
    const std::int32_t profile = ProfileArgument(args[1]);
    if (args.size() == 2) {
        std::string name;
        LanguageFlag language = 0;
        if (auto service = RunningService(s)) {
            BusProperties p;
            if (auto error = service->properties(p)) FailFromService(error);
            name = NameOf(p, profile);
            // The language flag is 1 only when the program reports language 1's code; any other
            // code gives 0.
            language = p.language == LanguageCode(1) ? 1 : 0; // the running program's
        } else {
            s.start();
            name = s.controller().profiles().profileName(profile);
            language = s.controller().language();
        }
        // The JSON form adds the title that the window would show for this name in that language.
        if (s.options().json) {
            JsonWriter json;
            json.beginObject().member("profile", profile).member("name", name);
            json.member("title", ProfileTitle(language, profile, name)).endObject();
            std::fputs(json.finish().c_str(), stdout);
            return kExitOk;
        }
        std::printf("%s\n", TerminalText(name).c_str());
        return kExitOk;
    }
    // The running program keeps the names it shows: it writes the new one itself.
    if (auto service = RunningService(s)) {
        // The new name is sent to the program instead of being written to the file.
        if (auto error = service->setProfileName(profile, args[2])) FailFromService(error);
        return kExitOk;
    }
    s.start();
    const Outcome named = s.controller().profiles().setProfileName(profile, args[2]);
    // A refused name is a usage error with exit 2. Other failures go through check.
    if (named.kind == Outcome::Kind::BadName) Fail(kExitUsage, named.message);
    s.check(named);
    return kExitOk;
}

int CmdProfile(Session& s, const std::vector<std::string>& args) {
    // The name subcommand is dispatched before the count check, since it takes two or three
    // arguments.
    if (!args.empty() && args[0] == "name") return ProfileName(s, args);
    if (args.size() != 1) Fail(kExitUsage, "profile takes one number 1-5");
    const std::int32_t profile = ProfileArgument(args[0]);
    if (auto service = RunningService(s)) {
        // The mouse is checked before switching, so a failure leaves the program's profile as it
        // was.
        RequireServiceMouse(*service);
        // The program is told to select the profile and then to apply it.
        if (auto error = service->selectProfile(profile)) FailFromService(error);
        if (auto error = service->apply()) FailFromService(error);
        return kExitOk;
    }
    s.start();
    s.check(s.controller().profiles().applyProfile(profile));
    return kExitOk;
}

// The running program holds the profiles and macros in memory and saves them
// whole: a change made behind it on the files would be saved over.
void RefuseWhileProgramRuns(const Session& s, const std::string& change) {
    // The message names both ways the program may be running.
    if (RunningService(s))
        Fail(kExitFailed, change + " is refused while tq580 runs (the window or `tq580ctl run`): it keeps " +
                              "these settings in memory and would save over the change. Use its window, or " +
                              "stop it first.");
}

int CmdExport(Session& s, const std::vector<std::string>& args) {
    // Unlike import and reset, export is not refused while the program runs.
    if (args.size() != 1) Fail(kExitUsage, "export takes one FILE");
    s.start();
    // The FILE is given to the prompts before the export runs.
    s.prompts().nameFile(args[0]);
    if (auto exported = s.controller().profiles().exportSettings(); !exported.done())
        Fail(kExitFailed, exported.message);
    return kExitOk;
}

int CmdImport(Session& s, const std::vector<std::string>& args) {
    if (args.size() != 1) Fail(kExitUsage, "import takes one FILE");
    RefuseWhileProgramRuns(s, "import");
    s.start();
    s.prompts().nameFile(args[0]);
    const auto imported = s.controller().profiles().importSettings(AfterImport::Save);
    switch (imported.kind) {
    case Outcome::Kind::Done:
        break;
    case Outcome::Kind::NoContent:
        // An empty file and any other failure get different messages. The other failures use the
        // controller's message, or a fallback naming the file when that message is empty.
        Fail(kExitFailed, args[0] + " holds no exported settings ([Config7])");
    default:
        Fail(kExitFailed, imported.message.empty() ? "cannot read " + args[0] : imported.message);
    }
    return kExitOk;
}

int CmdReset(Session& s, const std::vector<std::string>& args) {
    if (!args.empty()) Fail(kExitUsage, "reset takes no arguments");
    RefuseWhileProgramRuns(s, "reset");
    s.start({.macros = true});
    s.check(s.controller().profiles().factoryReset());
    return kExitOk;
}

int CmdMacros(Session& s, const std::vector<std::string>& args) {
    if (args.empty()) Fail(kExitUsage, "macros needs list, show N, export FILE or import FILE");
    const std::string& sub = args[0];
    // Each subcommand needs its exact argument count. A wrong count matches none of them and ends
    // at the usage message at the end.
    const bool list = sub == "list" && args.size() == 1;
    const bool show = sub == "show" && args.size() == 2;
    const bool exporting = sub == "export" && args.size() == 2;
    const bool importing = sub == "import" && args.size() == 2;
    if (importing) RefuseWhileProgramRuns(s, "macros import");
    // An export writes the user macro file as it is: a missing one is no set of macros.
    s.start({.macros = list || show || exporting || importing, .macroFileRequired = exporting});
    auto& controller = s.controller();
    const MacroStore& macros = controller.macros().store();
    if (list) {
        if (s.options().json) {
            JsonWriter json;
            json.beginObject().member("language", LanguageCode(controller.language()));
            json.member("file", s.userMacroFile().string()).key("macros").beginArray();
            // Macro i is numbered i + 1, and the button code it is bound by is kFirstUserMacroCode
            // + i.
            for (int i = 0; i < macros.userMacroCount; ++i) {
                const auto& m = macros.userMacros[i];
                json.beginObject().member("number", i + 1).member("name", m.name);
                json.member("events", static_cast<std::int64_t>(m.eventCount))
                    .member("looping", m.looping != 0);
                // A macro that does not loop counts as one repeat.
                json.member("repeats", static_cast<std::int64_t>(m.looping != 0 ? m.loopCount : 1));
                json.member("buttonCode", kFirstUserMacroCode + i).endObject();
            }
            json.endArray().endObject();
            std::fputs(json.finish().c_str(), stdout);
            return kExitOk;
        }
        for (int i = 0; i < macros.userMacroCount; ++i) {
            const auto& m = macros.userMacros[i];
            std::printf("%2d  %-20s %3u events  %s  (button code %d)\n", i + 1, m.name.c_str(), m.eventCount,
                        m.looping ? ("repeats " + std::to_string(m.loopCount)).c_str() : "once",
                        kFirstUserMacroCode + i);
        }
        return kExitOk;
    }
    if (show) {
        auto n = ParseWholeNumber(args[1]);
        // With no macros recorded, every number is refused, and the message gives the count.
        if (!n || *n < 1 || *n > macros.userMacroCount)
            Fail(kExitUsage,
                 "no user macro " + args[1] + " (there are " + std::to_string(macros.userMacroCount) + ")");
        const auto& m = macros.userMacros[*n - 1];
        MacroEditor editor; // the editor's lines of a macro, not the controller's editor state
        // This fills editor.eventLines for macro index n - 1, the same lines printed in both
        // forms.
        RebuildEventList(editor, macros, static_cast<int>(*n - 1));
        if (s.options().json) {
            JsonWriter json;
            json.beginObject().member("number", *n).member("name", m.name).member("looping", m.looping != 0);
            json.member("repeats", static_cast<std::int64_t>(m.looping != 0 ? m.loopCount : 1));
            json.key("events").beginArray();
            for (std::size_t e = 0; e < m.eventCount; ++e) {
                const MacroEvent& event = m.events[e];
                json.beginObject().member("code", static_cast<std::int64_t>(event.code));
                json.member("key", KeyName(event.code));
                // Event kind 1 is a press and 2 a release. Any other kind is reported as unknown.
                json.member("action", event.kind == 1 ? "press" : event.kind == 2 ? "release" : "unknown");
                json.member("delayMs", static_cast<std::int64_t>(event.delayMs)).endObject();
            }
            json.endArray().key("lines").beginArray();
            for (const auto& line : editor.eventLines)
                json.value(line);
            json.endArray().endObject();
            std::fputs(json.finish().c_str(), stdout);
            return kExitOk;
        }
        std::printf("%s\n", m.name.c_str());
        std::printf("%s\n", m.looping ? ("repeats " + std::to_string(m.loopCount)).c_str() : "plays once");
        for (const auto& line : editor.eventLines)
            std::printf("%s\n", line.c_str());
        return kExitOk;
    }
    if (exporting) {
        s.prompts().nameFile(args[1]);
        if (auto exported = controller.macros().exportMacros(); !exported.done())
            Fail(kExitFailed, exported.message);
        return kExitOk;
    }
    if (importing) {
        s.prompts().nameFile(args[1]);
        // The imported macros are saved right away.
        const auto imported = controller.macros().importMacros(AfterImport::Save);
        switch (imported.kind) {
        case Outcome::Kind::Done:
            break;
        case Outcome::Kind::NoContent:
            // A file with no macros is told apart from one that cannot be read.
            Fail(kExitFailed, args[1] + " holds no macros");
        default:
            Fail(kExitFailed, imported.message.empty() ? "cannot read " + args[1] : imported.message);
        }
        return kExitOk;
    }
    // An unknown subcommand, or a known one with the wrong count, ends here.
    Fail(kExitUsage, "macros needs list, show N, export FILE or import FILE");
}

} // namespace tq580::ctl
