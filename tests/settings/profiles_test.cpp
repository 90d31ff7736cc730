/*
 * Exercises profile selection, revert, export, import and factory reset against a real settings
 * file in a temporary folder. ProfilesTest seeds five profile sections from Distinct(1) to
 * Distinct(5) and marks profile 1 current, so each test can tell whose values reached memory.
 * FactoryResetTest adds factory sections, default and user macro files and a fake mouse bus, then
 * drives ResetAllProfiles through reset(), which collects sink messages and macro refreshes.
 * KilledAfterRewrites replaces the installed file store in a forked child and ends that process
 * after a chosen rewrite. The parent then checks that FinishFactoryReset leaves the profiles
 * either all old or all new.
 */
#include "settings/profiles.h"

#include "ini/profile_strings.h"
#include "macros/macro_files.h"
#include "platform/file_io.h"
#include "settings/settings_file.h"
#include "tests/common/counting_file_store.h"
#include "tests/common/fakes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tq580 {
namespace {

// A valid set of settings that differs in every persisted field for each seed.
MouseSettings Distinct(int seed) {
    // Worked example for seed 3: button 0 is 3*7 % 52 + 1 = 22, dpiLevel 3, dpiSet[1] (3 + 5) % 12
    // = 8, fireTime 111.
    MouseSettings s;
    for (std::size_t b = 0; b < ButtonCount; ++b)
        s.buttonFunction[b] = (seed * 7 + static_cast<int>(b)) % 52 + 1;
    s.buttonFunction[ButtonCount - 1] = kLeftClickCode; // a usable profile, as an apply makes it
    s.dpiLevel = seed % 4;
    for (std::size_t k = 0; k < DpiStepCount; ++k) {
        s.dpiSet[k] = static_cast<std::uint8_t>((seed + static_cast<int>(k) * 5) % 12);
        // The step at seed % 4, which is also dpiLevel, is always enabled, so the level names an
        // enabled step; other steps follow bit k of seed. Seed 8 gives step 0 by the level and
        // step 3 by bit 3, the snapshot the revert test relies on.
        s.dpiSetEnabled[k] =
            static_cast<std::uint8_t>(k == static_cast<std::size_t>(seed % 4) || ((seed >> k) & 1));
    }
    s.wheelStatus = seed % 2;
    s.macroMode = (seed / 2) % 2;
    s.ledStatus = static_cast<std::uint8_t>(seed % 4);
    s.dpiSpeed = static_cast<std::uint8_t>(seed % 10);
    s.wheelSpeed = static_cast<std::uint8_t>((seed + 3) % 10);
    s.usbSpeed = static_cast<std::uint8_t>((seed + 1) % 4);
    // Modulo 301 keeps fireTime within 0..300, the range the loader clamps to.
    s.fireTime = (seed * 37) % 301;
    return s;
}

// Writes `s` under any section name, as the shipped factory sections are.
void WriteSection(const std::filesystem::path& file, const std::string& section, const MouseSettings& s) {
    // Keys are built in the order SaveSettings writes them, so a section written here reads back
    // through LoadSettings like a saved profile.
    std::vector<ini::KeyValue> keys;
    for (std::size_t b = 0; b < ButtonCount; ++b)
        keys.push_back({"K" + std::to_string(b), std::to_string(s.buttonFunction[b].load())});
    keys.push_back({"DPI_LEVEL", std::to_string(s.dpiLevel.load())});
    keys.push_back({"WHEEL_STATUS", std::to_string(s.wheelStatus)});
    keys.push_back({"MACRO_MODE2", std::to_string(s.macroMode.load())});
    for (std::size_t k = 0; k < DpiStepCount; ++k) {
        keys.push_back({"DPI_SET" + std::to_string(k), std::to_string(s.dpiSet[k])});
        keys.push_back({"DPI_SET_EN" + std::to_string(k), std::to_string(s.dpiSetEnabled[k])});
    }
    keys.push_back({"LED_STATUS", std::to_string(s.ledStatus)});
    keys.push_back({"DPI_SPEED", std::to_string(s.dpiSpeed)});
    keys.push_back({"WHEEL_SPEED", std::to_string(s.wheelSpeed)});
    keys.push_back({"USB_SPEED", std::to_string(s.usbSpeed)});
    keys.push_back({"FIRE_TIME", std::to_string(s.fireTime)});
    // An ASSERT inside a void helper returns only from this helper; the calling test records the
    // failure and keeps running.
    ASSERT_TRUE(ini::WriteProfileStrings(file, section, keys));
}

MouseSettings Loaded(const std::filesystem::path& file, int section) {
    MouseSettings s;
    // Passing false reads the [ConfigN] section itself; the language flag only matters when
    // choosing between factory sections.
    LoadSettings(file, s, section, false, 0);
    return s;
}

// Built-in factory values with macroMode overwritten, because the expected profiles below carry
// the macro mode held in memory: 1 after FactoryResetTest::SetUp, 0 for a default record.
MouseSettings Factory(std::int32_t macroMode) {
    MouseSettings s;
    loadFactoryValues(s);
    s.macroMode = macroMode;
    return s;
}

std::string FileText(const std::filesystem::path& file) {
    // An absent file becomes the fixed text "<missing>", so before-and-after comparisons still
    // work when a file is gone.
    return platform::ReadFile(file).value_or("<missing>");
}

// The default-constructed record is the all-zero reference, as in the loader's missing-section
// test.
bool AllZero(const MouseSettings& s) {
    MouseSettings zero;
    return samePersistedFields(s, zero);
}

class ProfilesTest : public ::testing::Test {
  protected:
    // Afterwards profile p's section holds Distinct(p) and [Init] CurConfig is 1; the tests below
    // rely on both.
    void SetUp() override {
        for (int p = 1; p <= 5; ++p)
            ASSERT_TRUE(SaveSettings(file, Distinct(p), p));
        ASSERT_TRUE(WriteCurrentProfile(file, 1));
    }

