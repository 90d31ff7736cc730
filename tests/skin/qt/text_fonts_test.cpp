#include "skin/qt/text_fonts.h"
#include "tests/common/gui_application.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

namespace tq580 {
namespace {

class TextFontsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }
};

TEST_F(TextFontsTest, FontsHaveTheirCellHeightsWidthsAndAnInstalledFace) {
    struct Case {
        const char* name;
        QFont font;
        int height;
        int width;
        bool fixedPitch;
        const char* sample; // characters of `width` pixels each
    };
    const Case cases[] = {
        {"english", MakeEnglishTextFont(), kEnglishFontHeight, kEnglishFontWidth, true, "0MiW"},
        {"chinese", MakeChineseTextFont(), kChineseFontHeight, 2 * kChineseFontWidth, false, "录制停止"},
    };
    const QStringList installed = QFontDatabase::families();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QFontInfo info(c.font);
        EXPECT_EQ(QFontMetrics(c.font).height(), c.height); // the cell, not the em
        EXPECT_TRUE(installed.contains(info.family())) << info.family().toStdString();
        EXPECT_FALSE(info.italic());
        EXPECT_EQ(info.weight(), QFont::Normal);
        EXPECT_FALSE(c.font.underline());
        EXPECT_FALSE(c.font.strikeOut());
        if (c.fixedPitch) {
            EXPECT_TRUE(info.fixedPitch());
        }
        const QFontMetrics metrics(c.font);
        const QString sample = QString::fromUtf8(c.sample);
        for (const QChar ch : sample) {
            EXPECT_TRUE(metrics.inFont(ch));
            EXPECT_EQ(metrics.horizontalAdvance(ch), c.width) << QString(ch).toStdString();
        }
    }
}

// Font files mapped into this process: FreeType maps each face it opens.
std::set<std::string> MappedFontFiles() {
    std::set<std::string> files;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto path = line.find('/');
        if (path == std::string::npos) continue;
        const std::string file = line.substr(path);
        for (const char* ending : {".ttf", ".ttc", ".otf"})
            if (file.ends_with(ending)) files.insert(file);
    }
    return files;
}

TEST_F(TextFontsTest, ALanguagesFaceIsOpenedOnlyOnceThatLanguageIsShown) {
    // In a fresh run of this test alone: no other test has opened a face yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const TextFonts fonts = MakeTextFonts();
            QFontMetrics(LanguageFont(fonts, 1)).horizontalAdvance(QStringLiteral("Apply"));
            const auto english = MappedFontFiles();
            QFontMetrics(LanguageFont(fonts, 0)).horizontalAdvance(QString::fromUtf8("应用"));
            const auto both = MappedFontFiles();
            std::fprintf(stderr, "%zu font files with English, %zu with both\n", english.size(), both.size());
            std::exit(!english.empty() && both.size() > english.size() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TextFontsTest, LanguageFlagChoosesTheFont) {
    const TextFonts fonts = MakeTextFonts();
    EXPECT_EQ(&LanguageFont(fonts, 0), &fonts.chinese());
    EXPECT_EQ(&LanguageFont(fonts, 1), &fonts.english());
    EXPECT_EQ(&LanguageFont(fonts, 2), &fonts.english());
}

} // namespace
} // namespace tq580
