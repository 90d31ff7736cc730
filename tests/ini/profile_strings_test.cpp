/*
 * Tests the INI reader and writer on files as people and other programs leave them: odd case,
 * blanks, quotes, comments, duplicate sections and keys, NUL bytes, UTF-8 with or without BOM,
 * UTF-16 in either byte order, and LF, CRLF or lone CR endings. Reads go through GetProfileString
 * on a file and through an IniDocument parsed or loaded once, and the two must agree. Writes are
 * checked byte for byte: only the edited value changes, new keys go after a section's last key
 * line, and new sections are set off by a blank line. Batched and update writes must equal one
 * write per key, and one bad entry refuses the whole pass.
 */
#include "ini/profile_strings.h"

#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tq580::ini {
namespace {

using test::ReadAll;
using test::TempFolder;

// UTF-8 text (BMP only) as UTF-16LE with BOM, the way a Windows editor saves it.
std::string AsUtf16Le(std::string_view utf8) {
    std::string out = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        std::uint32_t cp;
        // The lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two, otherwise
        // three. For example 'A' becomes the bytes 0x41 0x00, and each three-byte CJK character
        // becomes one two-byte unit.
        if (c < 0x80) {
            cp = c;
            i += 1;
        } else if (c < 0xE0) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            i += 2;
        } else {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            i += 3;
        }
        out += static_cast<char>(cp & 0xFF);
        out += static_cast<char>(cp >> 8);
    }
    return out;
}

