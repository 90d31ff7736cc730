// The data files that ship beside the program load through the program's own
// readers and hold what their users rely on: profiles that survive a load and
// save unchanged and keep a left click, and macros that release every key
// they press.
#include "ini/profile_strings.h"
#include "macros/key_table.h"
#include "macros/macro_files.h"
#include "macros/macro_store.h"
#include "settings/mouse_settings.h"
#include "settings/settings_file.h"
#include "skin/skin_files.h"
#include "skin/skin_layout.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace tq580 {
namespace {

namespace fs = std::filesystem;

// Data files are read from the source tree.
const fs::path kData = fs::path(TQ580_SOURCE_DIR) / "data";
const fs::path kSettingsFile = kData / SettingsFileName;
const fs::path kSkinFolder = MakeSkinFolder(kData);

using test::TempFolder;

// The keys compared after a load and save; a key left off this list goes unchecked.
const char* const kSettingsKeys[] = {
    "K0",          "K1",         "K2",          "K3",           "K4",          "K5",
    "K6",          "K7",         "DPI_LEVEL",   "WHEEL_STATUS", "MACRO_MODE2", "DPI_SET0",
    "DPI_SET_EN0", "DPI_SET1",   "DPI_SET_EN1", "DPI_SET2",     "DPI_SET_EN2", "DPI_SET3",
    "DPI_SET_EN3", "LED_STATUS", "DPI_SPEED",   "WHEEL_SPEED",  "USB_SPEED",   "FIRE_TIME"};

// A shipped section as LoadSettings reads it.
struct Section {
    std::string name;
    // factory selects a factory-reset section instead of the user one. language picks between
    // factory sections that differ by language, as CfgReset5 and CfgReset_EN5 do for profile 5.
    std::int32_t profile;
    bool factory;
    std::uint8_t language;
};

// Profile 1 has no factory section here, and only profile 5 has one per language.
const Section kSections[] = {
    {"Config1", 1, false, 1},     {"Config2", 2, false, 1},  {"Config3", 3, false, 1},
    {"Config4", 4, false, 1},     {"Config5", 5, false, 1},  {"CfgReset2", 2, true, 1},
    {"CfgReset3", 3, true, 1},    {"CfgReset4", 4, true, 1}, {"CfgReset5", 5, true, 0},
    {"CfgReset_EN5", 5, true, 1},
};

TEST(ShippedSettings, InitSelectsProfileOneInEnglish) {
    EXPECT_EQ(ReadCurrentProfile(kSettingsFile), 1);
    EXPECT_EQ(ReadLanguageSetting(kSettingsFile), 1);
}

TEST(ShippedSettings, EverySectionSurvivesLoadAndSaveUnchanged) {
    // LoadSettings clamps values outside their ranges and reads missing keys
    // as 0, so a section that comes back different held a bad or missing value.
    const auto shipped = ini::IniDocument::Load(kSettingsFile);
    ASSERT_TRUE(shipped.exists());
    for (const Section& s : kSections) {
        SCOPED_TRACE(s.name);
        // Guards the table itself: a name that no longer matches the program's naming would test
        // the wrong section.
        ASSERT_EQ(s.factory ? FactorySectionName(s.profile, s.language) : ProfileSectionName(s.profile),
                  s.name);
        MouseSettings settings;
        // Each section is saved, in its own temporary folder, under its profile's user section
        // name. That is why the saved side is read under ProfileSectionName rather than s.name.
        LoadSettings(kSettingsFile, settings, s.profile, s.factory, s.language);
        TempFolder folder;
        const fs::path saved = folder.path() / "saved.ini";
        ASSERT_TRUE(SaveSettings(saved, settings, s.profile));
        const auto again = ini::IniDocument::Load(saved);
        for (const char* key : kSettingsKeys)
            EXPECT_EQ(again.get(ProfileSectionName(s.profile), key, 16), shipped.get(s.name, key, 16)) << key;
    }
}

TEST(ShippedSettings, ProfilesAreUsable) {
    // The offered function codes are 1 to 6, 11 to 16 and 21 to 38, thirty in all. Any other code
    // in a shipped profile fails.
    const std::set<int> offered = [] {
        std::set<int> codes;
        for (int c : {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16})
            codes.insert(c);
        for (int c = 21; c <= 38; ++c)
            codes.insert(c);
        return codes;
    }();
    std::set<std::string> distinct;
    for (const Section& s : kSections) {
        SCOPED_TRACE(s.name);
        MouseSettings settings;
        LoadSettings(kSettingsFile, settings, s.profile, s.factory, s.language);
        bool leftClick = false;
        std::string signature;
        for (const auto& code : settings.buttonFunction) {
            // Code 1 is the one counted as a left click.
            leftClick = leftClick || code.load() == 1;
            EXPECT_TRUE(offered.count(code.load())) << "code " << code.load();
            // Joins the codes in button order, for example "1,2,3,15,16,5,4,13,". Profiles with
            // the same assignment give the same signature.
            signature += std::to_string(code.load()) + ",";
        }
        EXPECT_TRUE(leftClick);
        // dpiLevel indexes dpiSetEnabled, so the selected step must be enabled.
        EXPECT_EQ(settings.dpiSetEnabled[static_cast<std::size_t>(settings.dpiLevel.load())], 1);
        // Collects only CfgReset2 to CfgReset5; CfgReset_EN5 is profile 5's other-language
        // section.
        if (s.name.rfind("CfgReset", 0) == 0 && s.name != "CfgReset_EN5") distinct.insert(signature);
    }
    EXPECT_EQ(distinct.size(), 4u) << "the factory profiles 2-5 each serve another use";
}

TEST(ShippedSettings, ProfileOneHoldsTheBuiltInDefaults) {
    // The factory reset writes profile 1 from the built-in values; the shipped
    // file starts from the same.
    MouseSettings shipped;
    LoadSettings(kSettingsFile, shipped, 1, false, 1);
    MouseSettings defaults;
    loadFactoryValues(defaults);
    EXPECT_TRUE(samePersistedFields(shipped, defaults));
}

struct MacroFile {
    const char* name;
    fs::path path;
    bool constant;
};

std::vector<MacroFile> MacroFiles() {
    // Language 1 is English and 0 Chinese, matching the file names. Only constMacro.dat goes
    // through the constant-macro loader.
    return {{"constMacro.dat", kData / "constMacro.dat", true},
            {"INI_EN/defMacro.dat", DefaultMacroFilePath(kSkinFolder, 1), false},
            {"INI_CN/defMacro.dat", DefaultMacroFilePath(kSkinFolder, 0), false},
            {"Macro_EN.dat", UserMacroFilePath(kData, 1), false},
            {"Macro_CN.dat", UserMacroFilePath(kData, 0), false}};
}

TEST(ShippedMacros, LoadThroughTheMacroReaderAndReleaseWhatTheyPress) {
    for (const MacroFile& f : MacroFiles()) {
        SCOPED_TRACE(f.name);
        MacroStore store;
        std::vector<std::string> messages;
        const MessageSink sink = [&](std::string_view m) { messages.emplace_back(m); };
        // Each loader returns how many records it read and reports problems through sink, so any
        // message fails the file.
        const int count =
            f.constant ? LoadConstMacros(store, f.path, sink) : LoadUserMacros(store, f.path, sink);
        EXPECT_TRUE(messages.empty());
        if (f.constant)
            EXPECT_EQ(count, 8);
        else
            EXPECT_GE(count, 3);
        const auto& records = f.constant ? store.constMacros : store.userMacros;
        for (int i = 0; i < count; ++i) {
            const MacroRecord& r = records[static_cast<std::size_t>(i)];
            SCOPED_TRACE(r.name);
            EXPECT_FALSE(r.name.empty());
            EXPECT_EQ(r.looping, 0);
            EXPECT_EQ(r.loopCount, 1);
            ASSERT_GT(r.eventCount, 0);
            // A multiset, so a key pressed twice needs two releases. Press A, press A, release A
            // leaves one A held and fails at the end.
            std::multiset<int> held;
            for (int k = 0; k < r.eventCount; ++k) {
                const MacroEvent& e = r.events[static_cast<std::size_t>(k)];
                EXPECT_NE(KeyName(e.code), "NON-AVAILABLE") << "event " << k;
                EXPECT_GT(e.delayMs, 0) << "event " << k;
                if (e.kind == kPress) {
                    held.insert(e.code);
                } else {
                    ASSERT_EQ(e.kind, kRelease) << "event " << k;
                    ASSERT_TRUE(held.count(e.code)) << "release without press, event " << k;
                    // Erases one copy through find, not every copy of the code.
                    held.erase(held.find(e.code));
                }
            }
            EXPECT_TRUE(held.empty()) << "keys left pressed";
        }
    }
}

TEST(ShippedMacros, ConstantMacrosAreTheOnesTheirFunctionNamesPromise) {
    MacroStore store;
    // The empty sink drops messages; the previous test already requires that there are none.
    LoadConstMacros(store, kData / "constMacro.dat", {});
    SkinLayout layout;
    ASSERT_TRUE(LoadMainLayout(layout, kSkinFolder, 1, {}));
    // Constant macro i must carry the name of function 31 + i, so the eight macros match function
    // names 31 to 38.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(store.constMacros[static_cast<std::size_t>(i)].name,
                  layout.functionNames[static_cast<std::size_t>(31 + i)]);
}