    test::TempFolder folder;
    std::filesystem::path file = folder.path() / "config.ini";
    MouseSettings settings;
    int repaints = 0;
    // Counts calls so tests can check one repaint per successful select or save.
    RepaintCallback repaint = [this] { ++repaints; };
};

TEST_F(ProfilesTest, EditsSurviveReselectionOnlyWhenSaved) {
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "saved" : "not saved");
        ASSERT_TRUE(SelectProfile(file, settings, 3, 0, repaint));
        // In the second run this holds only because the first run did not save its edits.
        EXPECT_TRUE(samePersistedFields(settings, Distinct(3)));
        settings.fireTime = 299;
        (void)assignButtonFunction(settings, 4, 27);
        if (save) {
            EXPECT_TRUE(SaveCurrentProfile(file, settings, repaint));
        }

        // Switching away and back reloads profile 3 from the file, so unsaved edits in memory are
        // discarded.
        ASSERT_TRUE(SelectProfile(file, settings, 1, 0, repaint));
        EXPECT_EQ(settings.currentProfile.load(), 1);
        ASSERT_TRUE(SelectProfile(file, settings, 3, 0, repaint));

        EXPECT_EQ(settings.fireTime == 299, save);
        EXPECT_EQ(settings.buttonFunction[4].load() == 27, save);
    }
    // Three selects per run plus one save in the second run: 3 + 4 = 7, so each successful select
    // and save repaints once.
    EXPECT_EQ(repaints, 7);
}

TEST_F(ProfilesTest, SelectingNeitherWritesCurConfigNorTouchesDerivedFields) {
    settings.appliedDpiCode = {1, 2, 3, 4};
    settings.reportsDpiLevel[0] = true;
    // The whole file text is captured, so any write by the select would show, including one to
    // [Init].
    const std::string before = FileText(file);

    ASSERT_TRUE(SelectProfile(file, settings, 4, 0, repaint));

    EXPECT_EQ(FileText(file), before);
    EXPECT_EQ(ReadCurrentProfile(file), 1);
    EXPECT_EQ(settings.currentProfile.load(), 4);
    // appliedDpiCode and reportsDpiLevel describe what was sent to the mouse and must survive a
    // select.
    EXPECT_EQ(settings.appliedDpiCode, (std::array<DpiCode, 4>{1, 2, 3, 4}));
    EXPECT_TRUE(settings.reportsDpiLevel[0].load());
}