// UTF-16LE bytes as UTF-16BE: each unit's two bytes (the BOM's too) swapped.
std::string Swapped(std::string bytes) {
    // Example: the BOM FF FE becomes FE FF; an odd last byte is left in place.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

// A hand-edited file: odd case, blanks, comments, quotes, stray lines,
// duplicates, a key before any section.
constexpr std::string_view HandWritten = "orphan=before any section\n"
                                         "; a comment line\n"
                                         "[Init]\n"
                                         "CurConfig = 3 \n"
                                         "  ver_sel=1\n"
                                         "a line without equals sign\n"
                                         "[ config1 ]\n"
                                         "K0\t=\t15abc\t\n"
                                         "K0=99\n"
                                         "QUOTED=\"  spaced  \"\n"
                                         "SINGLE='x'\n"
                                         "HALF=\"open\n"
                                         "EMPTY=\n"
                                         "; K5=5\n"
                                         "[Config1]\n"
                                         "K1=second section of the same name\n"
                                         "[Name]\n"
                                         "title=宏编程电竞鼠标\n";

// One expected read: what both the file read and the parsed document must return for this section
// and key.
struct ReadCase {
    std::string_view section;
    std::string_view key;
    std::string_view expected;
};

// Names match without case, so Init, INIT and init all find [Init]. The empty section name finds
// nothing, not even the key written above every section.
const ReadCase HandWrittenReads[] = {
    {"Init", "CurConfig", "3"},
    {"INIT", "VER_SEL", "1"},
    {"init", "Ver_Sel", "1"},
    {"Config1", "k0", "15abc"},          // blanks trimmed, first of two lines wins
    {"Config1", "QUOTED", "  spaced  "}, // one pair of quotes removed, inner blanks kept
    {"Config1", "single", "x"},
    {"Config1", "HALF", "\"open"},
    {"Config1", "EMPTY", ""},
    {"Config1", "K5", ""},  // commented out
    {"Config1", "K1", ""},  // only in the later duplicate section
    {"Init", "orphan", ""}, // before any section
    {"", "orphan", ""},
    {"Init", "a line without equals sign", ""},
    {"Missing", "K0", ""},
    {"Name", "TITLE", "宏编程电竞鼠标"},
};

TEST(ProfileStringsRead, HandWrittenFileThroughFileAndDocument) {
    TempFolder folder;
    auto file = folder.write("hand.ini", HandWritten);
    // Parse takes the text directly, so each case checks that the file path and the in-memory path
    // agree.
    auto doc = IniDocument::Parse(HandWritten);
    for (const auto& c : HandWrittenReads) {
        SCOPED_TRACE(std::string(c.section) + "/" + std::string(c.key));
        EXPECT_EQ(GetProfileString(file, c.section, c.key, 64), c.expected);
        EXPECT_EQ(doc.get(c.section, c.key, 64), c.expected);
    }
}

TEST(ProfileStringsRead, MissingFileReadsEmpty) {
    TempFolder folder;
    // A missing file reads as an empty value, and a document loaded from it reports that it does
    // not exist. Parsed empty text still counts as existing.
    EXPECT_EQ(GetProfileString(folder.file("none.ini"), "Init", "CurConfig", 5), "");
    auto doc = IniDocument::Load(folder.file("none.ini"));
    EXPECT_FALSE(doc.exists());
    EXPECT_EQ(doc.get("Init", "CurConfig", 5), "");
    EXPECT_TRUE(IniDocument::Parse("").exists());
}

// NUL bytes (a zero-filled tail left by another program's crash, a stray
// one mid-line) are read past as Windows does: the text around them reads as
// usual, a value ends at its NUL, and a write keeps every byte it does not edit.
TEST(ProfileStringsRead, NulBytesAreReadPastAndKept) {
    using namespace std::string_literals;
    // The first NUL cuts NOTE to "ab", three NULs end FIRE_TIME's line, and eight NULs trail the
    // file after its last line ending.
    const std::string text = "[Init]\nCurConfig=2\nNOTE=ab\0cd\n"s
                             "[Config1]\nK0=1\nFIRE_TIME=50\0\0\0\n"s
                             "\0\0\0\0\0\0\0\0"s;
    const struct {
        std::string_view section, key, value;
    } reads[] = {
        {"Init", "CurConfig", "2"},
        {"Init", "NOTE", "ab"},
        {"Config1", "K0", "1"},
        {"Config1", "FIRE_TIME", "50"},
    };
    TempFolder folder;
    // The same text is also tried as UTF-16BE, where each NUL becomes two zero bytes.
    for (const auto& form : {text, Swapped(AsUtf16Le(text))}) {
        SCOPED_TRACE(form == text ? "utf8" : "utf16be");
        const auto file = folder.write("crashed.ini", form);
        const auto doc = IniDocument::Load(file);
        for (const auto& r : reads) {
            EXPECT_EQ(GetProfileString(file, r.section, r.key, 16), r.value) << r.key;
            EXPECT_EQ(doc.get(r.section, r.key, 16), r.value) << r.key;
        }
        // The writes add K1 to Config1, change K0 and replace NOTE's whole value, including the
        // part after its NUL.
        ASSERT_TRUE(WriteProfileString(file, "Config1", "K1", "3"));
        ASSERT_TRUE(WriteProfileString(file, "Config1", "K0", "2"));
        ASSERT_TRUE(WriteProfileString(file, "Init", "NOTE", "x"));
        std::string edited = text;
        edited.replace(edited.find("ab\0cd"s), 5, "x");
        edited.replace(edited.find("K0=1"), 4, "K0=2");
        // The search for five NULs skips FIRE_TIME's three and lands on the trailing run. K1 is
        // therefore expected after Config1's last key line and before the NUL tail, which the
        // write keeps.
        edited.insert(edited.find("\0\0\0\0\0"s), "K1=3\n");
        EXPECT_EQ(ReadAll(file), form == text ? edited : Swapped(AsUtf16Le(edited)));
    }
}

TEST(ProfileStringsRead, ValueIsCutToBufferInUtf16Units) {
    const std::string text = "[S]\n"
                             "FIRE_TIME=250ms\n"
                             "NAME=宏编程电竞鼠标\n"
                             "PAIR=a😀b\n"; // U+1F600 takes two UTF-16 units
    // The buffer counts UTF-16 units with room for a terminating one, so at most buffer minus one
    // units come back. For example, 5 gives "250m", 0 and 1 give nothing, and 4 gives three CJK
    // characters.
    auto doc = IniDocument::Parse(text);
    struct Case {
        std::string_view key;
        std::size_t buffer;
        std::string_view expected;
    } cases[] = {
        {"FIRE_TIME", 5, "250m"},   {"FIRE_TIME", 0, ""},  {"FIRE_TIME", 1, ""},
        {"FIRE_TIME", 99, "250ms"}, {"NAME", 4, "宏编程"}, {"NAME", 8, "宏编程电竞鼠标"},
        {"PAIR", 2, "a"},           {"PAIR", 3, "a"},      {"PAIR", 4, "a😀"},
        {"PAIR", 5, "a😀b"},
    };
    TempFolder folder;
    auto file = folder.write("cut.ini", text);
    // A surrogate pair is never split. With buffer 3 two units are allowed; "a" takes one and the
    // emoji needs two, so only "a" comes back, while buffer 4 takes both.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.buffer));
        EXPECT_EQ(doc.get("S", c.key, c.buffer), c.expected);
        EXPECT_EQ(GetProfileString(file, "S", c.key, c.buffer), c.expected);
    }
}

