#pragma once
// Profiles that follow the application in front: the rules of the settings
// file's [AppProfiles] section, which nothing else reads, and the decision
// when a focus change switches the profile.
//
//   [AppProfiles]
//   XClock=2        ; application = profile 1-5
//   *=3             ; every application without a rule (optional)
//
// An application is named by its X11 WM_CLASS class or instance, or by its
// Wayland app id; names match without regard to ASCII case. The same file
// holds the on/off switch of the desktop notifications:
//
//   [Notifications]
//   Show=1          ; 0 turns them off; missing counts as on
#include "ini/file_store.h"
#include "ini/profile_strings.h"
#include "ports/focus_watcher.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq580 {

inline constexpr std::string_view kAppRulesSection = "AppProfiles";
inline constexpr std::string_view kDefaultRuleKey = "*";
inline constexpr std::string_view kNotificationsSection = "Notifications";
inline constexpr std::string_view kNotificationsKey = "Show";

struct AppRule {
    std::string app; // as written
    std::int32_t profile = 0;
};

bool SameAppName(std::string_view a, std::string_view b);

struct AppRules {
    std::vector<AppRule> rules; // in file order, one per application
    std::optional<std::int32_t> defaultProfile;

    bool empty() const { return rules.empty() && !defaultProfile; }
    const AppRule* find(std::string_view app) const;
    // The rule of the first of `app`'s names that has one, else the default.
    std::optional<std::int32_t> profileFor(const FocusedApp& app) const;
};

// What loading found: the usable rules, and one line for each entry that was
// left out ("[AppProfiles] Foo=9: the profile must be 1-5").
struct AppRulesLoad {
    AppRules rules;
    std::vector<std::string> problems;
    FileStatus status; // the file could not be read (rules empty)
};

AppRulesLoad ParseAppRules(const std::vector<ini::KeyValue>& entries);
AppRulesLoad LoadAppRules(const std::filesystem::path& file);

// Why `app` cannot name a rule ("" when it can): empty, the default's key,
// or characters that would break the file's lines.
std::string AppNameProblem(std::string_view app);

// Each writes one change of [AppProfiles] under the file's lock; a rule of
// the same application in another case is replaced in place, keeping its
// spelling. Profiles outside 1-5
// and unusable names are refused (BadEntry) with the reason.
FileStatus SetAppRule(const std::filesystem::path& file, std::string_view app, std::int32_t profile);
// Missing is not an error: nothing is written.
FileStatus RemoveAppRule(const std::filesystem::path& file, std::string_view app);
// Nothing: applications without a rule keep the profile in use.
FileStatus SetDefaultAppProfile(const std::filesystem::path& file, std::optional<std::int32_t> profile);

bool ReadNotificationsOn(const std::filesystem::path& file);
FileStatus SaveNotificationsOn(const std::filesystem::path& file, bool on);

// When a focus change switches the profile: to an application whose rule (or
// the default) names another profile than the current one; never twice in a
// row for the same application, even when the user chose another profile in
// between; and not while a macro plays: the switch waits until it ended,
// unless the focus moved on meanwhile.
class ProfileSwitchPolicy {
  public:
    struct Switch {
        std::int32_t profile = 0;
        std::string app; // the name shown to the user
    };

    // A focus change to `app`. `busy`: a macro is playing.
    std::optional<Switch> focusChanged(const AppRules& rules, const FocusedApp& app, std::int32_t current,
                                       bool busy);
    // Asked again while a switch waits: it is due once nothing plays.
    std::optional<Switch> retry(std::int32_t current, bool busy);
    bool waiting() const { return waiting_.has_value(); }
    // Forgets the application last decided for (new rules were written).
    void reset();

  private:
    std::string lastApp_; // folded names of the application last decided for
    std::optional<Switch> waiting_;
};

} // namespace tq580