TEST(SelectingAProfileWithoutItsSection, TakesItsFactoryValuesNotZeros) {
    const MouseSettings shippedReset = Distinct(9);
    const struct {
        int profile;
        std::uint8_t languageFlag;
        std::string factorySection; // written with Distinct(9); empty: none
        MouseSettings expected;
    } cases[] = {
        {3, 0, "CfgReset3", shippedReset},
        {5, 1, "CfgReset_EN5", shippedReset},
        {4, 0, "", Factory(0)},
        {1, 0, "CfgReset1", Factory(0)}, // profile 1's reset is the built-in one
    };
    // Each case's file holds only [Config2], so the selected profile has no section of its own and
    // must come from a factory section or the built-in values: profile 5 with flag 1 uses the _EN
    // section, profile 4 has none, and profile 1 ignores [CfgReset1].
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        test::TempFolder folder;
        const auto file = folder.path() / "config.ini";
        // Profile 2 is saved so the file exists and has a profile, but never the selected one.
        ASSERT_TRUE(SaveSettings(file, Distinct(2), 2));
        if (!c.factorySection.empty()) WriteSection(file, c.factorySection, shippedReset);
        MouseSettings settings;
        // An empty repaint callback; the select must still work without one.
        ASSERT_TRUE(SelectProfile(file, settings, c.profile, c.languageFlag, {}));
        EXPECT_EQ(settings.currentProfile.load(), c.profile);
        EXPECT_TRUE(samePersistedFields(settings, c.expected));
        // LoadSettings alone turns a missing section into zeros; selecting must not.
        EXPECT_FALSE(AllZero(settings));
    }
}

TEST_F(ProfilesTest, SelectingOutsideOneToFiveChangesNothing) {
    ASSERT_TRUE(SelectProfile(file, settings, 2, 0, repaint));
    // 0 and -1 lie below the range; 6 and 7 are the sections read by revert ([Config6]) and import
    // ([Config7]) and are refused as well.
    for (int profile : {0, 6, 7, -1}) {
        EXPECT_FALSE(SelectProfile(file, settings, profile, 0, repaint)) << profile;
        EXPECT_EQ(settings.currentProfile.load(), 2);
        EXPECT_TRUE(samePersistedFields(settings, Distinct(2)));
    }
    // Only the first, valid select repainted; refused selects do not.
    EXPECT_EQ(repaints, 1);
}

TEST_F(ProfilesTest, RevertKeepsOnlyTheMousesDpiLevelAndTheAppliedProfile) {
    // The fixture's last apply: profile 1 ([Init] CurConfig), snapshot Distinct(8)
    // with steps 0 and 3 enabled and dpiLevel 0.
    struct Case {
        const char* name;
        std::int32_t selected;  // currentProfile at the hide
        std::int32_t level;     // dpiLevel at the hide
        std::int32_t wantLevel; // in memory and in [Config6] afterwards
    };
    // The level in memory is kept when it names an enabled step of the snapshot (0 or 3 for
    // Distinct(8)); otherwise the snapshot's level 0 is used. Level 2 is a disabled step and level
    // 7 no step at all, so both give 0.
    const Case cases[] = {
        {"the mouse's button moved to step 3", 1, 3, 3},
        {"profile 2 selected, not applied; its level is on a disabled step", 2, 2, 0},
        {"profile 2 selected, its level on an enabled step", 2, 3, 3},
        {"a level outside the steps", 1, 7, 0},
    };
    for (const Case& c : cases) {
        // Resaved for each case because the revert writes the kept level into the snapshot
        // section, which the next case must not inherit.
        ASSERT_TRUE(SaveSettings(file, Distinct(8), SnapshotSection));
        settings = Distinct(8);
        settings.currentProfile = c.selected;
        settings.dpiLevel = c.level;
        // These edits must all be undone by the revert; only dpiLevel may survive it.
        settings.usbSpeed = 3;
        settings.ledStatus = 1;
        settings.buttonFunction[6] = 40;

        ASSERT_TRUE(RevertToApplied(file, settings)) << c.name;

        MouseSettings expected = Distinct(8);
        expected.dpiLevel = c.wantLevel;
        EXPECT_TRUE(samePersistedFields(settings, expected)) << c.name;
        // The kept level is also written to [Config6], so the snapshot matches the level the mouse
        // is on.
        EXPECT_EQ(ini::GetProfileString(file, "Config6", "DPI_LEVEL", 5), std::to_string(c.wantLevel))
            << c.name;
        // Save and Apply go to the profile whose settings are shown.
        EXPECT_EQ(settings.currentProfile.load(), 1) << c.name;
    }
}

