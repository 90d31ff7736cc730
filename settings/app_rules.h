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

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The application in front, by every name it goes by: the X11 class first,
// then the instance, or the Wayland app id alone. No names: nothing (the
// desktop itself, or a window without a class).
struct FocusedApp {
    std::vector<std::string> names;
    bool known() const { return !names.empty(); }
    // The name shown to the user: the class, or the app id.
    const std::string& shownName() const { return names.front(); }
};

bool SameAppName(std::string_view a, std::string_view b);

// What a rule may hold: an application name of at most this many bytes (as
// long as an application id may be) and at most this many rules, so that the
// rules alone stay far below the longest settings file a read accepts.
inline constexpr std::size_t kMaxAppNameBytes = 255;
inline constexpr std::size_t kMaxAppRules = 10000;

struct AppRulesLoad;
AppRulesLoad ParseAppRules(const std::vector<ini::KeyValue>& lines);

struct AppRules {
    std::vector<AppRule> rules; // in file order, one per application
    std::optional<std::int32_t> defaultProfile;

    bool empty() const { return rules.empty() && !defaultProfile; }
    // A look-up of the folded name: the cost does not grow with the rules.
    const AppRule* find(std::string_view app) const;
    // The rule of the first of `app`'s names that has one, else the default.
    std::optional<std::int32_t> profileFor(const FocusedApp& app) const;

  private:
    friend AppRulesLoad ParseAppRules(const std::vector<ini::KeyValue>& lines);
    std::unordered_map<std::string, std::size_t> index_; // folded name -> rules
};

// What loading found: the usable rules, and one line for each entry that was
// left out ("[AppProfiles] Foo=9: the profile must be 1-5"), duplicates of an
// earlier rule included.
struct AppRulesLoad {
    AppRules rules;
    std::vector<std::string> problems;
    FileStatus status; // the file could not be read (rules empty)
};

// `lines`: every key line of the section in file order, duplicates included.
AppRulesLoad ParseAppRules(const std::vector<ini::KeyValue>& lines);
AppRulesLoad LoadAppRules(const std::filesystem::path& file);
AppRulesLoad LoadAppRules(const ini::IniDocument& file);

// Why `app` cannot name a rule ("" when it can): empty, the default's key,
// characters that would break the file's lines, or (for a new rule) longer
// than kMaxAppNameBytes; a rule already in the file may be named to remove it.
enum class AppNameUse { New, Existing };
std::string AppNameProblem(std::string_view app, AppNameUse use = AppNameUse::New);

// Each writes one change of [AppProfiles] under the file's lock; a rule of
// the same application in another case is replaced in place, keeping its
// spelling. Profiles outside 1-5, unusable names and a new rule beyond
// kMaxAppRules are refused (BadEntry) with the reason.
FileStatus SetAppRule(const std::filesystem::path& file, std::string_view app, std::int32_t profile);
// Every line of `app`, in any case. Missing is not an error: nothing is
// written. Like ClearAppRules it works on a file too large to be read
// otherwise, so that the rules that made it grow can be taken out again.
FileStatus RemoveAppRule(const std::filesystem::path& file, std::string_view app);
// Every rule and the default: [AppProfiles] keeps its header and comments.
FileStatus ClearAppRules(const std::filesystem::path& file);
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