// The same content in every encoding and line-ending style a user may have:
// it reads the same, and a write keeps the file's encoding, BOM, line endings
// and every untouched line.
TEST(ProfileStringsEncoding, ReadAndWriteKeepTheFileForm) {
    // The edit changes CurConfig, adds VER_SEL to [Init], rewrites title in [Name] and adds a new
    // [Config1]; `after` is the exact expected result.
    const std::string before = "; 配置文件\n"
                               "[Init]\n"
                               "CurConfig=2\n"
                               "\n"
                               "[Name]\n"
                               "title = 宏编程电竞鼠标\n"
                               "other=keep\n";
    // VER_SEL goes after [Init]'s last key and before its blank line. title keeps its " = "
    // spelling, and the new section is set off by a blank line at the end.
    const std::string after = "; 配置文件\n"
                              "[Init]\n"
                              "CurConfig=5\n"
                              "VER_SEL=1\n"
                              "\n"
                              "[Name]\n"
                              "title = 鼠标\n"
                              "other=keep\n"
                              "\n"
                              "[Config1]\n"
                              "K0=1\n";
    auto crlf = [](std::string text) {
        std::string out;
        for (char c : text)
            out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    struct Form {
        const char* name;
        std::string (*encode)(const std::string&);
    };
    // The lambdas capture nothing, so they convert to the plain function pointer that Form holds.
    const Form forms[] = {
        {"utf8", [](const std::string& t) { return t; }},
        {"utf8-bom", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
        {"utf16le", [](const std::string& t) { return AsUtf16Le(t); }},
        {"utf16be", [](const std::string& t) { return Swapped(AsUtf16Le(t)); }},
    };
    TempFolder folder;
    for (const auto& form : forms) {
        for (bool useCrlf : {false, true}) {
            SCOPED_TRACE(std::string(form.name) + (useCrlf ? " crlf" : " lf"));
            auto file = folder.write("form.ini", form.encode(useCrlf ? crlf(before) : before));
            // The reads use lower-case names. After the four writes, the file must match `after`
            // in the same encoding and line endings.
            EXPECT_EQ(GetProfileString(file, "init", "curconfig", 5), "2");
            EXPECT_EQ(IniDocument::Load(file).get("init", "curconfig", 5), "2");
            EXPECT_EQ(GetProfileString(file, "Name", "title", 20), "宏编程电竞鼠标");
            ASSERT_TRUE(WriteProfileString(file, "Init", "CurConfig", "5"));
            ASSERT_TRUE(WriteProfileString(file, "Init", "VER_SEL", "1"));
            ASSERT_TRUE(WriteProfileString(file, "NAME", "TITLE", "鼠标"));
            ASSERT_TRUE(WriteProfileString(file, "Config1", "K0", "1"));
            EXPECT_EQ(ReadAll(file), form.encode(useCrlf ? crlf(after) : after));
            EXPECT_EQ(GetProfileString(file, "Name", "title", 20), "鼠标");
        }
    }
}

TEST(ProfileStringsEncoding, Utf16LeKeepsUnpairedSurrogatesOfUntouchedLines) {
    // UTF-16 code units as UTF-16LE bytes with BOM, unpaired surrogates included.
    auto asBytes = [](std::u16string_view units) {
        std::string out = "\xFF\xFE";
        for (char16_t u : units) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        }
        return out;
    };
    // title holds a lone high and a lone low surrogate; pair holds a proper surrogate pair to
    // compare against.
    const std::u16string head = u"[Name]\r\ntitle=a\xD800"
                                u"b\xDC00\r\npair=\xD83D\xDE00\r\n";
    TempFolder folder;
    auto file = folder.write("odd.ini", asBytes(head + u"K0=1\r\n"));
    // Read, an unpaired surrogate is its three-byte form and one unit long.
    EXPECT_EQ(GetProfileString(file, "Name", "title", 20), "a\xED\xA0\x80"
                                                           "b\xED\xB0\x80");
    // Buffer 3 allows two units: "a" and the lone surrogate, one unit each.
    EXPECT_EQ(GetProfileString(file, "Name", "title", 3), "a\xED\xA0\x80");
    EXPECT_EQ(GetProfileString(file, "Name", "pair", 3), "\xF0\x9F\x98\x80");
    // The pair needs two units, so buffer 2, which allows one, returns nothing rather than half of
    // it.
    EXPECT_EQ(GetProfileString(file, "Name", "pair", 2), "");
    // Rewriting only K0 must leave the title line's lone surrogates intact, byte for byte.
    ASSERT_TRUE(WriteProfileString(file, "Name", "K0", "2"));
    EXPECT_EQ(ReadAll(file), asBytes(head + u"K0=2\r\n"));
}

TEST(ProfileStringsWrite, CreatesPlainUtf8File) {
    TempFolder folder;
    auto file = folder.file("new.ini");
    ASSERT_TRUE(WriteProfileString(file, "Init", "CurConfig", "1"));
    ASSERT_TRUE(WriteProfileString(file, "Init", "VER_SEL", "0"));
    ASSERT_TRUE(WriteProfileString(file, "Config1", "K0", "1"));
    // A new file is plain UTF-8 with LF endings and no BOM, and each section after the first is
    // set off by a blank line.
    EXPECT_EQ(ReadAll(file), "[Init]\nCurConfig=1\nVER_SEL=0\n\n[Config1]\nK0=1\n");
}

// In the first case the blanks before the value stay and those after it go. When a comment comes
// right after the header, the new key goes above it, as in an empty section, because a comment is
// not a key line.
TEST(ProfileStringsWrite, EditsInPlaceAndKeepsEveryOtherByte) {
    TempFolder folder;
    struct Case {
        const char* what;
        std::string_view before;
        std::string_view section, key, value;
        std::string_view after;
    } cases[] = {
        {"value replaced, key spelling and blanks kept", "[init]\n  curconfig =  2  \nx=1\n", "Init",
         "CurConfig", "4", "[init]\n  curconfig =  4\nx=1\n"},
        {"empty value filled", "[S]\nK=\n", "S", "K", "7", "[S]\nK=7\n"},
        {"quoted value replaced", "[S]\nK=\"a\"\n", "S", "K", "b", "[S]\nK=b\n"},
        {"new key after the last key line, before trailing blanks and comments",
         "[A]\nk1=1\nstray text\nk2=2\n\n; about B\n[B]\nk=0\n", "A", "k3", "3",
         "[A]\nk1=1\nstray text\nk2=2\nk3=3\n\n; about B\n[B]\nk=0\n"},
        {"new key in an empty section", "[A]\n[B]\n", "A", "k", "1", "[A]\nk=1\n[B]\n"},
        {"last line without line ending", "[A]\nk1=1", "A", "k2", "2", "[A]\nk1=1\nk2=2\n"},
        {"new section after a file without final line ending", "x=1", "S", "k", "v", "x=1\n\n[S]\nk=v\n"},
        {"new section after a trailing blank line", "[A]\nk=1\n\n", "B", "k", "2", "[A]\nk=1\n\n[B]\nk=2\n"},
        {"only the first of two sections of a name is written", "[A]\nk=1\n[a]\nk=2\n", "A", "k", "3",
         "[A]\nk=3\n[a]\nk=2\n"},
        {"only the first of two lines of a key is written", "[A]\nk=1\nK=2\n", "A", "k", "3",
         "[A]\nk=3\nK=2\n"},
        {"keys before any section are not part of a section", "k=1\n[A]\n", "A", "k", "2", "k=1\n[A]\nk=2\n"},
        {"lone CR line endings", "[A]\rk=1\r", "A", "k2", "2", "[A]\rk=1\rk2=2\r"},
        {"comment that looks like a key is not touched", "[A]\n;k=1\n", "A", "k", "2", "[A]\nk=2\n;k=1\n"},
    };
    // Each case writes one value and compares the whole file. Reading the key back must then give
    // the written value, even where a same-named key sits above every section.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = folder.write("edit.ini", c.before);
        ASSERT_TRUE(WriteProfileString(file, c.section, c.key, c.value));
        EXPECT_EQ(ReadAll(file), c.after);
        EXPECT_EQ(GetProfileString(file, c.section, c.key, 64), c.value);
    }
}

