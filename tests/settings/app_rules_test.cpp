// The application rules: what a section of config.ini gives, how the
// commands change it, and when a focus change switches the profile.
#include "settings/app_rules.h"

#include "ini/profile_strings.h"
#include "settings/settings_file.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tq580 {
namespace {

using test::ReadAll;
using test::TempFolder;

// Wraps window names into the FocusedApp the rules match against; the tests give the class first
// and the instance second.
FocusedApp App(std::vector<std::string> names) {
    return FocusedApp{std::move(names)};
}

// Flattens rules into "app=profile" lines in stored order, then "*=" with the default or "none",
// so one comparison checks both; XClock at 2 with default 4 gives {"XClock=2", "*=4"}.
std::vector<std::string> RuleLines(const AppRules& rules) {
    std::vector<std::string> lines;
    for (const auto& r : rules.rules)
        lines.push_back(r.app + "=" + std::to_string(r.profile));
    lines.push_back("*=" + (rules.defaultProfile ? std::to_string(*rules.defaultProfile) : "none"));
    return lines;
}

TEST(AppRulesParse, KeepsGoodEntriesAndNamesEveryBadOne) {
    // Four lines are bad: firefox=0 and Steam=6 are outside 1-5, "3x" is not a number and Gimp has
    // no value. "*" sets the default wherever it appears and never becomes a rule.
    const auto load = ParseAppRules({{"XClock", "2"},
                                     {"firefox", "0"},
                                     {"Steam", "6"},
                                     {"xeyes", "3x"},
                                     {"Gimp", ""},
                                     {"*", "4"},
                                     {"kate", "5"}});
    EXPECT_EQ(RuleLines(load.rules), (std::vector<std::string>{"XClock=2", "kate=5", "*=4"}));
    // The problems come in line order: firefox first, Gimp last.
    ASSERT_EQ(load.problems.size(), 4u);
    EXPECT_EQ(load.problems[0], "[AppProfiles] firefox=0: the profile must be 1-5");
    EXPECT_NE(load.problems[3].find("Gimp="), std::string::npos);

    // "none" for "*" means no default and is no problem; any other word, such as "all", also
    // leaves no default but is reported with the word "default".
    EXPECT_FALSE(ParseAppRules({{"*", "none"}}).rules.defaultProfile);
    EXPECT_TRUE(ParseAppRules({{"*", "none"}}).problems.empty());
    const auto badDefault = ParseAppRules({{"*", "all"}});
    EXPECT_FALSE(badDefault.rules.defaultProfile);
    ASSERT_EQ(badDefault.problems.size(), 1u);
    EXPECT_NE(badDefault.problems[0].find("default"), std::string::npos);
}

// The first line of a name counts, as for every key of the file; each later
// one, and each that cannot be used, is named, never dropped without a word.
TEST(AppRulesParse, NamesEveryDuplicateAndUnusableLine) {
    const struct {
        std::string key, value;
        const char* problem; // nullptr: the rule is taken
    } lines[] = {
        {"xeyes", "2", nullptr},
        {"XEyes", "9", "[AppProfiles] XEyes=9: an earlier line names xeyes"},
        {"xeyes", "", "[AppProfiles] xeyes=: an earlier line names xeyes"},
        {"", "3", "[AppProfiles] =3: an application name cannot be empty"},
        {"xclock", "0", "[AppProfiles] xclock=0: the profile must be 1-5"},
        {"XClock", "4", "[AppProfiles] XClock=4: an earlier line names xclock"},
        {"*", "1", nullptr},
        {"*", "2", "[AppProfiles] *=2: the default profile is set by an earlier line"},
        {"kate", "5", nullptr},
    };
    // Builds the entries and the expected problems from the one table, so the two stay in step.
    std::vector<ini::KeyValue> entries;
    std::vector<std::string> expected;
    for (const auto& line : lines) {
        entries.push_back({line.key, line.value});
        if (line.problem) expected.push_back(line.problem);
    }
    const auto load = ParseAppRules(entries);
    // Names compare without regard to case, and a message names the spelling of the first line.
    // xclock=0 is unusable but still claims the name, so XClock=4 is reported as a duplicate and
    // not taken.
    EXPECT_EQ(load.problems, expected);
    // The first "*" line gives the default and the later one is only reported.
    EXPECT_EQ(RuleLines(load.rules), (std::vector<std::string>{"xeyes=2", "kate=5", "*=1"}));
    EXPECT_FALSE(load.rules.find("xclock")); // its first line was unusable: no rule

    // Read from the file, duplicates reach the parser as they are written.
    TempFolder dir;
    // Of the four lines after xeyes=2, the two xeyes duplicates and the line with an empty name
    // give three problems; there is no default.
    const auto file = dir.write("config.ini", "[AppProfiles]\nxeyes=2\nXEyes=9\nxeyes=\n =3\n");
    const auto fromFile = LoadAppRules(file);
    EXPECT_EQ(fromFile.problems.size(), 3u);
    EXPECT_EQ(RuleLines(fromFile.rules), (std::vector<std::string>{"xeyes=2", "*=none"}));
}

TEST(AppRulesMatch, ClassOrInstanceWithoutRegardToCaseElseTheDefault) {
    AppRules rules = ParseAppRules({{"XClock", "2"}, {"eyes-instance", "3"}}).rules;
    struct Case {
        std::vector<std::string> names;
        std::optional<std::int32_t> profile;
    };
    // XEyes has no rule, so the instance decides, matched without regard to case; an unknown name,
    // or none, gives no profile while there is no default.
    const std::vector<Case> cases = {
        {{"XClock", "xclock"}, 2},        {{"xclock"}, 2},
        {{"XEyes", "Eyes-Instance"}, 3}, // the instance when the class has no rule
        {{"org.kde.kate"}, std::nullopt}, {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rules.profileFor(App(c.names)), c.profile) << (c.names.empty() ? "" : c.names[0]);
    // Once a default is set, it covers unknown names, but a matching rule still wins over it.
    rules.defaultProfile = 5;
    EXPECT_EQ(rules.profileFor(App({"org.kde.kate"})), 5);
    EXPECT_EQ(rules.profileFor(App({"XCLOCK"})), 2);
}

TEST(AppRulesFile, SetReplaceRemoveAndDefaultKeepTheRestOfTheFile) {
    TempFolder dir;
    const auto file =
        dir.write("config.ini", "[Init]\nCurConfig=1\n[AppProfiles]\n; mine\nxclock=4\n[Config1]\nK0=1\n");
    // The existing key is matched without regard to case and keeps its own spelling. New rules and
    // "*" go at the end of the section, before [Config1], and the comment line stays.
    ASSERT_TRUE(SetAppRule(file, "XClock", 2)); // the same rule in another case: replaced
    ASSERT_TRUE(SetAppRule(file, "XEyes", 3));
    ASSERT_TRUE(SetDefaultAppProfile(file, 5));
    EXPECT_EQ(RuleLines(LoadAppRules(file).rules), (std::vector<std::string>{"xclock=2", "XEyes=3", "*=5"}));
    EXPECT_EQ(ReadAll(file),
              "[Init]\nCurConfig=1\n[AppProfiles]\n; mine\nxclock=2\nXEyes=3\n*=5\n[Config1]\nK0=1\n");

    // Removing by another case takes out the xclock line; setting no default takes out the "*"
    // line.
    ASSERT_TRUE(RemoveAppRule(file, "XClock"));
    ASSERT_TRUE(SetDefaultAppProfile(file, std::nullopt));
    EXPECT_EQ(ReadAll(file), "[Init]\nCurConfig=1\n[AppProfiles]\n; mine\nXEyes=3\n[Config1]\nK0=1\n");
}

TEST(AppRulesFile, RefusesWhatCouldNotBeReadBackAndWritesNothing) {
    TempFolder dir;
    const auto file = dir.write("config.ini", "[Init]\nCurConfig=1\n");
    // Each name is refused: empty, "*", a leading space, a leading "[" or ";", an "=" or a line
    // break. Each refusal is BadEntry and its message names config.ini.
    for (const std::string app : {"", "*", " padded", "[x", ";x", "a=b", "two\nlines"}) {
        const auto refused = SetAppRule(file, app, 2);
        EXPECT_EQ(refused.error, FileError::BadEntry) << app;
        EXPECT_NE(refused.message.find("config.ini"), std::string::npos) << refused.message;
    }
    // Profiles outside 1-5 are refused for a rule and for the default alike; the file is never
    // touched.
    for (std::int32_t profile : {0, 6, -1}) {
        EXPECT_EQ(SetAppRule(file, "XClock", profile).error, FileError::BadEntry) << profile;
        EXPECT_EQ(SetDefaultAppProfile(file, profile).error, FileError::BadEntry) << profile;
    }
    EXPECT_EQ(ReadAll(file), "[Init]\nCurConfig=1\n");
}

TEST(AppRulesFile, BrokenSectionLoadsTheGoodRulesAndLeavesTheProfilesAlone) {
    TempFolder dir;
    // The section has one good rule and three bad lines; *=9 is out of range, so there is no
    // default. The load still succeeds and [Config1] is read as usual.
    const auto file = dir.write("config.ini", "[Init]\nCurConfig=1\n[AppProfiles]\nXClock=2\nxeyes=seven\n"
                                              "=3\n*=9\n[Config1]\nDPI_LEVEL=2\nFIRE_TIME=100\n");
    const auto load = LoadAppRules(file);
    EXPECT_TRUE(load.status);
    EXPECT_EQ(RuleLines(load.rules), (std::vector<std::string>{"XClock=2", "*=none"}));
    ASSERT_EQ(load.problems.size(), 3u);
    EXPECT_EQ(load.problems[1], "[AppProfiles] =3: an application name cannot be empty");
    MouseSettings settings;
    LoadSettings(file, settings, 1, false, 1);
    EXPECT_EQ(settings.dpiLevel.load(), 2);
    EXPECT_EQ(settings.fireTime, 100);
}

// What is accepted is bounded, so the program never writes a file it would
// refuse to read; and a file that grew past that anyway (by hand, by an older
// version) can have its rules taken out again.
TEST(AppRulesFile, BoundedAndAFileGrownTooLargeCanBeRepaired) {
    TempFolder dir;
    const auto file = dir.write("config.ini", "[Init]\nCurConfig=1\n");
    // A name of exactly the limit is taken, one byte more is refused, and the message gives the
    // limit.
    EXPECT_TRUE(SetAppRule(file, std::string(kMaxAppNameBytes, 'a'), 2));
    const auto tooLong = SetAppRule(file, std::string(kMaxAppNameBytes + 1, 'b'), 2);
    EXPECT_EQ(tooLong.error, FileError::BadEntry);
    EXPECT_NE(tooLong.message.find("at most 255 bytes"), std::string::npos) << tooLong.message;

    std::string full = "[Init]\nCurConfig=1\n[AppProfiles]\n";
    // Fills the file with exactly kMaxAppRules rules, so a new name is refused and the file stays
    // as it was.
    for (std::size_t i = 0; i < kMaxAppRules; ++i)
        full += "app" + std::to_string(i) + "=2\n";
    dir.write("config.ini", full);
    const auto oneTooMany = SetAppRule(file, "another", 3);
    EXPECT_EQ(oneTooMany.error, FileError::BadEntry);
    EXPECT_NE(oneTooMany.message.find("10000 application rules"), std::string::npos) << oneTooMany.message;
    EXPECT_EQ(ReadAll(file), full);
    // APP7 matches app7 without regard to case, so changing an existing rule is allowed even at
    // the limit.
    ASSERT_TRUE(SetAppRule(file, "APP7", 4)); // a rule there already may change
    EXPECT_EQ(LoadAppRules(file).rules.find("app7")->profile, 4);

    // No write leaves a file longer than a read takes.
    const std::string before = ReadAll(file);
    // A value of MaxFileBytes alone would make the file larger than a read allows, so the write is
    // refused and the file keeps its content.
    const auto huge = ini::WriteProfileString(file, "Notes", "text", std::string(ini::MaxFileBytes, 'x'));
    EXPECT_EQ(huge.error, FileError::TooLarge);
    EXPECT_EQ(ReadAll(file), before);

    // Seventeen names of a million bytes, as an unbounded version wrote them.
    const std::string big(1'000'000, 'n');
    std::string grown = "[Init]\nCurConfig=1\n[AppProfiles]\n; mine\n";
    for (char c = 'a'; c < 'a' + 17; ++c)
        grown += c + big + "=2\n";
    grown += "[Config1]\nK0=1\n";
    dir.write("config.ini", grown);
    EXPECT_EQ(LoadAppRules(file).status.error, FileError::TooLarge);
    // Removing works on a file too large to load; the name is given in upper case, and dropping
    // one of the seventeen lines is enough here for the read to succeed.
    ASSERT_TRUE(RemoveAppRule(file, "A" + big));
    const auto repaired = LoadAppRules(file);
    ASSERT_TRUE(repaired.status) << repaired.status.message;
    EXPECT_EQ(repaired.rules.rules.size(), 16u);
    EXPECT_FALSE(repaired.rules.find("a" + big));
    dir.write("config.ini", grown);
    // Clearing drops every rule line but keeps the section header, its comment and the other
    // sections.
    ASSERT_TRUE(ClearAppRules(file));
    EXPECT_EQ(ReadAll(file), "[Init]\nCurConfig=1\n[AppProfiles]\n; mine\n[Config1]\nK0=1\n");
}

TEST(NotificationsSetting, OnUnlessTurnedOff) {
    TempFolder dir;
    const auto file = dir.write("config.ini", "[Init]\nCurConfig=1\n");
    // The setting counts as on both when its key is absent and when the file is missing.
    EXPECT_TRUE(ReadNotificationsOn(file));
    EXPECT_TRUE(ReadNotificationsOn(dir / "missing.ini"));
    ASSERT_TRUE(SaveNotificationsOn(file, false));
    EXPECT_FALSE(ReadNotificationsOn(file));
    ASSERT_TRUE(SaveNotificationsOn(file, true));
    EXPECT_TRUE(ReadNotificationsOn(file));
}

// One focus change or retry, what the policy is told and what it decides.
struct Step {
    const char* what;
    std::vector<std::string> focus; // empty: a retry
    std::int32_t current;
    bool busy;
    std::int32_t switchTo; // 0: nothing
};

// One policy is carried through all the steps, so what one step leaves pending affects the next.
// An empty focus is a retry. The check compares the profile, or 0 for no decision, and the first
// focus name; a retry's app goes unchecked.
void Play(const AppRules& rules, const std::vector<Step>& steps) {
    ProfileSwitchPolicy policy;
    for (const auto& step : steps) {
        const auto decided = step.focus.empty()
                                 ? policy.retry(step.current, step.busy)
                                 : policy.focusChanged(rules, App(step.focus), step.current, step.busy);
        EXPECT_EQ(decided ? decided->profile : 0, step.switchTo) << step.what;
        if (decided) {
            EXPECT_EQ(decided->app, step.focus.empty() ? decided->app : step.focus.front()) << step.what;
        }
    }
}

TEST(ProfileSwitchPolicy, SwitchesOnceForEachApplicationInFront) {
    // Trace: xclock at 1 switches to 2 and xeyes at 2 to 3. Xeyes again at 4 gets nothing because
    // it already had its switch. Kate falls to default 1. The empty step is a retry with nothing
    // waiting, and XClock finds 2 already in use.
    const AppRules rules = ParseAppRules({{"XClock", "2"}, {"XEyes", "3"}, {"*", "1"}}).rules;
    Play(rules, {
                    {"xclock in front", {"XClock", "xclock"}, 1, false, 2},
                    {"xeyes in front", {"XEyes", "xeyes"}, 2, false, 3},
                    {"xeyes again after the user chose profile 4", {"XEyes", "xeyes"}, 4, false, 0},
                    {"another application: the default", {"Kate"}, 4, false, 1},
                    {"a window without a class changes nothing", {}, 1, false, 0},
                    {"the rule names the profile in use", {"XClock"}, 2, false, 0},
                });
}

TEST(ProfileSwitchPolicy, WithoutDefaultOtherApplicationsKeepTheProfile) {
    const AppRules rules = ParseAppRules({{"XClock", "2"}}).rules;
    // With no default, Kate leaves profile 2 alone; a later return to XClock switches again from
    // 5.
    Play(rules, {
                    {"xclock", {"XClock"}, 1, false, 2},
                    {"kate: no rule", {"Kate"}, 2, false, 0},
                    {"back to xclock, profile changed meanwhile", {"XClock"}, 5, false, 2},
                });
}

TEST(ProfileSwitchPolicy, WaitsForAPlayingMacroUnlessTheFocusMovesOn) {
    const AppRules rules = ParseAppRules({{"XClock", "2"}, {"XEyes", "3"}}).rules;
    // While a macro plays the switch waits, and a retry performs it once nothing is busy. Focus
    // moving to Kate, which has no rule and no default, drops xeyes's waiting switch.
    Play(rules, {
                    {"xclock while a macro plays", {"XClock"}, 1, true, 0},
                    {"still playing", {}, 1, true, 0},
                    {"macro ended", {}, 1, false, 2},
                    {"nothing waits any more", {}, 2, false, 0},
                    {"xeyes while playing", {"XEyes"}, 2, true, 0},
                    {"kate before the macro ends: xeyes's switch is void", {"Kate"}, 2, true, 0},
                    {"macro ended", {}, 2, false, 0},
                });
    // The user already chose 3, the profile waiting for xeyes, so the retry has nothing to do.
    Play(rules, {
                    {"xeyes while playing", {"XEyes"}, 1, true, 0},
                    {"the user chose 3 meanwhile", {}, 3, false, 0},
                });
}

} // namespace
} // namespace tq580
