/*
 * Turns the [AppProfiles] key lines into rules indexed by ASCII-folded name, writes single changes
 * to the section through the ini helpers, and decides when a focus change switches the profile.
 * ParseAppRules alone fills the index of AppRules. SetAppRule parses the file again inside its
 * update callback to count the rules before adding one. ProfileSwitchPolicy keeps the folded names
 * of the last application it decided for and at most one waiting switch, which focusChanged sets
 * or clears and retry hands out.
 */
#include "settings/app_rules.h"

#include "settings/settings_file.h"

#include <algorithm>
#include <unordered_map>

namespace tq580 {
namespace {

// Only ASCII capitals fold; other bytes, UTF-8 included, pass unchanged and so match only as
// written.
char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Folded(std::string_view text) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(), Fold);
    return folded;
}

// The whole value as a profile number; "2x", "" and "02" alike are refused,
// so a typo never silently names another profile.
std::optional<std::int32_t> ProfileNumber(std::string_view text) {
    // A single digit from FirstProfile to LastProfile, whose value is the digit minus '0', so "3"
    // gives 3.
    if (text.size() != 1 || text[0] < '0' + FirstProfile || text[0] > '0' + LastProfile) return std::nullopt;
    return text[0] - '0';
}

// Each folded name ends with a newline, so an application with class "XTerm" and instance "xterm"
// keys as "xterm\nxterm\n".
std::string AppKey(const FocusedApp& app) {
    std::string key;
    for (const auto& name : app.names)
        key += Folded(name) + '\n';
    return key;
}

FileStatus Refused(const std::filesystem::path& file, const std::string& why) {
    return FileStatus::Failure(FileError::BadEntry, "cannot write " + file.string() + ": " + why);
}

} // namespace

// Equal lengths first, then a byte-by-byte folded compare, so "XClock" matches "xclock" but not
// "xclock ".
bool SameAppName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Fold(x) == Fold(y); });
}

// The index holds folded keys, so the probe is folded too. The pointer returned points into rules.
const AppRule* AppRules::find(std::string_view app) const {
    const auto it = index_.find(Folded(app));
    return it == index_.end() ? nullptr : &rules[it->second];
}

// Names are tried in the application's order, so an X11 class rule wins over an instance rule.
// With no match the default is returned, and it may itself be empty.
std::optional<std::int32_t> AppRules::profileFor(const FocusedApp& app) const {
    for (const auto& name : app.names)
        if (const AppRule* rule = find(name)) return rule->profile;
    return defaultProfile;
}

AppRulesLoad ParseAppRules(const std::vector<ini::KeyValue>& lines) {
    AppRulesLoad load;
    bool defaultSeen = false;
    std::unordered_map<std::string, std::string> seen; // folded name -> as its first line spells it
    for (const auto& [key, value] : lines) {
        // Prefix of every problem this line yields, such as "[AppProfiles] XClock=x: ".
        const std::string entry = "[AppProfiles] " + key + "=" + value + ": ";
        const auto profile = ProfileNumber(value);
        if (key == kDefaultRuleKey) {
            // The first line of a key is the one that counts, as for every key of the file.
            if (defaultSeen)
                load.problems.push_back(entry + "the default profile is set by an earlier line");
            else if (profile)
                load.rules.defaultProfile = profile;
            else if (!SameAppName(value, "none"))
                load.problems.push_back(entry + "the default profile must be 1-5 or none");
            // Set even when the value was refused, so any later "*" line counts as a duplicate.
            defaultSeen = true;
        } else if (const auto problem = AppNameProblem(key, AppNameUse::Existing); !problem.empty()) {
            // Checked as Existing, so an overlong name read from the file still loads; only new
            // names are held to kMaxAppNameBytes.
            load.problems.push_back(entry + problem);
        } else if (const auto [first, isNew] = seen.emplace(Folded(key), key); !isNew) {
            // Still the line that counts when it was left out: a later one is a duplicate all the same.
            load.problems.push_back(entry + "an earlier line names " + first->second);
        } else if (!profile) {
            // Values such as "9" or "02" for a name seen for the first time.
            load.problems.push_back(entry + "the profile must be 1-5");
        } else {
            // The size before push_back is the index the new rule gets in rules.
            load.rules.index_.emplace(Folded(key), load.rules.rules.size());
            load.rules.rules.push_back({key, *profile});
        }
    }
    return load;
}

AppRulesLoad LoadAppRules(const ini::IniDocument& file) {
    // Only a read failure other than Missing stops the load here; a missing file still goes on to
    // ParseAppRules.
    if (!file.exists() && file.status().error != FileError::Missing &&
        file.status().error != FileError::None) {
        AppRulesLoad failed;
        failed.status = file.status();
        return failed;
    }
    return ParseAppRules(file.keyLines(kAppRulesSection));
}

AppRulesLoad LoadAppRules(const std::filesystem::path& file) {
    return LoadAppRules(ini::IniDocument::Load(file));
}