TEST(ShippedMacros, AUserStartsWithTheFactorySetOfEachLanguage) {
    // What a first start copies and what a factory reset restores are the same.
    for (std::uint8_t language : {std::uint8_t{0}, std::uint8_t{1}}) {
        // Compared byte for byte.
        EXPECT_EQ(test::ReadAll(UserMacroFilePath(kData, language)),
                  test::ReadAll(DefaultMacroFilePath(kSkinFolder, language)))
            << int(language);
    }
}

TEST(ShippedMacros, DefaultSetsOfBothLanguagesPlayTheSame) {
    MacroStore en;
    MacroStore cn;
    LoadUserMacros(en, DefaultMacroFilePath(kSkinFolder, 1), {});
    LoadUserMacros(cn, DefaultMacroFilePath(kSkinFolder, 0), {});
    // Records are matched by position, so both default sets must list their macros in the same
    // order.
    ASSERT_EQ(en.userMacroCount, cn.userMacroCount);
    for (int i = 0; i < en.userMacroCount; ++i) {
        const MacroRecord& a = en.userMacros[static_cast<std::size_t>(i)];
        const MacroRecord& b = cn.userMacros[static_cast<std::size_t>(i)];
        EXPECT_NE(a.name, b.name) << "each language names its macros";
        EXPECT_EQ(a.eventCount, b.eventCount) << i;
        EXPECT_EQ(a.events, b.events) << i;
    }
}

} // namespace
} // namespace tq580