TEST_F(ProfilesTest, RevertWithoutSnapshotKeepsMemoryAndFile) {
    // The fixture saves only profiles 1 to 5, so there is no snapshot section and the revert has
    // nothing to restore.
    settings = Distinct(3);
    const std::string before = FileText(file);

    // A failed revert must leave both memory and file untouched.
    EXPECT_FALSE(RevertToApplied(file, settings));

    EXPECT_TRUE(samePersistedFields(settings, Distinct(3)));
    EXPECT_EQ(FileText(file), before);
}

TEST_F(ProfilesTest, ExportThenImportRoundTripsEveryPersistedField) {
    const auto exported = folder.path() / "mine.ini";
    for (int seed : {3, 6, 11}) {
        MouseSettings source = Distinct(seed);
        ASSERT_TRUE(ExportSettings(exported, source, repaint));
        // The target starts from the next seed, which differs in every field, so a field the
        // import skipped would fail the comparison.
        MouseSettings target = Distinct(seed + 1);
        EXPECT_TRUE(ImportSettings(exported, target, repaint));
        EXPECT_TRUE(samePersistedFields(target, source)) << "seed " << seed;
    }
    // Importing into a default record shows macroMode 1 arrives from the file rather than staying
    // from the target.
    MouseSettings withMacroMode = Distinct(2);
    ASSERT_EQ(withMacroMode.macroMode.load(), 1);
    ASSERT_TRUE(ExportSettings(exported, withMacroMode, repaint));
    MouseSettings imported;
    EXPECT_TRUE(ImportSettings(exported, imported, repaint));
    EXPECT_EQ(imported.macroMode.load(), 1);
}

TEST_F(ProfilesTest, ExportKeepsEverythingElseInTheChosenFile) {
    const auto chosen = folder.path() / "shared.ini";
    // A comment line, a foreign section and CRLF endings, all of which must stay byte for byte
    // ahead of the exported section.
    const std::string others = "; my notes\r\n[Other]\r\nname=keep me\r\n\r\n";
    ASSERT_TRUE(platform::WriteFileAtomically(chosen, others));

    ASSERT_TRUE(ExportSettings(chosen, Distinct(4), repaint));
    // The second export must replace the first's section, so the import reads Distinct(5), not
    // Distinct(4).
    ASSERT_TRUE(ExportSettings(chosen, Distinct(5), repaint));

    const std::string text = FileText(chosen);
    // The original text must still open the file unchanged.
    EXPECT_EQ(text.substr(0, others.size()), others);
    EXPECT_EQ(ini::GetProfileString(chosen, "Other", "name", 20), "keep me");
    MouseSettings imported;
    EXPECT_TRUE(ImportSettings(chosen, imported, repaint));
    EXPECT_TRUE(samePersistedFields(imported, Distinct(5)));
}

TEST_F(ProfilesTest, ExportRefusesFileThatIsNotText) {
    const auto picture = folder.path() / "photo.ini";
    // Binary bytes with embedded NULs that still contain a bracketed section header; the export
    // must refuse the file rather than rewrite it.
    const char raw[] = "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01[Config7]";
    // Built with an explicit length so bytes after the embedded NULs are kept; sizeof counts the
    // terminating NUL, hence the - 1.
    const std::string bytes(raw, sizeof raw - 1);
    ASSERT_TRUE(platform::WriteFileAtomically(picture, bytes));

    EXPECT_FALSE(ExportSettings(picture, Distinct(1), repaint));
    EXPECT_EQ(FileText(picture), bytes);
}

TEST_F(ProfilesTest, ImportWithoutExchangeSectionGivesAllZero) {
    // The settings file itself has profiles but no [Config7].
    settings = Distinct(9);
    // A derived field that the import must leave alone even when it fails.
    settings.appliedDpiCode = {9, 9, 9, 9};
    // The import reads only the exchange section [Config7], which the settings file lacks.
    const auto result = ImportSettings(file, settings, repaint);
    EXPECT_EQ(result.error, FileError::WrongContent);
    EXPECT_NE(result.message.find("[Config7]"), std::string::npos) << result.message;
    // A missing exchange section zeros the persisted fields, unlike an unreadable file below,
    // which leaves them.
    EXPECT_TRUE(AllZero(settings));
    EXPECT_EQ(settings.appliedDpiCode, (std::array<DpiCode, 4>{9, 9, 9, 9}));
}