TEST(ProfileStringsWrite, RefusesEntriesThatWouldBreakTheLineStructure) {
    TempFolder folder;
    const std::string before = "[A]\nk=1\n";
    auto file = folder.write("bad.ini", before);
    struct Case {
        std::string_view section, key, value;
    } cases[] = {
        {"A", "k", "1\n[Init]\nCurConfig=9"},
        {"A", "k", "1\r"},
        {"A", "", "1"},
        {"A", "a=b", "1"},
        {"A", "[x]", "1"},
        {"A", ";k", "1"},
        {"A", " k", "1"},
        {"A]x", "k", "1"},
        {"", "k", "1"},
        {"A\nB", "k", "1"},
    };
    // Each case would put a line break into the file, leave the section unnamed, end its name
    // early with ']', or give a key that is empty, holds '=' or starts with a blank, ';' or '['.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + std::string(c.key) + "=" + std::string(c.value));
        EXPECT_FALSE(WriteProfileString(file, c.section, c.key, c.value));
        // In the batch the bad entry follows a good one, and the good one must not be written
        // either. The file keeps its bytes after every attempt.
        const KeyValue entries[] = {{"good", "1"}, {std::string(c.key), std::string(c.value)}};
        EXPECT_FALSE(WriteProfileStrings(file, c.section, entries));
        EXPECT_EQ(ReadAll(file), before);
    }
}

