// Listing a section's keys and deleting a key: the two INI operations that
// the application rules need beyond reads and writes of known keys.
#include "ini/profile_strings.h"

#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tq580::ini {
namespace {

using test::ReadAll;
using test::TempFolder;

// Each entry as key=value text, so a whole listing compares in one expectation.
std::vector<std::string> Lines(const std::vector<KeyValue>& entries) {
    std::vector<std::string> lines;
    for (const auto& e : entries)
        lines.push_back(e.key + "=" + e.value);
    return lines;
}

TEST(SectionEntries, FirstSectionInFileOrderEachKeyOnceAsWritten) {
    TempFolder dir;
    const auto file = dir.write("c.ini", "[Other]\nx=1\n[ apps ]\n; comment\nXClock = 2 \nfirefox=\"3\"\n"
                                         "XCLOCK=5\nnot a key\nEmpty=\n[Apps]\nlater=4\n");
    std::vector<KeyValue> entries;
    // Section names match trimmed and without case, so "[ apps ]" is the one listed and the later
    // [Apps] is not. The first spelling XClock wins over XCLOCK, values come trimmed and unquoted,
    // and the line without '=' is skipped.
    ASSERT_TRUE(ReadSectionEntries(file, "APPS", entries));
    EXPECT_EQ(Lines(entries), (std::vector<std::string>{"XClock=2", "firefox=3", "Empty="}));

    // What GetProfileString reads for each key is what the listing gives.
    for (const auto& e : entries)
        EXPECT_EQ(GetProfileString(file, "apps", e.key, 64), e.value) << e.key;
}

TEST(SectionEntries, MissingFileOrSectionIsEmptyAndUnreadableFileSaysWhy) {
    TempFolder dir;
    std::vector<KeyValue> entries{{"stale", "1"}};
    // The vector starts stale to show that each call clears it. A missing file and a file without
    // the section both succeed with no entries.
    EXPECT_TRUE(ReadSectionEntries(dir / "none.ini", "Apps", entries));
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(ReadSectionEntries(dir.write("c.ini", "[Init]\nA=1\n"), "Apps", entries));
    EXPECT_TRUE(entries.empty());
    // A folder under an .ini name cannot be read as a file. The result converts to false, and its
    // message names the path.
    std::filesystem::create_directories(dir / "folder.ini");
    const auto failed = ReadSectionEntries(dir / "folder.ini", "Apps", entries);
    EXPECT_FALSE(failed);
    EXPECT_NE(failed.message.find("folder.ini"), std::string::npos) << failed.message;
}

TEST(RemoveKey, DeletesEveryLineOfTheKeyInTheFirstSectionOnly) {
    struct Case {
        const char* name;
        std::string before;
        std::string key;
        std::string after;
    };
    // Each call names the section "a" but must match [A]. The expected texts show every line of
    // the key going however it is spelt, a same-named key in a later section staying, and every
    // other line keeping its ending.
    const std::vector<Case> cases = {
        {"middle", "[A]\nx=1\nXClock=2\ny=3\n", "xclock", "[A]\nx=1\ny=3\n"},
        {"duplicates", "[A]\nk=1\nK=2\n[B]\nk=3\n", "k", "[A]\n[B]\nk=3\n"},
        {"CRLF kept", "[A]\r\nk=1\r\nm=2\r\n", "k", "[A]\r\nm=2\r\n"},
        {"last line without ending", "[A]\nm=2\nk=1", "k", "[A]\nm=2"},
        {"comments and blank lines stay", "[A]\n; k=0\nk=1\n\n[B]\n", "k", "[A]\n; k=0\n\n[B]\n"},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const auto file = dir.write("c.ini", c.before);
        EXPECT_TRUE(RemoveProfileKey(file, "a", c.key)) << c.name;
        EXPECT_EQ(ReadAll(file), c.after) << c.name;
    }
}

TEST(RemoveKey, NothingToDeleteLeavesTheFileAsItWas) {
    TempFolder dir;
    const auto file = dir.write("c.ini", "[A]\nk=1\n");
    // The write time shows the file was not rewritten, not only that it reads the same. A removal
    // from a missing file does not create it.
    const auto before = std::filesystem::last_write_time(file);
    EXPECT_TRUE(RemoveProfileKey(file, "A", "other"));
    EXPECT_TRUE(RemoveProfileKey(file, "Missing", "k"));
    EXPECT_TRUE(RemoveProfileKey(dir / "none.ini", "A", "k"));
    EXPECT_EQ(ReadAll(file), "[A]\nk=1\n");
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "none.ini"));
}

TEST(RemoveKey, Utf16FileKeepsItsEncoding) {
    TempFolder dir;
    using namespace std::string_literals;
    // UTF-16LE with BOM. After k is removed, the file is still UTF-16LE, with the BOM and m's line
    // as they were.
    const std::string utf16 = "\xFF\xFE[\0A\0]\0\n\0k\0=\0001\0\n\0m\0=\0002\0\n\0"s;
    const auto file = dir.write("c.ini", utf16);
    ASSERT_TRUE(RemoveProfileKey(file, "A", "k"));
    EXPECT_EQ(ReadAll(file), "\xFF\xFE[\0A\0]\0\n\0m\0=\0002\0\n\0"s);
}

} // namespace
} // namespace tq580::ini
