// The whole setup in one file: what a backup keeps of each kind of file, what
// makes one refused, and that a restore is all or nothing, a restore cut short
// being finished at the next start.
#include "settings/backup.h"

#include "ini/profile_strings.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tq580 {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::TempFolder;

// Settings text with [Init] selecting profile 2 and five [ConfigN] sections, each named PN with
// K0=1; extra is appended unchanged.
std::string Settings(const std::string& extra = {}) {
    std::string text = "[Init]\nCurConfig=2\nVER_SEL=1\n";
    for (int p = 1; p <= 5; ++p)
        text += "[Config" + std::to_string(p) + "]\nName=P" + std::to_string(p) + "\nK0=1\n";
    return text + extra;
}

// The macro name tells the files apart, so a swapped or dropped part fails the equality checks.
std::string Macros(const std::string& name) {
    return "[Macros]\nmacroNum=1\n0=" + name + "\n";
}

// Each case must come back from ParseBackup equal to what BackupText was given, absent parts
// included.
TEST(Backup, EveryKindOfFileComesBackByteForByte) {
    // "[Macros]\nmacroNum=1\n" in UTF-16 with its byte-order mark.
    std::string utf16("\xFF\xFE", 2);
    // A NUL after each ASCII character gives its little-endian UTF-16 form, matching the FF FE
    // mark.
    for (const char c : std::string_view("[Macros]\nmacroNum=1\n"))
        utf16.append({c, '\0'});
    struct Case {
        const char* what;
        SetupFiles files;
    };
    const Case cases[] = {
        {"plain", {Settings(), Macros("en"), Macros("cn")}},
        {"CRLF and a name with markup",
         {Settings("[AppProfiles]\r\nXCalc=2\r\n; <b>&</b>\r\n"), Macros("e"), Macros("c")}},
        {"NUL bytes", {Settings() + std::string("\0\0\0", 3), Macros("en"), Macros("cn")}},
        {"a Chinese macro file missing", {Settings("[Config6]\nName=办公\n"), Macros("en"), std::nullopt}},
        {"an empty settings value", {Settings("[Device]\nVendorId=\n"), Macros("en"), Macros("cn")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = BackupText(c.files);
        // The refusal cases below expect text without this first line to be reported as not a
        // tq580 backup.
        EXPECT_TRUE(text.starts_with(std::string(kBackupMagic) + "\n"));
        const ReadBackup read = ParseBackup(text);
        ASSERT_TRUE(read.ok()) << read.problem;
        EXPECT_EQ(read.files, c.files);
    }
    // UTF-16 files are kept too (as base64: the backup stays one text).
    const SetupFiles wide{Settings(), utf16, Macros("cn")};
    const std::string text = BackupText(wide);
    EXPECT_NE(text.find("file Macro_EN.dat base64 "), std::string::npos) << text;
    const ReadBackup read = ParseBackup(text);
    ASSERT_TRUE(read.ok()) << read.problem;
    EXPECT_EQ(read.files, wide);
}

// Every refusal must leave read.files empty and name its reason in read.problem; only a substring
// of the reason is checked.
TEST(Backup, DamagedOrForeignFilesAreRefusedWithTheReason) {
    const std::string good = BackupText({Settings(), Macros("en"), Macros("cn")});
    // The first K0=1 lies in the config.ini body, and inSettings + 3 is its digit, so flipped
    // changes one byte at the same length while longer adds a line.
    const std::size_t inSettings = good.find("K0=1");
    struct Case {
        const char* what;
        std::string text;
        const char* says;
    };
    std::string flipped = good;
    flipped[inSettings + 3] = '2';
    std::string longer = good;
    longer.insert(inSettings, "K1=2\n");
    // Besides damaged framing, the BackupText-built cases are well framed but must still be
    // refused for their content: no config.ini, an INI holding only [Config7], a settings file
    // still carrying PendingRestore, and a macro file without [Macros].
    const Case cases[] = {
        {"empty", "", "not a tq580 backup"},
        {"another file", "[Config7]\nK0=1\n", "not a tq580 backup"},
        {"a changed value", flipped, "checksum of config.ini"},
        {"a line added", longer, "config.ini"},
        {"cut short", good.substr(0, good.size() / 2), "damaged"},
        {"no end", good.substr(0, good.size() - 4), "cut short"},
        {"an unknown part", std::string(kBackupMagic) + "\nfile secrets.txt text 1 00000000\nx\nend\n",
         "unknown file"},
        {"no settings", BackupText({std::nullopt, Macros("en"), Macros("cn")}), "no config.ini"},
        {"another INI file as the settings", BackupText({"[Config7]\nK0=1\n", Macros("e"), Macros("c")}),
         "no settings file"},
        {"a settings file of a restore cut short",
         BackupText({"[Init]\nCurConfig=1\nPendingRestore=/x\n[Config1]\n", Macros("e"), Macros("c")}),
         "cut short"},
        {"a macro file without macros", BackupText({Settings(), "[Other]\nx=1\n", Macros("c")}),
         "Macro_EN.dat"},
        {"bad base64", std::string(kBackupMagic) + "\nfile config.ini base64 4 00000000\n!!!!\nend\n",
         "base64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadBackup read = ParseBackup(c.text);
        EXPECT_FALSE(read.ok());
        EXPECT_NE(read.problem.find(c.says), std::string::npos) << read.problem;
        EXPECT_EQ(read.files, SetupFiles{});
    }
}

// Each test starts in a fresh folder whose three files hold old_; new_ differs in every file, so
// each file's final content shows where it came from.
class RestoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        paths_ = {dir_ / "config.ini", dir_ / "Macro_EN.dat", dir_ / "Macro_CN.dat"};
        dir_.write("config.ini", old_.settings->c_str());
        dir_.write("Macro_EN.dat", old_.macrosEn->c_str());
        dir_.write("Macro_CN.dat", old_.macrosCn->c_str());
    }
    // A failed ReadSetupFiles is a non-fatal failure; whatever files holds is still returned.
    SetupFiles now() const {
        SetupFiles files;
        EXPECT_TRUE(ReadSetupFiles(paths_, files));
        return files;
    }

    TempFolder dir_;
    SetupPaths paths_;
    const SetupFiles old_{Settings("[AppProfiles]\nold=1\n"), Macros("old en"), Macros("old cn")};
    const SetupFiles new_{Settings("[AppProfiles]\nnew=3\n"), Macros("new en"), Macros("new cn")};
};

// A completed restore leaves no pending mark, so FinishRestore has nothing to finish and returns
// std::nullopt.
TEST_F(RestoreTest, ReplacesEveryFileAndLeavesNoMark) {
    ASSERT_TRUE(RestoreSetupFiles(paths_, new_, dir_ / "b.txt"));
    EXPECT_EQ(now(), new_);
    EXPECT_EQ(FinishRestore(paths_), std::nullopt);
    // A part the backup lacks leaves that file as it is.
    ASSERT_TRUE(RestoreSetupFiles(paths_, {old_.settings, old_.macrosEn, std::nullopt}, dir_ / "b.txt"));
    EXPECT_EQ(now(), (SetupFiles{old_.settings, old_.macrosEn, new_.macrosCn}));
}

TEST_F(RestoreTest, AFailedWritePutsEveryFileBack) {
    // The Chinese macro file cannot be written: a folder stands in its place.
    fs::remove(paths_.macrosCn);
    fs::create_directory(paths_.macrosCn);
    // The restore must fail with a message while the other two files hold old_ again, whether or
    // not they were written before the failure.
    const FileStatus restored = RestoreSetupFiles(paths_, new_, dir_ / "b.txt");
    EXPECT_FALSE(restored);
    EXPECT_FALSE(restored.message.empty());
    EXPECT_EQ(ReadAll(paths_.settings), *old_.settings);
    EXPECT_EQ(ReadAll(paths_.macrosEn), *old_.macrosEn);
}

TEST_F(RestoreTest, ARestoreCutShortIsFinishedFromItsBackupOrGivenUp) {
    // A crash is staged by hand: the backup is in b.txt, a mark in the old config.ini points at
    // it, and only the English macros are already new.
    const fs::path backup = dir_.write("b.txt", BackupText(new_));
    // Cut short after the mark and the English macros.
    ASSERT_TRUE(ini::WriteProfileString(paths_.settings, "Init", kPendingRestoreKey, backup.string()));
    dir_.write("Macro_EN.dat", new_.macrosEn->c_str());
    // An engaged result means a mark was found; its truth says whether the restore was completed.
    const auto finished = FinishRestore(paths_);
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(*finished) << finished->message;
    EXPECT_EQ(now(), new_);

    // The backup gone meanwhile: the mark goes, the files stay, the reason is said.
    dir_.write("config.ini", old_.settings->c_str());
    // config.ini is back to old_ and is now marked with a backup path that does not exist.
    ASSERT_TRUE(
        ini::WriteProfileString(paths_.settings, "Init", kPendingRestoreKey, (dir_ / "gone.txt").string()));
    const auto givenUp = FinishRestore(paths_);
    ASSERT_TRUE(givenUp.has_value());
    EXPECT_FALSE(*givenUp);
    // The mark is cleared although the restore is given up, and Macro_CN.dat keeps new_ from the
    // restore finished above.
    EXPECT_EQ(ini::GetProfileString(paths_.settings, "Init", kPendingRestoreKey, 8), "");
    EXPECT_EQ(ReadAll(paths_.macrosCn), *new_.macrosCn);
}

} // namespace
} // namespace tq580