TEST(ProfileStringsWrite, WriteFailsInMissingFolder) {
    TempFolder folder;
    // Parent folders are not created, so a write under a missing one fails.
    EXPECT_FALSE(WriteProfileString(folder.file("no/such/folder.ini"), "A", "k", "1"));
}

TEST(ProfileStringsWrite, SeveralKeysInOnePassEqualKeyByKeyWrites) {
    // The starting texts cover a section among others with mixed endings, an empty file, a last
    // line without an ending, a duplicated section with CRLF, a section holding only a comment,
    // and UTF-16LE.
    const std::string starts[] = {
        "[Other]\nx=1\n\n[Config1]\nK1=old\r\nFIRE_TIME=9\n; end\n",
        "",
        "[Config1]\nK0=7", // the section's last key is the file's last line, without line ending
        "[Config1]\r\nk0=1\r\n[Config1]\r\nK0=2\r\n[Other]\r\n",
        "x=1\n[config1]\n; only a comment",
        AsUtf16Le("[Config1]\r\nK1=宏\r\n"),
    };
    // K0 and NEW each appear twice, and new differs from NEW only in case, so the batch must end
    // with the later values, as sequential writes do.
    const std::vector<KeyValue> entries = {
        {"K0", "1"},  {"k1", "2"},   {"NEW", "3"}, {"K0", "4"}, {"FIRE_TIME", "50"},
        {"LAST", ""}, {"NEW", " x"}, {"new", "y"}, // a value with a leading blank, rewritten
    };
    TempFolder folder;
    for (const auto& start : starts) {
        // Config2 is absent from every start, so each start is also checked against a section the
        // batch must create.
        for (const auto& section : {"Config1", "Config2"}) {
            SCOPED_TRACE(section + (": " + start));
            auto one = folder.write("one.ini", start);
            auto many = folder.write("many.ini", start);
            for (const auto& e : entries)
                ASSERT_TRUE(WriteProfileString(one, section, e.key, e.value));
            ASSERT_TRUE(WriteProfileStrings(many, section, entries));
            EXPECT_EQ(ReadAll(many), ReadAll(one));
        }
    }
}

TEST(ProfileStringsWrite, SeveralSectionsInOnePassEqualSectionBySectionWrites) {
    const std::vector<SectionEntries> sections = {
        {"Config1", {{"K0", "1"}, {"K1", "2"}}},
        {"Init", {{"CurConfig", "2"}}},
        {"Config2", {{"K0", "5"}, {"NEW", "x"}}},
        {"Config1", {{"K1", "3"}}},
        {"Config3", {{"K0", "1"}}},
    };
    TempFolder folder;
    // Sections found, added after a last line without line ending, added to an empty file.
    for (const std::string start : {"[Init]\nCurConfig=1\n[Config2]\nK0=1\n", "[Config2]\nK0=1", ""}) {
        SCOPED_TRACE(start);
        auto one = folder.write("one.ini", start);
        auto many = folder.write("many.ini", start);
        for (const auto& s : sections)
            ASSERT_TRUE(WriteProfileStrings(one, s.section, s.entries));
        ASSERT_TRUE(WriteProfileSections(many, sections));
        EXPECT_EQ(ReadAll(many), ReadAll(one));
    }
    // After the loop both files hold the result for the empty start, which the refused pass must
    // leave unchanged.
    auto one = folder.file("one.ini");
    auto many = folder.file("many.ini");

    // One bad entry anywhere refuses the whole pass.
    auto bad = sections;
    bad.push_back({"Config3", {{"K0", "line\nbreak"}}});
    const auto refused = WriteProfileSections(many, bad);
    // The message names the refused section. Nothing from the good sections before it is written.
    EXPECT_EQ(refused.error, FileError::BadEntry);
    EXPECT_NE(refused.message.find("[Config3]"), std::string::npos) << refused.message;
    EXPECT_EQ(ReadAll(many), ReadAll(one));
}