TEST_F(ProfilesTest, ImportOfAFileThatCannotBeReadChangesNothing) {
    const auto fifo = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A missing file, a directory, a character device and a FIFO. Opening a FIFO for reading
    // blocks by default until a writer opens it, so that case also needs the type checked before
    // any read.
    const struct {
        std::filesystem::path source;
        FileError error;
    } cases[] = {
        {folder.path() / "missing.ini", FileError::Missing},
        {folder.path(), FileError::NotRegular},
        {"/dev/zero", FileError::NotRegular},
        {fifo, FileError::NotRegular},
    };
    for (const auto& c : cases) {
        settings = Distinct(9);
        const auto result = ImportSettings(c.source, settings, repaint);
        EXPECT_EQ(result.error, c.error) << c.source << ": " << result.message;
        // The message must name the path the import was given.
        EXPECT_NE(result.message.find(c.source.string()), std::string::npos) << result.message;
        // An unreadable source leaves every persisted field as it was.
        EXPECT_TRUE(samePersistedFields(settings, Distinct(9))) << c.source;
    }
}

// The factory reset: a settings file with factory sections and user profiles,
// default and user macro files in a program folder.
class FactoryResetTest : public ::testing::Test {
  protected:
    // Config p holds Distinct(p), CfgReset p holds Distinct(10 + p) for profiles 2 to 5, and
    // CfgReset_EN5 holds Distinct(20); with no [CfgReset1], profile 1 must come from built-in
    // values.
    void SetUp() override {
        for (int p = 1; p <= 5; ++p)
            ASSERT_TRUE(SaveSettings(files.settingsFile, Distinct(p), p));
        for (int p = 2; p <= 5; ++p)
            WriteSection(files.settingsFile, "CfgReset" + std::to_string(p), Distinct(10 + p));
        WriteSection(files.settingsFile, "CfgReset_EN5", Distinct(20));

        std::filesystem::create_directories(files.defaultMacroFile.parent_path());
        ASSERT_TRUE(SaveUserMacros(MacroSet({"Fire", "Reload"}), files.defaultMacroFile));
        ASSERT_TRUE(SaveUserMacros(MacroSet({"Mine 1", "Mine 2", "Mine 3"}), files.userMacroFile));

        // Memory starts at factory values with profile 3 selected and macro mode 1, the state the
        // reset works from.
        loadFactoryValues(settings);
        settings.currentProfile = 3;
        settings.macroMode = 1;
        bus = std::make_unique<test::FakeMouseBus>(log);
        // Discovers the fake mouse so the reset's final apply has a link to send reports on.
        DiscoverMouse(link, *bus, kMouseVendorId, kMouseProductId);
    }

    // One static store is reused: each call rewrites the count and the first names.size() records
    // and returns the same object, so a result must be saved before the next call. Each record
    // gets one event whose third value is the incremented slot plus 30: 31, 32, 33.
    static MacroStore& MacroSet(std::initializer_list<const char*> names) {
        static MacroStore store;
        store.userMacroCount = static_cast<std::int16_t>(names.size());
        int slot = 0;
        for (const char* name : names) {
            MacroRecord& record = store.userMacros[static_cast<std::size_t>(slot++)];
            record = MacroRecord{};
            SetMacroName(record, name);
            record.eventCount = 1;
            record.events[0] = {4, 1, static_cast<std::uint16_t>(30 + slot)};
        }
        return store;
    }

    static std::vector<std::string> Names(const MacroStore& store) {
        std::vector<std::string> names;
        for (int i = 0; i < store.userMacroCount; ++i)
            names.push_back(store.userMacros[static_cast<std::size_t>(i)].name);
        return names;
    }

    // The refresh hook snapshots the names in memory at that moment, so tests can see which macros
    // were loaded when the refresh ran.
    FactoryResetResult reset() {
        FactoryResetHooks hooks;
        hooks.sink = [this](std::string_view text) { messages.emplace_back(text); };
        hooks.refreshMacros = [this] {
            ++refreshes;
            namesAtRefresh = Names(macros);
        };
        return ResetAllProfiles(files, {settings, macros, link, report, desktop}, hooks);
    }

