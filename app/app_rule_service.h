#pragma once
// The rules that pick the profile by the application in front ([AppProfiles]
// of config.ini), for tq580ctl apps, the bus and the window's dialog. Each
// change is one write under the file's lock; the profile follower reads the
// rules again at the next focus change.
#include "app/outcome.h"
#include "settings/app_rules.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tq580 {

struct ControllerState;

class AppRuleService {
  public:
    explicit AppRuleService(ControllerState& state);

    AppRulesLoad load() const;
    // The rule of `app`; one of the same application in another case is
    // replaced in place, keeping its spelling. Done, BadName, NoProfile
    // (not 1-5) or CannotWrite.
    Outcome set(std::string_view app, std::int32_t profile);
    // The rule of `app` in any case, removed as it is written. Done, BadName,
    // NoSuchRule, CannotRead or CannotWrite. Both this and clear work on a
    // config.ini too large to be read otherwise, to take out what made it grow.
    Outcome remove(std::string_view app);
    // Every rule and the default. Done or CannotWrite.
    Outcome clear();
    // 1-5, or nothing: applications without a rule keep the profile in use.
    Outcome setDefault(std::optional<std::int32_t> profile);

  private:
    ControllerState& state_;
};

} // namespace tq580
