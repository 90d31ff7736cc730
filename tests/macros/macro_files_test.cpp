/*
 * Checks the macro file layer: saving and loading user macros in an INI-style [Macros] section,
 * turning one record into a fixed-width value string and back, and building file paths from a
 * language flag. A value is a run of three-digit decimal fields. The first 40 fields hold 20
 * UTF-16 name units as low/high byte pairs. Four header fields follow (looping, loop count low,
 * loop count high, event count), then 255 events of four fields each (code, kind, delay low, delay
 * high). The fixture collects each message a loader sends to the sink, so tests can require
 * silence or an exact report.
 */
#include "macros/macro_files.h"

#include "ini/profile_strings.h"
#include "macros/key_table.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tq580 {
namespace {

void WriteText(const std::filesystem::path& path, const std::string& text) {
    // Binary mode writes the bytes exactly, so hand-written CRLF line ends reach the reader
    // unchanged.
    std::ofstream(path, std::ios::binary) << text;
}

std::string Repeat(const std::string& s, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

// A record with every field and all 255 event slots set to something distinct.
MacroRecord PatternRecord(int seed, std::string name) {
    MacroRecord r;
    r.name = std::move(name);
    r.looping = static_cast<std::uint8_t>(seed % 2);
    r.loopCount = static_cast<std::uint16_t>(1000 * seed + 7);
    r.eventCount = static_cast<std::uint8_t>(10 + seed);
    for (std::size_t k = 0; k < r.events.size(); ++k) {
        r.events[k].code = static_cast<std::uint8_t>((k * 7 + static_cast<std::size_t>(seed)) % 256);
        r.events[k].kind = static_cast<std::uint8_t>(1 + k % 3);
        // Every field depends on the seed, so a swapped or dropped byte shows up; seed 2 gives
        // looping 0, loopCount 2007 and eventCount 12. The factor 257 makes both delay bytes vary,
        // and the last slot, k=254, gives 65278 + seed, which still fits in 16 bits.
        r.events[k].delayMs = static_cast<std::uint16_t>(k * 257 + static_cast<std::size_t>(seed));
    }
    return r;
}

// What a code reads back as: stored as a virtual-key code, read through VkToUsage.
MacroRecord AfterFile(MacroRecord r) {
    // Codes are stored as virtual keys and read back through the reverse table, so some codes come
    // back changed. The expected record goes through the same round trip rather than assuming
    // every code survives.
    for (MacroEvent& e : r.events)
        e.code = VkToUsage(UsageToVk(e.code));
    return r;
}

class MacroFiles : public ::testing::Test {
  protected:
    test::TempFolder folder;
    std::vector<std::string> messages;
    MessageSink sink = [this](std::string_view text) { messages.emplace_back(text); };
};

TEST_F(MacroFiles, RoundTripKeepsNamesHeadersAndAllEventSlots) {
    MacroStore store;
    // The names cover ASCII, CJK, the 19-unit maximum and an emoji surrogate pair, so the
    // byte-pair name fields see more than one byte per unit.
    const std::vector<std::string> names = {"Ab", "连招一", std::string(19, 'z'), "😀 smile"};
    for (std::size_t i = 0; i < names.size(); ++i)
        store.userMacros[i] = PatternRecord(static_cast<int>(i), names[i]);
    store.userMacroCount = static_cast<std::int16_t>(names.size());
    const auto path = folder / "Macro_EN.dat";
    ASSERT_TRUE(SaveUserMacros(store, path));

    MacroStore loaded;
    EXPECT_EQ(LoadUserMacros(loaded, path, sink), 4);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(loaded.userMacroCount, 4);
    // After a load, currentMacro points at the last loaded macro: a count of 4 gives index 3.
    EXPECT_EQ(loaded.currentMacro, 3);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(loaded.userMacros[i], AfterFile(store.userMacros[i])) << i;
    EXPECT_EQ(loaded.userMacros[4], MacroRecord{});
}

TEST_F(MacroFiles, CodesTravelAsVirtualKeys) {
    MacroRecord r;
    r.eventCount = 5;
    r.events[0].code = 4;   // A -> 65
    r.events[1].code = 118; // MENU has no virtual-key code: 118, read back as F7
    r.events[2].code = 240; // mouse buttons stay as they are
    r.events[3].code = 242;
    r.events[4].code = 53; // no row: 53, which is the virtual key of "5"
    const std::string value = EncodeMacroValue(r);
    // The code field of event k starts at field 44 + 4k, so events 0, 1 and 2 begin at characters
    // 3*44, 3*48 and 3*52.
    EXPECT_EQ(value.substr(3 * 44, 3), "065");
    EXPECT_EQ(value.substr(3 * 48, 3), "118");
    EXPECT_EQ(value.substr(3 * 52, 3), "240");

    const MacroRecord back = DecodeMacroValue(value);
    EXPECT_EQ(back.events[0].code, 4);
    EXPECT_EQ(back.events[1].code, 64);
    EXPECT_EQ(KeyName(back.events[1].code), "F7");
    EXPECT_EQ(back.events[2].code, 240);
    EXPECT_EQ(back.events[3].code, 242);
    EXPECT_EQ(back.events[4].code, 34);
}

// The example of the format, written by hand as the original program writes it.
TEST_F(MacroFiles, ReadsAndWritesTheOriginalFormat) {
    const std::string value =
        "065000098000" + Repeat("000", 36) + "000001000001" + "065001030000" + Repeat("000000000000", 254);
    ASSERT_EQ(value.size(), kMacroValueChars);
    const auto path = folder / "original.dat";
    WriteText(path, "[Macros]\r\nmacroNum=1\r\n0=" + value + "\r\n");

    MacroStore store;
    ASSERT_EQ(LoadUserMacros(store, path, sink), 1);
    MacroRecord expected;
    expected.name = "Ab";
    expected.loopCount = 1;
    expected.eventCount = 1;
    expected.events[0] = {4, kPress, 30};
    EXPECT_EQ(store.userMacros[0], expected);
    EXPECT_EQ(store.currentMacro, 0);

    // Encoding the loaded record must rebuild the hand-written string byte for byte.
    EXPECT_EQ(EncodeMacroValue(expected), value);
    const auto ours = folder / "ours.dat";
    ASSERT_TRUE(SaveUserMacros(store, ours));
    EXPECT_EQ(ini::GetProfileString(ours, "Macros", "0", 4000), value);
    EXPECT_EQ(ini::GetProfileString(ours, "Macros", "macroNum", 10), "1");
}

TEST_F(MacroFiles, ReadsFieldsLikeTheOriginal) {
    struct Case {
        const char* label;
        std::string header; // fields 40-43 (looping, loop low, loop high, eventCount)
        int looping, loopCount, eventCount;
    };
    // Each field is read from its own three characters, and only the low 8 bits are kept: 300
    // becomes 44, 256 becomes 0, and 511 as the high byte gives 0xFF00. A non-digit ends a field,
    // so '0a5' reads 0, ' 7x' reads 7, and '-01' reads -1, which is kept as 255. A value that ends
    // after '00102' sets looping 1 and loop low 2 and leaves the rest zero.
    const Case cases[] = {
        {"plain", "001010001003", 1, 266, 3},
        {"above 255 keeps low 8 bits", "300256511000", 44, 0xFF00, 0},
        {"non-digit ends a field",
         "0a5 7x"
         "-01"
         "012",
         0, 7 | (255 << 8), 12},
        {"cut in the middle of a field", "00102", 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The prefix is the name 'A' spread over the 40 name fields; the case's header follows
        // with no event fields.
        const MacroRecord r = DecodeMacroValue("065000" + Repeat("000", 38) + c.header);
        EXPECT_EQ(r.name, "A");
        EXPECT_EQ(r.looping, c.looping);
        EXPECT_EQ(r.loopCount, c.loopCount);
        EXPECT_EQ(r.eventCount, c.eventCount);
        EXPECT_EQ(r.events[0], MacroEvent{});
    }
}

TEST_F(MacroFiles, NameWithoutNulIsCutToNineteenUnits) {
    // Twenty 'B' units fill every name field with no zero unit. The decoder keeps only 19 of them,
    // so re-encoding writes zeros into the 20th unit, fields 38 and 39.
    const MacroRecord r = DecodeMacroValue(Repeat("066000", 20));
    EXPECT_EQ(r.name, std::string(19, 'B'));
    EXPECT_EQ(EncodeMacroValue(r).substr(3 * 38, 6), "000000");
}

TEST_F(MacroFiles, ValueCutShortAfterTheHeaderLoadsWithZeroEvents) {
    const auto path = folder / "short.dat";
    WriteText(path, "[Macros]\nmacroNum=1\n0=065000" + Repeat("000", 38) + "001005000009\n");
    MacroStore store;
    // This stale event must be cleared, which shows that a load replaces the whole record and not
    // just the fields present.
    store.userMacros[0].events[3] = {9, 9, 9};
    ASSERT_EQ(LoadUserMacros(store, path, sink), 1);
    const MacroRecord& r = store.userMacros[0];
    EXPECT_EQ(r.name, "A");
    EXPECT_EQ(r.looping, 1);
    EXPECT_EQ(r.loopCount, 5);
    // The header's event count of 9 is kept as read, although every event slot loads empty.
    EXPECT_EQ(r.eventCount, 9);
    for (const MacroEvent& e : r.events)
        EXPECT_EQ(e, MacroEvent{});
}

TEST_F(MacroFiles, CountIsReadFromTwoCharactersAndKeptWithinTheSlots) {
    struct Case {
        const char* countLine; // nullptr: no "macroNum" key
        bool user;
        int loaded;
        int currentMacro;
    };
    // The count comes from at most two characters of macroNum, so '123' reads as 12 and '4x' as 4;
    // a negative or missing count gives 0. User loads stop at 12 and const loads at 13, even
    // though the file has keys 0 to 19. currentMacro is the count minus one, or 0 when nothing
    // loads.
    const Case cases[] = {
        {"macroNum=123", true, 12, 11}, {"macroNum=3", true, 3, 2},    {"macroNum=0", true, 0, 0},
        {nullptr, true, 0, 0},          {"macroNum=-5", true, 0, 0},   {"macroNum=99", true, 12, 11},
        {"macroNum=4x", true, 4, 3},    {"macroNum=99", false, 13, 0}, {"macroNum=2", false, 2, 0},
    };
    std::string keys;
    for (int i = 0; i < 20; ++i)
        keys += std::to_string(i) + "=" + Repeat("065", 1) + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countLine ? c.countLine : "no key");
        const auto path = folder / "count.dat";
        WriteText(path,
                  std::string("[Macros]\n") + (c.countLine ? std::string(c.countLine) + "\n" : "") + keys);
        MacroStore store;
        const int n = c.user ? LoadUserMacros(store, path, sink) : LoadConstMacros(store, path, sink);
        EXPECT_EQ(n, c.loaded);
        if (c.user) {
            EXPECT_EQ(store.userMacroCount, c.loaded);
            EXPECT_EQ(store.currentMacro, c.currentMacro);
            EXPECT_EQ(store.userMacros[kBlankSlot], MacroRecord{}) << "the blank slot stays zero";
            for (int i = 0; i < kMaxUserMacros; ++i)
                EXPECT_EQ(store.userMacros[static_cast<std::size_t>(i)].name, i < c.loaded ? "A" : "");
        } else {
            EXPECT_EQ(store.constMacroCount, c.loaded);
            EXPECT_EQ(store.userMacroCount, 0);
            for (int i = 0; i < kConstMacroSlots; ++i)
                EXPECT_EQ(store.constMacros[static_cast<std::size_t>(i)].name, i < c.loaded ? "A" : "");
        }
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(MacroFiles, MissingFileReportsAndLoadsNothing) {
    MacroStore store;
    store.userMacroCount = 2;
    store.currentMacro = 1;
    store.userMacros[0].name = "kept";
    EXPECT_EQ(LoadUserMacros(store, folder / "absent.dat", sink), 0);
    // A missing file sends one message and resets the count and currentMacro to 0, but leaves the
    // stored records as they were.
    EXPECT_EQ(messages, std::vector<std::string>{"找不到配置文件"});
    EXPECT_EQ(store.userMacroCount, 0);
    EXPECT_EQ(store.currentMacro, 0);
    EXPECT_EQ(store.userMacros[0].name, "kept");

    store.constMacroCount = 3;
    EXPECT_EQ(LoadConstMacros(store, folder / "constMacro.dat", sink), 0);
    EXPECT_EQ(store.constMacroCount, 0);
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(MacroFiles, SavingFewerMacrosLeavesOldKeysThatReadersIgnore) {
    const auto path = folder / "Macro_CN.dat";
    MacroStore five;
    for (int i = 0; i < 5; ++i)
        five.userMacros[static_cast<std::size_t>(i)] = PatternRecord(i, "m" + std::to_string(i));
    five.userMacroCount = 5;
    ASSERT_TRUE(SaveUserMacros(five, path));
    five.userMacroCount = 3;
    five.userMacros[0].name = "renamed";
    ASSERT_TRUE(SaveUserMacros(five, path));

    // Saving three macros rewrites macroNum, but keys 3 and 4 from the earlier save stay in the
    // file at full length.
    EXPECT_EQ(ini::GetProfileString(path, "Macros", "macroNum", 10), "3");
    EXPECT_EQ(ini::GetProfileString(path, "Macros", "3", 4000).size(), kMacroValueChars);
    EXPECT_EQ(ini::GetProfileString(path, "Macros", "4", 4000).size(), kMacroValueChars);
    MacroStore loaded;
    EXPECT_EQ(LoadUserMacros(loaded, path, sink), 3);
    EXPECT_EQ(loaded.userMacros[0].name, "renamed");
    // The loader reads only keys 0 to 2, so the leftover key 3 never reaches slot 3.
    EXPECT_EQ(loaded.userMacros[3], MacroRecord{});
}

TEST(MacroFilePaths, FollowTheLanguageFlag) {
    const std::filesystem::path program = "/opt/tq580";
    // Any nonzero language flag picks the English file; only 0 picks the Chinese one.
    EXPECT_EQ(UserMacroFilePath(program, 1), "/opt/tq580/Macro_EN.dat");
    EXPECT_EQ(UserMacroFilePath(program, 7), "/opt/tq580/Macro_EN.dat");
    EXPECT_EQ(UserMacroFilePath(program, 0), "/opt/tq580/Macro_CN.dat");
    EXPECT_EQ(ConstMacroFilePath(program), "/opt/tq580/constMacro.dat");
    // The default file sits in a language subfolder of the folder passed in, not of the program
    // folder.
    EXPECT_EQ(DefaultMacroFilePath(program / "skins", 1), "/opt/tq580/skins/INI_EN/defMacro.dat");
    EXPECT_EQ(DefaultMacroFilePath(program / "skins", 0), "/opt/tq580/skins/INI_CN/defMacro.dat");
}

} // namespace
} // namespace tq580