    test::TempFolder folder;
    FactoryResetFiles files{folder.path() / "config.ini", folder.path() / "skins" / "INI_EN" / "defMacro.dat",
                            folder.path() / "Macro_EN.dat", 1};
    MouseSettings settings;
    MacroStore macros;
    std::vector<std::string> messages;
    int refreshes = 0;
    std::vector<std::string> namesAtRefresh;
    // Shared by the bus and the desktop; its reports hold every report sent to the fake mouse.
    std::shared_ptr<test::CallLog> log = std::make_shared<test::CallLog>();
    std::unique_ptr<test::FakeMouseBus> bus;
    test::RecordingDesktop desktop{log, 10, 3};
    DeviceLink link;
    FeatureReport report;
};

TEST_F(FactoryResetTest, ProfilesComeFromFactoryValuesAndSections) {
    for (std::uint8_t language : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE("language flag " + std::to_string(language));
        files.languageFlag = language;
        // The previous round's reset loaded Distinct(13), whose macroMode is (13 / 2) % 2 = 0, so
        // 1 is restored for profile 1's expected Factory(1).
        settings.macroMode = 1;
        FactoryResetResult result = reset();
        EXPECT_TRUE(result.profilesSaved);

        EXPECT_TRUE(samePersistedFields(Loaded(files.settingsFile, 1), Factory(1)));
        for (int p = 2; p <= 4; ++p)
            EXPECT_TRUE(samePersistedFields(Loaded(files.settingsFile, p), Distinct(10 + p)))
                << "profile " << p;
        // Only a flag of exactly 1 picks [CfgReset_EN5]; 0 and 2 use [CfgReset5], written as
        // Distinct(15).
        const MouseSettings fifth = language == 1 ? Distinct(20) : Distinct(15);
        EXPECT_TRUE(samePersistedFields(Loaded(files.settingsFile, 5), fifth));
        // Profile 3 stays selected, so memory ends with its factory section, Distinct(13).
        EXPECT_TRUE(samePersistedFields(settings, Distinct(13))) << "the current profile, 3, in memory";
    }
}

TEST_F(FactoryResetTest, OneResetIsOneRewriteOfEachFileAndOneToCloseIt) {
    // Constructed after SetUp's writes, so only the reset's rewrites are counted.
    test::CountingFileStore store;
    FactoryResetResult result = reset();
    EXPECT_TRUE(result.profilesSaved);
    EXPECT_TRUE(result.macrosReset);
    // The profiles in one rewrite, then the mark that the macros are done.
    EXPECT_EQ(store.rewrites("config.ini"), 2);
    EXPECT_EQ(store.rewrites("Macro_EN.dat"), 1);
    // CurConfig 3 and [Config6] holding Distinct(13) come from the reset's apply of profile 3.
    EXPECT_EQ(ini::GetProfileString(files.settingsFile, "Init", "CurConfig", 5), "3");
    EXPECT_TRUE(samePersistedFields(Loaded(files.settingsFile, 6), Distinct(13)));
}

TEST_F(FactoryResetTest, AResetThatCannotWriteChangesNoProfile) {
    const std::string before = FileText(files.settingsFile);
    // Loads the user macros into memory so the check below covers memory as well as the file.
    LoadUserMacros(macros, files.userMacroFile, nullptr);
    const std::string userFile = FileText(files.userMacroFile);
    // A read-only settings file makes the reset's first rewrite fail.
    ASSERT_EQ(::chmod(files.settingsFile.c_str(), 0444), 0);
    FactoryResetResult result = reset();
    EXPECT_EQ(result.profilesSaved.error, FileError::ReadOnly) << result.profilesSaved.message;
    EXPECT_EQ(FileText(files.settingsFile), before);
    // Nor any macro: all or nothing.
    EXPECT_FALSE(result.macrosReset);
    EXPECT_EQ(FileText(files.userMacroFile), userFile);
    EXPECT_EQ(Names(macros), (std::vector<std::string>{"Mine 1", "Mine 2", "Mine 3"}));
}

