// `tq580ctl apps`: the rules that switch the profile by the application in
// front, kept in config.ini's [AppProfiles]. While the window or the service
// runs with the same config.ini they go through its bus interface, so its
// own saves and the rules' writes take turns; it reads them again at the
// next focus change.
#include "app/controller_bus_port.h"
#include "app/shown_text.h"
#include "settings/app_rules.h"
#include "settings/settings_file.h"
#include "tools/ctl/ctl.h"
#include "tools/ctl/json_writer.h"

#include <cstdio>
#include <limits>

namespace tq580::ctl {
namespace {

// A whole number; the range is checked where the rule is written (here or
// by the running program), with the same words.
std::int32_t ProfileNumber(const std::string& text) {
    auto n = ParseWholeNumber(text);
    if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max())
        Fail(kExitUsage, "profile must be 1-5, not " + text);
    return static_cast<std::int32_t>(*n);
}

// Exit 1 for the file, 2 for what was refused.
int Done(const Outcome& result) {
    if (result.kind == Outcome::Kind::CannotRead || result.kind == Outcome::Kind::CannotWrite)
        Fail(kExitFailed, result.message);
    if (!result.done()) Fail(kExitUsage, result.message);
    return kExitOk;
}

int Done(const BusError& error) {
    if (error) FailFromService(error);
    return kExitOk;
}

// Names come from windows and hand edits: escaped, so none writes to the terminal
// (the JSON writer escapes control characters itself).
void Print(const BusAppRules& rules, bool json) {
    if (json) {
        JsonWriter out;
        out.beginObject().key("rules").beginArray();
        for (const auto& [app, profile] : rules.rules)
            out.beginObject().member("app", app).member("profile", profile).endObject();
        out.endArray().key("defaultProfile");
        rules.defaultProfile != 0 ? out.value(rules.defaultProfile) : out.null();
        out.key("leftOut").beginArray();
        for (const auto& line : rules.leftOut)
            out.value(line);
        out.endArray().endObject();
        std::fputs(out.finish().c_str(), stdout);
        return;
    }
    for (const auto& line : rules.leftOut)
        std::fprintf(stderr, "tq580ctl: left out: %s\n", TerminalText(line).c_str());
    for (const auto& [app, profile] : rules.rules)
        std::printf("%s=%d\n", TerminalText(app).c_str(), profile);
    if (rules.defaultProfile != 0)
        std::printf("default=%d\n", rules.defaultProfile);
    else
        std::printf("default=none\n");
}

// The same operations on the file, when nothing runs.
int OnFile(Controller& controller, bool json, const std::string& verb, const std::vector<std::string>& args,
           std::int32_t profile) {
    if (verb == "list") {
        const auto load = controller.appRules().load();
        if (!load.status) Fail(kExitFailed, load.status.message);
        BusAppRules rules;
        for (const auto& rule : load.rules.rules)
            rules.rules.emplace_back(rule.app, rule.profile);
        rules.defaultProfile = load.rules.defaultProfile.value_or(0);
        rules.leftOut = load.problems;
        Print(rules, json);
        return kExitOk;
    }
    if (verb == "set") return Done(controller.appRules().set(args[1], profile));
    if (verb == "remove") return Done(controller.appRules().remove(args[1]));
    if (verb == "clear") return Done(controller.appRules().clear());
    return Done(controller.appRules().setDefault(profile == 0 ? std::nullopt : std::optional(profile)));
}

} // namespace

int CmdApps(Session& s, const std::vector<std::string>& args) {
    const std::string verb = args.empty() ? "list" : args[0];
    std::int32_t profile = 0; // of set, or of default (0: none)
    if (verb == "list" && args.size() <= 1) {
    } else if (verb == "set" && args.size() == 3) {
        profile = ProfileNumber(args[2]);
    } else if (verb == "remove" && args.size() == 2) {
    } else if (verb == "clear" && args.size() == 1) {
    } else if (verb == "default" && args.size() == 2) {
        // 0 is the bus's word for none; typed, it is a profile out of range.
        if (args[1] != "none" && (profile = ProfileNumber(args[1])) == 0)
            Fail(kExitUsage, "profile must be 1-5 or none, not 0");
    } else {
        Fail(kExitUsage, "apps takes list, set CLASS PROFILE, remove CLASS, clear or default PROFILE|none");
    }

    auto service = RunningService(s);
    if (!service) return OnFile(s.controller(), s.options().json, verb, args, profile);
    if (verb == "list") {
        BusAppRules rules;
        if (auto error = service->listAppRules(rules)) FailFromService(error);
        Print(rules, s.options().json);
        return kExitOk;
    }
    if (verb == "set") return Done(service->setAppRule(args[1], profile));
    if (verb == "remove") return Done(service->removeAppRule(args[1]));
    if (verb == "clear") {
        // Rule by rule through the running program, which owns the file's saves.
        BusAppRules rules;
        if (auto error = service->listAppRules(rules)) FailFromService(error);
        for (const auto& rule : rules.rules)
            if (auto error = service->removeAppRule(rule.first)) FailFromService(error);
        return Done(service->setDefaultAppProfile(0));
    }
    return Done(service->setDefaultAppProfile(profile));
}

} // namespace tq580::ctl
