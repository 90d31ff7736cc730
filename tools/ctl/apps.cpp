// `tq580ctl apps`: the rules that switch the profile by the application in
// front, kept in config.ini's [AppProfiles]. A running service or window
// reads them again at the next focus change.
#include "settings/app_rules.h"
#include "settings/settings_file.h"
#include "tools/ctl/ctl.h"

#include <cstdio>

namespace tq580::ctl {
namespace {

std::int32_t RuleProfile(const std::string& text) {
    auto n = ParseWholeNumber(text);
    if (!n || *n < FirstProfile || *n > LastProfile) Fail(kExitUsage, "profile must be 1-5, not " + text);
    return static_cast<std::int32_t>(*n);
}

void CheckName(const std::string& app) {
    if (const auto problem = AppNameProblem(app); !problem.empty()) Fail(kExitUsage, problem);
}

int Written(const FileStatus& status) {
    if (!status) Fail(kExitFailed, status.message);
    return kExitOk;
}

} // namespace

int CmdApps(Session& s, const std::vector<std::string>& args) {
    const auto file = s.settingsFile();
    const std::string verb = args.empty() ? "list" : args[0];
    if (verb == "list" && args.size() <= 1) {
        const auto load = LoadAppRules(file);
        if (!load.status) Fail(kExitFailed, load.status.message);
        for (const auto& problem : load.problems)
            std::fprintf(stderr, "tq580ctl: left out: %s\n", problem.c_str());
        for (const auto& rule : load.rules.rules)
            std::printf("%s=%d\n", rule.app.c_str(), rule.profile);
        if (load.rules.defaultProfile)
            std::printf("default=%d\n", *load.rules.defaultProfile);
        else
            std::printf("default=none\n");
        return kExitOk;
    }
    if (verb == "set" && args.size() == 3) {
        CheckName(args[1]);
        return Written(SetAppRule(file, args[1], RuleProfile(args[2])));
    }
    if (verb == "remove" && args.size() == 2) {
        CheckName(args[1]);
        const auto load = LoadAppRules(file);
        if (!load.rules.find(args[1])) Fail(kExitUsage, "no rule for " + args[1]);
        // The rule may be written in another case than typed.
        return Written(RemoveAppRule(file, load.rules.find(args[1])->app));
    }
    if (verb == "default" && args.size() == 2) {
        if (args[1] == "none") return Written(SetDefaultAppProfile(file, std::nullopt));
        return Written(SetDefaultAppProfile(file, RuleProfile(args[1])));
    }
    Fail(kExitUsage, "apps takes list, set CLASS PROFILE, remove CLASS or default PROFILE|none");
}

} // namespace tq580::ctl