// The system file store, but the process ends right after its `killAfter`-th
// rewrite, as a kill between two renames would end it.
class KilledAfterRewrites final : public ini::FileStore {
  public:
    // Installs itself as the file store; constructed only in the forked child, so the parent's
    // store stays as it was.
    explicit KilledAfterRewrites(int killAfter) : killAfter_(killAfter) { ini::InstallFileStore(this); }
    FileStatus read(const std::filesystem::path& file, std::string& bytes) override {
        return platform::ReadWholeFile(file, bytes);
    }
    // Counts only rewrites where the edit produced content and the update succeeded; an edit
    // returning no content writes nothing and is not counted.
    FileStatus update(const std::filesystem::path& file, const ini::FileEdit& edit,
                      ini::Durability durability) override {
        bool wrote = false;
        auto result = platform::UpdateFile(
            file,
            [&](const std::optional<std::string>& current) {
                auto updated = edit(current);
                wrote = updated.has_value();
                return updated;
            },
            durability);
        // _exit skips destructors, atexit handlers and stream flushes, so the process ends as
        // abruptly as a kill, right after the completed rewrite.
        if (wrote && result && ++rewrites_ == killAfter_) ::_exit(0);
        return result;
    }

  private:
    int killAfter_;
    int rewrites_ = 0;
};