TEST(ProfileStringsWrite, UpdateSeesTheFileAsItIsAndMayLeaveIt) {
    TempFolder folder;
    auto file = folder.write("count.ini", "[A]\nn=41\n");
    // The callback receives the document as it is on disk and returns the sections to write. Here
    // it reads n and asks for n plus one, so 41 becomes 42.
    auto increment = [](const IniDocument& current) {
        const auto n = TextToInt(current.get("A", "n", 10));
        return std::vector<SectionEntries>{{"A", {{"n", std::to_string(n + 1)}}}};
    };
    ASSERT_TRUE(UpdateProfileStrings(file, increment));
    EXPECT_EQ(ReadAll(file), "[A]\nn=42\n");
    // An edit that asks for nothing leaves the file as it is.
    ASSERT_TRUE(UpdateProfileStrings(file, [](const IniDocument&) { return std::vector<SectionEntries>{}; }));
    EXPECT_EQ(ReadAll(file), "[A]\nn=42\n");
    // A missing file is an empty document; a bad entry is refused.
    ASSERT_TRUE(UpdateProfileStrings(folder.file("new.ini"), increment));
    EXPECT_EQ(ReadAll(folder.file("new.ini")), "[A]\nn=1\n");
    EXPECT_EQ(UpdateProfileStrings(file,
                                   [](const IniDocument&) {
                                       return std::vector<SectionEntries>{{"A", {{"=", "1"}}}};
                                   })
                  .error,
              FileError::BadEntry);
    EXPECT_EQ(ReadAll(file), "[A]\nn=42\n");
}

TEST(ProfileStringsWrite, ConcurrentWritersOfOneFileLoseNothing) {
    TempFolder folder;
    auto file = folder.file("shared.ini");
    constexpr int Writes = 150;
    // Each thread writes its own 150 keys and, after each one, rewrites its own "last" key,
    // interleaving with the other thread on the same file. A lost update would leave a key missing
    // or stale, and "last" must end at Writes minus one.
    auto writer = [&](std::string prefix) {
        for (int i = 0; i < Writes; ++i) {
            EXPECT_TRUE(WriteProfileString(file, "Shared", prefix + std::to_string(i), std::to_string(i)));
            EXPECT_TRUE(WriteProfileString(file, "Shared", prefix + "last", std::to_string(i)));
        }
    };
    std::thread a(writer, "A");
    std::thread b(writer, "B");
    a.join();
    b.join();
    auto doc = IniDocument::Load(file);
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < Writes; ++i)
            ASSERT_EQ(doc.get("Shared", prefix + std::to_string(i), 10), std::to_string(i)) << prefix << i;
        EXPECT_EQ(doc.get("Shared", std::string(prefix) + "last", 10), std::to_string(Writes - 1));
    }
}

// The rule: optional leading whitespace and one sign, then decimal digits up to the first
// non-digit, so "15abc" gives 15. A blank after the sign, or the x of "0x1F", stops the read at
// once.
TEST(TextToInt, FollowsTheDecimalRuleAndWraps) {
    struct Case {
        std::string_view text;
        std::int32_t expected;
    } cases[] = {
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"- 5", 0},
        {"42", 42},
        {" \t\n\v\f\r42", 42},
        {"+7", 7},
        {"-7", -7},
        {"15abc", 15},
        {"250m", 250},
        {"0x1F", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"2147483648", -2147483647 - 1},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", 2147483647},
        {"4294967301", 5},
        {"99999999999999999999", 1661992959},
    };
    // Values past the int32 range wrap modulo 2^32. For example, 2147483648 becomes INT32_MIN,
    // -2147483649 becomes INT32_MAX, and 4294967301, which is 2^32 plus 5, gives 5.
    for (const auto& c : cases)
        EXPECT_EQ(TextToInt(c.text), c.expected) << '"' << c.text << '"';
}

} // namespace
} // namespace tq580::ini
