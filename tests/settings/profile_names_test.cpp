// The names of the profiles: which texts may be kept, how the file's names
// are shown in each language, and that what is written reads back.
#include "settings/profile_names.h"

#include "ini/profile_strings.h"
#include "settings/settings_file.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace tq580 {
namespace {

using test::ReadAll;
using test::TempFolder;

TEST(ProfileNames, OnlyTextThatFitsOneLineIsKept) {
    struct Case {
        std::string given;
        std::string kept; // when accepted
        bool accepted;
    };
    const std::string longest(kProfileNameMaxChars, 'x');
    std::string longestChinese;
    for (std::size_t i = 0; i < kProfileNameMaxChars; ++i)
        longestChinese += "办";
    const Case cases[] = {
        {"Office", "Office", true},
        {"  Work & Play <b>  ", "Work & Play <b>", true}, // markup is escaped where shown, not refused
        {"", "", true},
        {"   ", "", true},
        {longest, longest, true},
        {longest + "x", "", false},
        {longestChinese, longestChinese, true}, // counted in characters, not bytes
        {longestChinese + "办", "", false},
        {"two\nlines", "", false},
        {"cr\r", "", false},
        {std::string("nul\0x", 5), "", false},
        {"tab\there", "", false},
        {"esc\x1B[31m", "", false},
        {"c1\xC2\x85", "", false}, // NEL
        {"bad\xFF", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        const CheckedProfileName checked = CheckProfileName(c.given);
        EXPECT_EQ(checked.problem.empty(), c.accepted) << checked.problem;
        if (c.accepted) {
            EXPECT_EQ(checked.name, c.kept);
        }
    }
}

TEST(ProfileNames, FactoryNamesFollowTheLanguageOthersStayAsWritten) {
    struct Case {
        std::string stored;
        std::int32_t profile;
        LanguageFlag language;
        std::string shown;
        std::string title;
    };
    const Case cases[] = {
        {"Office", 2, 1, "Office", "Profile 2 · Office"},
        {"Office", 2, 0, "办公", "配置 2 · 办公"},
        {"办公", 2, 1, "Office", "Profile 2 · Office"},
        {"Office", 3, 0, "Office", "配置 3 · Office"}, // profile 2's factory name given to 3 by the user
        {"My setup", 1, 0, "My setup", "配置 1 · My setup"},
        {"", 4, 1, "", "Profile 4"},
        {"", 4, 0, "", "配置 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored + " " + std::to_string(c.profile));
        const std::string shown = ShownProfileName(c.stored, c.profile, c.language);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(ProfileTitle(c.language, c.profile, shown), c.title);
    }
    for (std::int32_t p = FirstProfile; p <= LastProfile; ++p)
        for (const LanguageFlag language : {LanguageFlag{0}, LanguageFlag{1}})
            EXPECT_TRUE(CheckProfileName(FactoryProfileName(p, language)).problem.empty());
}

TEST(ProfileNames, WrittenNamesReadBackAndHandEditsAreCut) {
    TempFolder dir;
    const auto file = dir / "config.ini";
    dir.write("config.ini", "[Config1]\nK0=1\n[Config2]\nName=Office\nK0=1\n[Config3]\nName=" +
                                std::string(200, 'y') + "\n");
    ASSERT_TRUE(WriteProfileName(file, 1, "Ünïcode & <Markup>"));
    ASSERT_TRUE(WriteProfileName(file, 2, ""));
    ASSERT_TRUE(WriteProfileName(file, 5, "Media"));
    const ProfileNames names = ReadProfileNames(ini::IniDocument::Load(file));
    EXPECT_EQ(names[1], "Ünïcode & <Markup>");
    EXPECT_EQ(names[2], "");
    EXPECT_EQ(names[3], std::string(kProfileNameMaxChars, 'y'));
    EXPECT_EQ(names[4], "");
    EXPECT_EQ(names[5], "Media");
    // The other keys stay where they were; a name never adds a line of its own.
    EXPECT_TRUE(
        ReadAll(file).starts_with("[Config1]\nK0=1\nName=Ünïcode & <Markup>\n[Config2]\nName=\nK0=1\n"))
        << ReadAll(file);
    // The file's own writer refuses a line break, whatever the caller checked.
    EXPECT_FALSE(WriteProfileName(file, 4, "a\nK0=0"));
    EXPECT_EQ(ini::GetProfileString(file, "Config4", "K0", 8), "");
}

} // namespace
} // namespace tq580