TEST_F(FactoryResetTest, AResetKilledBetweenItsRewritesIsWholeAfterTheNextStart) {
    const std::string settingsBefore = FileText(files.settingsFile);
    const std::string macrosBefore = FileText(files.userMacroFile);
    const std::vector<std::string> mine = {"Mine 1", "Mine 2", "Mine 3"};
    const std::vector<std::string> defaults = {"Fire", "Reload"};
    bool finished = false;
    // Moves the kill point one rewrite later each round until the child runs the reset to its end,
    // with at most nine rounds.
    for (int killAfter = 1; !finished && killAfter < 10; ++killAfter) {
        SCOPED_TRACE("killed after rewrite " + std::to_string(killAfter));
        // Restores both files to their text from before the reset, so each round starts alike.
        std::ofstream(files.settingsFile, std::ios::binary | std::ios::trunc) << settingsBefore;
        std::ofstream(files.userMacroFile, std::ios::binary | std::ios::trunc) << macrosBefore;
        // The fork lets _exit end only the child; the parent inspects the files afterwards.
        const pid_t pid = ::fork();
        if (pid == 0) {
            KilledAfterRewrites store(killAfter);
            (void)reset(); // the kill comes before any result
            ::_exit(1);    // ran to its end
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        // Exit status 1 means the reset finished before its killAfter-th rewrite, so later kill
        // points would change nothing.
        finished = WEXITSTATUS(status) == 1;

        // The next start finishes what the reset began, before loading macros.
        MacroStore next;
        // As on a real start: any pending reset is finished before the user macros are loaded.
        FinishFactoryReset(files, next, nullptr);
        LoadUserMacros(next, files.userMacroFile, nullptr);
        // New profiles are Factory(1) and Distinct(13); old ones are Distinct(1) and Distinct(3).
        const bool newProfiles = samePersistedFields(Loaded(files.settingsFile, 1), Factory(1)) &&
                                 samePersistedFields(Loaded(files.settingsFile, 3), Distinct(13));
        const bool oldProfiles = samePersistedFields(Loaded(files.settingsFile, 1), Distinct(1)) &&
                                 samePersistedFields(Loaded(files.settingsFile, 3), Distinct(3));
        // Exactly one must hold; both false would mean a mix of old and new.
        ASSERT_NE(newProfiles, oldProfiles) << "a mix of old and new profiles";
        // New profiles must come with the default macros, old ones with the user's.
        EXPECT_EQ(Names(next), newProfiles ? defaults : mine);
        if (newProfiles) {
            // Once the profiles are new, the pending-macro mark in [Init] must be cleared.
            EXPECT_NE(ini::GetProfileString(files.settingsFile, "Init", "PendingMacroReset", 8), "1");
        }
    }
    EXPECT_TRUE(finished) << "the reset never ran to its end";
}

TEST_F(FactoryResetTest, MacrosComeFromDefaultFileAndAreSaved) {
    FactoryResetResult result = reset();

    EXPECT_TRUE(result.macrosReset);
    EXPECT_TRUE(messages.empty());
    const std::vector<std::string> defaults = {"Fire", "Reload"};
    EXPECT_EQ(Names(macros), defaults);
    // One refresh, after memory already holds the defaults.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(namesAtRefresh, defaults);
    MacroStore saved;
    LoadUserMacros(saved, files.userMacroFile, nullptr);
    EXPECT_EQ(Names(saved), defaults);
    // Record 1 matches the one in memory in full, event included, not only its name.
    EXPECT_EQ(saved.userMacros[1], macros.userMacros[1]);
}

TEST_F(FactoryResetTest, EndsWithApplyOfTheResetProfile) {
    FactoryResetResult result = reset();

    // One reset ends with one apply of 15 reports.
    EXPECT_EQ(result.applied.reportsSent, 15);
    EXPECT_TRUE(result.applied.fileSaved);
    EXPECT_EQ(log->reports.size(), 15u);
    const MouseSettings third = Distinct(13);
    // The first report carries button 0's hardware id and the device code of profile 3's button 0
    // function.
    EXPECT_EQ(log->reports[0][2], ButtonHardwareId[0]);
    EXPECT_EQ(log->reports[0][3], deviceFunctionCode(third.buttonFunction[0].load()));
    EXPECT_EQ(log->reports[14][1], 0x12);
    // The apply records profile 3 in [Init] and its snapshot in [Config6].
    EXPECT_EQ(ReadCurrentProfile(files.settingsFile), 3);
    EXPECT_TRUE(samePersistedFields(Loaded(files.settingsFile, 6), third));
    // The desktop pointer speed follows the applied dpiSpeed.
    EXPECT_EQ(desktop.speed, pointerSpeedOf(third.dpiSpeed));
}

TEST_F(FactoryResetTest, WithoutSelectedProfileProfileOneIsSelectedAndApplied) {
    // 0, 6 and -3 all lie outside 1..5.
    for (std::int32_t current : {0, 6, -3}) {
        settings.currentProfile = current;
        FactoryResetResult result = reset();
        EXPECT_EQ(settings.currentProfile.load(), 1) << current;
        // macroMode stays 1 across iterations because profile 1's factory values carry the macro
        // mode in memory.
        EXPECT_TRUE(samePersistedFields(settings, Factory(1))) << current;
        EXPECT_EQ(ReadCurrentProfile(files.settingsFile), 1) << current;
        EXPECT_EQ(result.applied.reportsSent, 15);
    }
    // front() is the first report of the first iteration; button 0's built-in code is 1, as the
    // saved factory file shows (K0=1).
    EXPECT_EQ(log->reports.front()[3], 1) << "left click on button 0";
}

TEST_F(FactoryResetTest, MissingFactorySectionsGiveProfileOneValues) {
    // Starts over without the fixture's factory sections, then adds only [CfgReset4].
    std::filesystem::remove(files.settingsFile);
    for (int p = 1; p <= 5; ++p)
        ASSERT_TRUE(SaveSettings(files.settingsFile, Distinct(p), p));
    WriteSection(files.settingsFile, "CfgReset4", Distinct(14));

    (void)reset();

    for (int p : {1, 2, 3, 5})
        EXPECT_TRUE(samePersistedFields(Loaded(files.settingsFile, p), Factory(1))) << "profile " << p;
    EXPECT_TRUE(samePersistedFields(Loaded(files.settingsFile, 4), Distinct(14)));
    // Selected profile 3 now holds built-in values, whose button 0 code is 1.
    EXPECT_EQ(settings.buttonFunction[0].load(), 1);
}

TEST_F(FactoryResetTest, MissingDefaultMacroFileKeepsUserMacros) {
    std::filesystem::remove(files.defaultMacroFile);
    LoadUserMacros(macros, files.userMacroFile, nullptr);
    const std::string userFile = FileText(files.userMacroFile);

    FactoryResetResult result = reset();

    EXPECT_FALSE(result.macrosReset);
    // The sink gets exactly one message.
    EXPECT_EQ(messages, (std::vector<std::string>{"找不到配置文件"}));
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(Names(macros), (std::vector<std::string>{"Mine 1", "Mine 2", "Mine 3"}));
    EXPECT_EQ(FileText(files.userMacroFile), userFile);
    // A failed macro reset stops neither the profile reset nor the apply.
    EXPECT_TRUE(result.profilesSaved);
    EXPECT_EQ(result.applied.reportsSent, 15);
}

} // namespace
} // namespace tq580