// The checks run in this order and the first that fails is reported, so a 300-byte name ending in
// a blank is reported for the blank.
std::string AppNameProblem(std::string_view app, AppNameUse use) {
    if (app.empty()) return "an application name cannot be empty";
    if (app == kDefaultRuleKey) return "\"*\" names the default profile, not an application";
    // Only the two ends are checked, so inner blanks as in "Google Chrome" are allowed.
    if (app.front() == ' ' || app.back() == ' ' || app.front() == '\t' || app.back() == '\t')
        return "an application name cannot begin or end with a blank";
    if (app.front() == '[' || app.front() == ';') return "an application name cannot begin with [ or ;";
    // find_first_of with a C string stops at that string's terminator, so NUL has to be searched
    // for on its own.
    if (app.find_first_of("=\r\n") != std::string_view::npos || app.find('\0') != std::string_view::npos)
        return "an application name cannot hold =, a line break or NUL";
    if (use == AppNameUse::New && app.size() > kMaxAppNameBytes)
        return "an application name is at most " + std::to_string(kMaxAppNameBytes) + " bytes long, not " +
               std::to_string(app.size());
    return {};
}

FileStatus SetAppRule(const std::filesystem::path& file, std::string_view app, std::int32_t profile) {
    // Checked as New before the file is touched, so an overlong name is refused without a write.
    if (const auto problem = AppNameProblem(app); !problem.empty()) return Refused(file, problem);
    if (profile < FirstProfile || profile > LastProfile) return Refused(file, "the profile must be 1-5");
    // Counted under the file's lock, against the rules as they are now.
    bool full = false;
    auto written = ini::UpdateProfileStrings(file, [&](const ini::IniDocument& current) {
        std::vector<ini::SectionEntries> edit;
        const auto rules = ParseAppRules(current.keyLines(kAppRulesSection)).rules;
        // A name that already has a rule in any case is replaced rather than added, so it passes
        // even at the limit. With 10000 rules, XClock=3 over an existing xclock rule goes through,
        // but a new name does not.
        full = rules.find(app) == nullptr && rules.rules.size() >= kMaxAppRules;
        // Keys match without regard to case: a rule written in another case is
        // replaced in place and keeps its spelling.
        if (!full)
            edit.push_back({std::string(kAppRulesSection), {{std::string(app), std::to_string(profile)}}});
        return edit;
    });
    // full is set inside the callback, and it is only reported when the update itself succeeded. A
    // failed update returns its own status.
    if (written && full)
        return Refused(file, "there are " + std::to_string(kMaxAppRules) +
                                 " application rules already, as many as it takes; remove one first");
    return written;
}

FileStatus RemoveAppRule(const std::filesystem::path& file, std::string_view app) {
    if (const auto problem = AppNameProblem(app, AppNameUse::Existing); !problem.empty())
        return Refused(file, problem);
    return ini::RemoveProfileKey(file, kAppRulesSection, app, ini::Oversized::Repair);
}

FileStatus ClearAppRules(const std::filesystem::path& file) {
    // The predicate accepts every key, so the "*" default line is removed too.
    return ini::RemoveProfileKeys(
        file, kAppRulesSection, [](std::string_view) { return true; }, ini::Oversized::Repair);
}

FileStatus SetDefaultAppProfile(const std::filesystem::path& file, std::optional<std::int32_t> profile) {
    // An empty profile removes the "*" line. ParseAppRules treats that the same as "*=none": no
    // default.
    if (!profile) return ini::RemoveProfileKey(file, kAppRulesSection, kDefaultRuleKey);
    if (*profile < FirstProfile || *profile > LastProfile) return Refused(file, "the profile must be 1-5");
    return ini::WriteProfileString(file, kAppRulesSection, kDefaultRuleKey, std::to_string(*profile));
}

bool ReadNotificationsOn(const std::filesystem::path& file) {
    const std::string value = ini::GetProfileString(file, kNotificationsSection, kNotificationsKey, 16);
    // A missing or empty value counts as on; otherwise notifications are on unless TextToInt gives
    // 0.
    return value.empty() || ini::TextToInt(value) != 0;
}

FileStatus SaveNotificationsOn(const std::filesystem::path& file, bool on) {
    return ini::WriteProfileString(file, kNotificationsSection, kNotificationsKey, on ? "1" : "0");
}

std::optional<ProfileSwitchPolicy::Switch> ProfileSwitchPolicy::focusChanged(const AppRules& rules,
                                                                             const FocusedApp& app,
                                                                             std::int32_t current,
                                                                             bool busy) {
    // An unknown focus leaves lastApp_ and any waiting switch untouched. Returning from the
    // desktop to the same application therefore does not switch again.
    if (!app.known()) return std::nullopt;
    std::string key = AppKey(app);
    if (key == lastApp_) return std::nullopt;
    lastApp_ = std::move(key);
    // The focus moved on: a switch still waiting for the old application is void.
    waiting_.reset();
    const auto profile = rules.profileFor(app);
    // lastApp_ is already updated, so coming back to this application later decides nothing.
    if (!profile || *profile == current) return std::nullopt;
    Switch decided{*profile, app.shownName()};
    // While busy, the decided switch replaces any older waiting one, for retry to hand out.
    if (busy) {
        waiting_ = std::move(decided);
        return std::nullopt;
    }
    return decided;
}

std::optional<ProfileSwitchPolicy::Switch> ProfileSwitchPolicy::retry(std::int32_t current, bool busy) {
    if (!waiting_ || busy) return std::nullopt;
    auto due = std::move(*waiting_);
    waiting_.reset();
    // The profile may have reached the target meanwhile; the waiting switch is dropped either way.
    if (due.profile == current) return std::nullopt;
    return due;
}

void ProfileSwitchPolicy::reset() {
    // Clearing lastApp_ lets the next focus change, even to the same application, be decided
    // afresh against the new rules.
    lastApp_.clear();
    waiting_.reset();
}

} // namespace tq580
