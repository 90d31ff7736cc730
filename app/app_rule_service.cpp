/*
 * Carries out the application-rule edits on the settings file named by the shared controller
 * state, each only after the start's push has ended. Every edit first calls awaitStartPush, then
 * checks its input, then makes one call into the settings layer and turns that call's file status
 * into an Outcome through Written; load only reads.
 */
#include "app/app_rule_service.h"

#include "app/controller_state.h"

#include <string>

namespace tq580 {
namespace {

Outcome Written(const FileStatus& written) {
    // A failed write becomes CannotWrite with the file layer's message; a successful one returns a
    // default-built Outcome.
    if (!written) return OutcomeOf(Outcome::Kind::CannotWrite, written.message);
    return {};
}

Outcome BadProfile(std::int32_t profile) {
    return OutcomeOf(Outcome::Kind::NoProfile, "profile must be 1-5, not " + std::to_string(profile));
}

} // namespace

AppRuleService::AppRuleService(ControllerState& state) : state_(state) {}

AppRulesLoad AppRuleService::load() const {
    return LoadAppRules(state_.settingsFile());
}

Outcome AppRuleService::set(std::string_view app, std::int32_t profile) {
    state_.awaitStartPush(); // a rule follows the start's config.ini write
    if (auto problem = AppNameProblem(app); !problem.empty())
        return OutcomeOf(Outcome::Kind::BadName, problem);
    if (!IsProfileNumber(profile)) return BadProfile(profile);
    return Written(SetAppRule(state_.settingsFile(), app, profile));
}

Outcome AppRuleService::remove(std::string_view app) {
    state_.awaitStartPush();
    if (auto problem = AppNameProblem(app, AppNameUse::Existing); !problem.empty())
        return OutcomeOf(Outcome::Kind::BadName, problem);
    const AppRulesLoad rules = load();
    // A file grown too large to be read is exactly what a removal may repair.
    if (!rules.status && rules.status.error != FileError::TooLarge)
        return OutcomeOf(Outcome::Kind::CannotRead, rules.status.message);
    // Only a readable file can be searched; on a TooLarge file the rule stays null and the name
    // goes on as given, leaving the match to RemoveAppRule.
    const AppRule* rule = rules.status ? rules.rules.find(app) : nullptr;
    if (rules.status && rule == nullptr)
        return OutcomeOf(Outcome::Kind::NoSuchRule, "no rule for " + std::string(app));
    // When a rule was found, its stored spelling is what gets removed, so a name given in another
    // case still removes the entry.
    return Written(RemoveAppRule(state_.settingsFile(), rule ? std::string_view(rule->app) : app));
}

Outcome AppRuleService::clear() {
    state_.awaitStartPush();
    return Written(ClearAppRules(state_.settingsFile()));
}

Outcome AppRuleService::setDefault(std::optional<std::int32_t> profile) {
    state_.awaitStartPush();
    if (profile && !IsProfileNumber(*profile)) return BadProfile(*profile);
    return Written(SetDefaultAppProfile(state_.settingsFile(), profile));
}

} // namespace tq580
