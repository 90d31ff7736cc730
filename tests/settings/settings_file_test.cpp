/*
 * Checks the settings file layer against literal INI texts: how LoadSettings turns key texts into
 * clamped numbers or zeros, which factory section a language flag picks, the key order and
 * line-preserving writes of SaveSettings and the single-key savers, how EditSavedProfile merges an
 * edit with the file and with factory values, and the [Init] and [Device] readers and writers.
 * Each test writes its own file into a TempFolder, so none depends on another.
 */
#include "settings/settings_file.h"

#include "ini/profile_strings.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace tq580 {
namespace {

using test::ReadAll;
using test::TempFolder;

// Built-in factory values in a default record.
MouseSettings Factory() {
    MouseSettings s;
    loadFactoryValues(s);
    return s;
}

TEST(LoadSettings, TextsBecomeNumbersByTheFileRules) {
    TempFolder folder;
    // Each key tests one text rule; the expectations below give the number each text becomes.
    auto file =
        folder.write("config.ini", "[Config1]\n"
                                   "K0=1\n"
                                   "K3=15abc\n"
                                   "K5= 41 \n"
                                   "DPI_LEVEL=2\n"
                                   "WHEEL_STATUS=1\n"
                                   "MACRO_MODE2=1\n"
                                   "DPI_SET0=260\n" // low 8 bits: 4
                                   "DPI_SET_EN0=0\n"
                                   "DPI_SET1=11\n"
                                   "DPI_SET_EN1=7\n"
                                   "DPI_SET3=123456789\n" // buffer 10: 9 characters, low 8 bits 21 -> 11
                                   "DPI_SET_EN3=-1\n"
                                   "LED_STATUS=2\n"
                                   "DPI_SPEED=300\n"
                                   "WHEEL_SPEED=9\n"
                                   "USB_SPEED=1\n"
                                   "FIRE_TIME=250ms\n"
                                   "[Config2]\n"
                                   "FIRE_TIME=12345\n");
    MouseSettings s;
    LoadSettings(file, s, 1, false, 0);
    EXPECT_EQ(s.buttonFunction[0], 1);
    // "15abc" reads as its leading digits, 15.
    EXPECT_EQ(s.buttonFunction[3], 15);
    // A leading space is skipped, giving 41.
    EXPECT_EQ(s.buttonFunction[5], 41);
    EXPECT_EQ(s.buttonFunction[7], 0); // missing
    EXPECT_EQ(s.dpiLevel, 2);
    EXPECT_EQ(s.wheelStatus, 1);
    EXPECT_EQ(s.macroMode, 1);
    // 260 keeps its low 8 bits, 4; the missing DPI_SET2 gives 0.
    EXPECT_EQ(s.dpiSet, (std::array<std::uint8_t, 4>{4, 11, 0, 11}));
    // Any nonzero enable text becomes 1: 7 and -1 alike.
    EXPECT_EQ(s.dpiSetEnabled, (std::array<std::uint8_t, 4>{0, 1, 0, 1})); // DPI_SET_EN2 missing
    EXPECT_EQ(s.ledStatus, 2);
    // DPI_SPEED keeps its low 8 bits too: 300 - 256 = 44.
    EXPECT_EQ(s.dpiSpeed, 44);
    EXPECT_EQ(pointerSpeedOf(s.dpiSpeed), 18);
    EXPECT_EQ(s.wheelSpeed, 9);
    EXPECT_EQ(s.usbSpeed, 1);
    // The trailing "ms" is ignored.
    EXPECT_EQ(s.fireTime, 250);

    LoadSettings(file, s, 2, false, 0);
    EXPECT_EQ(s.fireTime, 300); // "1234" read, then clamped to the 0-300 range
    // Loading profile 2 sets every field anew: its missing K0 becomes 0, not profile 1's 1.
    EXPECT_EQ(s.buttonFunction[0], 0);
}

TEST(LoadSettings, MissingFileOrSectionGivesZeros) {
    TempFolder folder;
    auto file = folder.write("config.ini", "[Config1]\nK0=1\n");
    // A missing file and profile 0, which has no section, must both give zeros.
    for (const auto& [path, profile] : {std::pair{folder.file("none.ini"), 1}, std::pair{file, 0}}) {
        // Starts from factory values with macro mode 1, so any field the loader left alone would
        // fail the check.
        MouseSettings s = Factory();
        s.macroMode = 1;
        LoadSettings(path, s, profile, false, 0);
        MouseSettings zero;
        EXPECT_TRUE(samePersistedFields(s, zero)) << path << " " << profile;
    }
}

TEST(LoadSettings, LeavesCurrentProfileAndDerivedFieldsAlone) {
    TempFolder folder;
    auto file = folder.write("config.ini", "[Config3]\nK0=14\nLED_STATUS=1\nDPI_SET0=0\n");
    MouseSettings s;
    s.currentProfile = 3;
    s.appliedLedStatus = 2;
    s.appliedDpiCode = {5, 7, 11, 14};
    s.cyclesUsbSpeed[0] = false;
    // Only persisted fields change; the selected profile and the applied fields stay.
    LoadSettings(file, s, 3, false, 0);
    EXPECT_EQ(s.buttonFunction[0], 14);
    EXPECT_EQ(s.currentProfile, 3);
    EXPECT_EQ(s.appliedLedStatus, 2);
    EXPECT_EQ(s.appliedDpiCode, (std::array<DpiCode, 4>{5, 7, 11, 14}));
    EXPECT_FALSE(s.cyclesUsbSpeed[0]);
}

TEST(LoadSettings, OutOfRangeValuesNeverIndexPastATable) {
    TempFolder folder;
    auto file = folder.write("config.ini", "[Config1]\nK0=-1\nK1=53\nK2=52\nDPI_LEVEL=4\nDPI_SET2=12\n"
                                           "LED_STATUS=9\nUSB_SPEED=300\nFIRE_TIME=-5\nWHEEL_STATUS=3\n"
                                           "MACRO_MODE2=-1\n");
    MouseSettings s;
    LoadSettings(file, s, 1, false, 0);
    // Button codes outside 1..52 become 0 instead of being clamped, -1 and 53 alike, while 52 is
    // kept.
    EXPECT_EQ(s.buttonFunction[0], 0);
    EXPECT_EQ(s.buttonFunction[1], 0);
    EXPECT_EQ(s.buttonFunction[2], 52);
    // The other fields clamp to their top: level 4 gives 3, step 12 gives 11, LED 9 gives 3, USB
    // 300 gives 3, fire time -5 gives 0.
    EXPECT_EQ(s.dpiLevel, 3);
    EXPECT_EQ(s.dpiSet[2], 11);
    EXPECT_EQ(s.ledStatus, 3);
    EXPECT_EQ(s.usbSpeed, 3);
    EXPECT_EQ(s.fireTime, 0);
    // Wheel status 3 and macro mode -1 both read as 1.
    EXPECT_EQ(s.wheelStatus, 1);
    EXPECT_EQ(s.macroMode, 1);
}

TEST(LoadSettings, FactorySectionFollowsTheLanguageFlag) {
    TempFolder folder;
    auto file = folder.write("config.ini", "[Init]\nVER_SEL=2\n[CfgReset5]\nK0=31\n[CfgReset_EN5]\nK0=32\n"
                                           "[CfgReset2]\nK0=33\n[Config5]\nK0=34\n");
    struct Case {
        std::int32_t profile;
        bool factory;
        std::uint8_t languageFlag;
        ButtonFunctionCode expected;
    } cases[] = {
        {5, true, 1, 32}, // English
        {5, true, 2, 31}, // English too, but the flag is not exactly 1
        {5, true, 0, 31}, // Chinese
        {2, true, 1, 33}, {5, false, 1, 34}, {3, true, 1, 0},
    };
    // [CfgReset2] serves profile 2 with flag 1, [Config5] is read when factory is false, and
    // profile 3, lacking [CfgReset3], gets 0.
    for (const auto& c : cases) {
        MouseSettings s;
        LoadSettings(file, s, c.profile, c.factory, c.languageFlag);
        EXPECT_EQ(s.buttonFunction[0], c.expected)
            << c.profile << " factory " << c.factory << " flag " << int(c.languageFlag);
    }
    // VER_SEL=2 is an English interface, yet profile 5 resets from [CfgReset5].
    MouseSettings english;
    // ReadLanguageSetting returns 2 here, which is not exactly 1, so [CfgReset5] is used.
    LoadSettings(file, english, 5, true, ReadLanguageSetting(file));
    EXPECT_EQ(english.buttonFunction[0], 31);
    EXPECT_EQ(FactorySectionName(5, 1), "CfgReset_EN5");
    EXPECT_EQ(FactorySectionName(5, 2), "CfgReset5");
    EXPECT_EQ(ProfileSectionName(7), "Config7");
}

TEST(SaveSettings, NewFileHoldsTheKeysInTableOrder) {
    TempFolder folder;
    auto file = folder.file("config.ini");
    MouseSettings s = Factory();
    s.macroMode = 1;
    s.dpiSetEnabled[1] = 0;
    s.dpiSpeed = 44;
    ASSERT_TRUE(SaveSettings(file, s, 1));
    // LF endings and only [Config1]; the values are the built-in factory values with macro mode,
    // step 1's enable flag and DPI speed changed.
    EXPECT_EQ(ReadAll(file), "[Config1]\n"
                             "K0=1\nK1=2\nK2=3\nK3=15\nK4=16\nK5=5\nK6=4\nK7=13\n"
                             "DPI_LEVEL=0\nWHEEL_STATUS=0\nMACRO_MODE2=1\n"
                             "DPI_SET0=4\nDPI_SET_EN0=1\nDPI_SET1=6\nDPI_SET_EN1=0\n"
                             "DPI_SET2=8\nDPI_SET_EN2=1\nDPI_SET3=10\nDPI_SET_EN3=1\n"
                             "LED_STATUS=0\nDPI_SPEED=44\nWHEEL_SPEED=2\nUSB_SPEED=2\nFIRE_TIME=50\n");
}

TEST(SaveSettings, RoundTripAndNormalisedEnableFlag) {
    TempFolder folder;
    auto file = folder.write("config.ini", "[Init]\nCurConfig=4\n[Config4]\nDPI_SET_EN1=7\nEXTRA=keep\n");
    MouseSettings s;
    LoadSettings(file, s, 4, false, 0);
    // The text 7 loads as 1 and is written back as "1".
    EXPECT_EQ(s.dpiSetEnabled[1], 1);
    ASSERT_TRUE(SaveSettings(file, s, 4));
    EXPECT_EQ(ini::GetProfileString(file, "Config4", "DPI_SET_EN1", 10), "1");
    // Unknown keys in the section survive a save, and [Init] is not touched.
    EXPECT_EQ(ini::GetProfileString(file, "Config4", "EXTRA", 10), "keep");
    EXPECT_EQ(ReadCurrentProfile(file), 4);

    // Edge values: top button code 52, level 3, fire time 300, wheel speed 0.
    MouseSettings edited = Factory();
    edited.buttonFunction[6] = 52;
    edited.dpiLevel = 3;
    edited.dpiSet = {0, 11, 7, 9};
    edited.dpiSetEnabled = {0, 1, 0, 1};
    edited.wheelStatus = 1;
    edited.macroMode = 1;
    edited.ledStatus = 3;
    edited.dpiSpeed = 9;
    edited.wheelSpeed = 0;
    edited.usbSpeed = 3;
    edited.fireTime = 300;
    ASSERT_TRUE(SaveSettings(file, edited, 4));
    MouseSettings loaded;
    LoadSettings(file, loaded, 4, false, 0);
    EXPECT_TRUE(samePersistedFields(loaded, edited));
}

TEST(SaveSettings, SingleKeySavesTouchOneLineOnly) {
    TempFolder folder;
    const std::string before = "; settings\r\n[config2]\r\nk0 = 1\r\nDpi_Level = 0\r\nUSB_SPEED=2\r\n\r\n"
                               "[Config6]\r\nDPI_LEVEL=1\r\n";
    auto file = folder.write("config.ini", before);
    MouseSettings s;
    s.dpiLevel = 3;
    s.usbSpeed = 0;
    // Section and key match case-insensitively; only the value after "= " changes, while spacing,
    // CRLF, the comment and [Config6]'s DPI_LEVEL stay as they were.
    ASSERT_TRUE(SaveDpiLevel(file, s, 2));
    EXPECT_EQ(ReadAll(file), "; settings\r\n[config2]\r\nk0 = 1\r\nDpi_Level = 3\r\nUSB_SPEED=2\r\n\r\n"
                             "[Config6]\r\nDPI_LEVEL=1\r\n");
    ASSERT_TRUE(SaveUsbSpeed(file, s, 2));
    EXPECT_EQ(ReadAll(file), "; settings\r\n[config2]\r\nk0 = 1\r\nDpi_Level = 3\r\nUSB_SPEED=0\r\n\r\n"
                             "[Config6]\r\nDPI_LEVEL=1\r\n");
}

TEST(SaveSettings, EditOfTheSavedProfileWritesOnlyWhatItChanged) {
    TempFolder folder;
    const auto file = folder.file("config.ini");
    MouseSettings saved;
    loadFactoryValues(saved);
    ASSERT_TRUE(SaveSettings(file, saved, 2));
    // Another writer changed K4 after this record was read.
    ASSERT_TRUE(ini::WriteProfileString(file, "Config2", "K4", "22"));
    MouseSettings stale = saved;
    const auto before = ReadAll(file);

    // The edit is applied to the profile as re-read from the file, and only keys it changed are
    // written, so the other writer's K4=22 survives.
    auto result = EditSavedProfile(file, 2, stale, 0, [](MouseSettings& s) {
        s.buttonFunction[3] = 24;
        return true;
    });
    ASSERT_TRUE(result) << result.message;
    EXPECT_EQ(ini::GetProfileString(file, "Config2", "K3", 5), "24");
    EXPECT_EQ(ini::GetProfileString(file, "Config2", "K4", 5), "22");
    EXPECT_EQ(stale.buttonFunction[4].load(), 22) << "the record holds the file's values after the edit";

    // A refused edit writes nothing.
    const auto edited = ReadAll(file);
    ASSERT_NE(edited, before);
    // Returning false refuses the edit; the call still reports success and writes nothing.
    ASSERT_TRUE(EditSavedProfile(file, 2, stale, 0, [](MouseSettings& s) {
        s.fireTime = 300;
        return false;
    }));
    EXPECT_EQ(ReadAll(file), edited);
}

TEST(SaveSettings, AnEditOfAProfileWithoutItsSectionStartsFromItsFactoryValues) {
    TempFolder folder;
    const auto file = folder.file("config.ini");
    MouseSettings factory3;
    loadFactoryValues(factory3);
    factory3.buttonFunction[1] = 7;
    factory3.fireTime = 55;
    // The shipped factory section of profile 3, and no [Config3].
    ASSERT_TRUE(ini::WriteProfileStrings(file, "CfgReset3", SettingsKeyValues(factory3)));

    MouseSettings record; // zeros: whatever the caller held
    // The record's contents are not used: with no [Config3], the edit starts from [CfgReset3].
    ASSERT_TRUE(EditSavedProfile(file, 3, record, 0, [](MouseSettings& s) {
        s.fireTime = 120;
        return true;
    }));
    MouseSettings expected = factory3;
    expected.fireTime = 120;
    EXPECT_TRUE(samePersistedFields(record, expected));
    MouseSettings reloaded;
    LoadSettings(file, reloaded, 3, false, 0);
    // The new [Config3] reloads as factory3 plus the one edit.
    EXPECT_TRUE(samePersistedFields(reloaded, expected)) << ReadAll(file);
}

// A section is there when its header is: a hand edit that left out K0, or
// emptied it, is still the user's profile. Each key it has is read by the
// text rule, each it lacks takes the factory profile's value, and an edit
// writes only the key edited, never the factory values over the user's.
TEST(SaveSettings, AHandEditedSectionWithoutK0IsReadAndKeptAsWritten) {
    // Profile 3's factory section, used by the last two cases.
    const std::string factory3 = "[CfgReset3]\nK0=1\nK1=7\nK3=16\nFIRE_TIME=55\nMACRO_MODE2=0\n";
    // Missing keys come from the built-in values for profile 1 (K1 2, K3 15, fire time 50); for
    // profile 3 from [CfgReset3] (K1 7, fire time 55) and, where that lacks a key, the built-in
    // values (K0 1, K3 15). Of two same-named sections the first wins.
    const struct {
        const char* name;
        std::string file;
        std::int32_t profile;
        std::int32_t k0, k1, k3, fireTime;
    } cases[] = {
        {"no K0", "[Config1]\nK3=24\nFIRE_TIME=123\n", 1, 1, 2, 24, 123},
        {"K0 empty: 0 by the text rule", "[Config1]\nK0=\nK3=24\nFIRE_TIME=123\n", 1, 0, 2, 24, 123},
        {"header in another case, K0 blank", "[config1]\nk0 = \nk3=24\nfire_time=123\n", 1, 0, 2, 24, 123},
        {"first of two sections", "[Config1]\nK3=24\nFIRE_TIME=123\n[Config1]\nK0=9\nK3=2\n", 1, 1, 2, 24,
         123},
        {"only a key the mouse changed", "[Config1]\nDPI_LEVEL=2\n", 1, 1, 2, 15, 50},
        {"profile 3 over its factory section", factory3 + "[Config3]\nK3=24\n", 3, 1, 7, 24, 55},
        {"profile 3, factory section without K0", "[CfgReset3]\nK1=7\n[Config3]\nFIRE_TIME=123\n", 3, 1, 7,
         15, 123},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto file = folder.write("config.ini", c.file);
        MouseSettings loaded;
        // Reads from a parsed document rather than a path.
        LoadProfileOrFactory(ini::IniDocument::Load(file), loaded, c.profile, 0);
        EXPECT_EQ(loaded.buttonFunction[0].load(), c.k0);
        EXPECT_EQ(loaded.buttonFunction[1].load(), c.k1);
        EXPECT_EQ(loaded.buttonFunction[3].load(), c.k3);
        EXPECT_EQ(loaded.fireTime, c.fireTime);

        MouseSettings edited;
        // The edit starts from a default record and changes only DPI_SPEED.
        ASSERT_TRUE(EditSavedProfile(file, c.profile, edited, 0, [](MouseSettings& s) {
            s.dpiSpeed = 7;
            return true;
        }));
        // The one key edited is added to the user's section; nothing else changes.
        std::string expected = c.file;
        // "onfig1]\n" matches both [Config1] and [config1]. The key is expected at the end of the
        // first matching section, before the next '[' or at the file's end; in "first of two
        // sections" it lands before the second [Config1].
        const std::string header = c.profile == 1 ? "onfig1]\n" : "[Config3]\n";
        const auto end = expected.find('[', expected.find(header) + 1);
        expected.insert(end == std::string::npos ? expected.size() : end, "DPI_SPEED=7\n");
        EXPECT_EQ(ReadAll(file), expected);
    }
}

TEST(InitValues, LanguageAndCurrentProfile) {
    // At most 4 characters are read, so "12345" gives 1234; the language is that number's low 8
    // bits: 256 gives 0, 257 gives 1, 1234 - 4 * 256 = 210, -1 gives 255. Empty or non-numeric
    // text gives 0.
    struct Case {
        std::string_view text;
        std::uint8_t language;
        std::int32_t profile;
    } cases[] = {
        {"1", 1, 1},      {"2", 2, 2},     {"0", 0, 0},     {"", 0, 0},
        {"abc", 0, 0},    {"256", 0, 256}, {"257", 1, 257}, {"12345", 210, 1234}, // 4 characters read
        {" -1", 255, -1},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        auto file = folder.write("config.ini", "[Init]\nVER_SEL=" + std::string(c.text) +
                                                   "\nCurConfig=" + std::string(c.text) + "\n");
        EXPECT_EQ(ReadLanguageSetting(file), c.language) << c.text;
        EXPECT_EQ(ReadCurrentProfile(file), c.profile) << c.text;
        const auto parsed = ini::IniDocument::Load(file);
        // The file overloads and the parsed-document overloads must agree.
        EXPECT_EQ(ReadLanguageSetting(parsed), c.language) << c.text;
        EXPECT_EQ(ReadCurrentProfile(parsed), c.profile) << c.text;
    }
    auto missing = folder.file("none.ini");
    EXPECT_EQ(ReadLanguageSetting(missing), 0);
    EXPECT_EQ(ReadCurrentProfile(missing), 0);

    // The writers create the missing file and its [Init] section.
    ASSERT_TRUE(WriteLanguageSetting(missing, true));
    ASSERT_TRUE(WriteCurrentProfile(missing, 3));
    EXPECT_EQ(ReadLanguageSetting(missing), 1);
    EXPECT_EQ(ReadCurrentProfile(missing), 3);
    ASSERT_TRUE(WriteLanguageSetting(missing, false));
    // Keys stay in the order first written; VER_SEL is rewritten in place as 0.
    EXPECT_EQ(ReadAll(missing), "[Init]\nVER_SEL=0\nCurConfig=3\n");
}

TEST(DeviceIds, DecimalOrHexBothRequired) {
    // Hex needs 0x or 0X, and section and key names match in any case with spaces allowed. A value
    // above 0xFFFF, a negative, mixed digits, a bare 0x, an empty value, a 21-digit text, a
    // missing key or the wrong section each give nullopt.
    struct Case {
        std::string_view content;
        std::optional<std::pair<std::uint16_t, std::uint16_t>> expected;
    } cases[] = {
        {"[Device]\nVendorId=0x1A2b\nProductId=4660\n",
         std::pair<std::uint16_t, std::uint16_t>{0x1A2B, 4660}},
        {"[device]\nvendorid = 0XFFFF\nPRODUCTID=0\n", std::pair<std::uint16_t, std::uint16_t>{0xFFFF, 0}},
        {"[Device]\nVendorId=0x1A2B\n", std::nullopt},
        {"[Device]\nVendorId=65536\nProductId=1\n", std::nullopt},
        {"[Device]\nVendorId=0x10000\nProductId=1\n", std::nullopt},
        {"[Device]\nVendorId=-1\nProductId=1\n", std::nullopt},
        {"[Device]\nVendorId=12ab\nProductId=1\n", std::nullopt},
        {"[Device]\nVendorId=0x\nProductId=1\n", std::nullopt},
        {"[Device]\nVendorId=\nProductId=1\n", std::nullopt},
        {"[Device]\nVendorId=000000000000000000001\nProductId=1\n", std::nullopt},
        {"[Init]\nVendorId=1\nProductId=1\n", std::nullopt},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        auto ids = ReadDeviceIds(folder.write("config.ini", c.content));
        ASSERT_EQ(ids.has_value(), c.expected.has_value()) << c.content;
        if (ids) {
            EXPECT_EQ(ids->vendorId, c.expected->first) << c.content;
            EXPECT_EQ(ids->productId, c.expected->second) << c.content;
        }
    }
    // A missing file gives no ids.
    EXPECT_FALSE(ReadDeviceIds(folder.file("none.ini")));
}

} // namespace
} // namespace tq580
