/*
 * Checks the program's two text fonts and the fit behind them, measured through the font database
 * of a running GUI application. Each font's cell height and per-character advance must match its
 * cell constants on an installed, upright, normal-weight face. A language's face must be mapped
 * only once text in that language is measured. FitTextFont must choose the largest pixel size
 * whose cell fits and stretch the sample to the width. LanguageFont must return one of the fonts
 * stored in TextFonts, chosen by the flag.
 */
#include "skin/qt/text_fonts.h"
#include "tests/common/gui_application.h"
#include "tests/common/mapped_font_files.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tq580 {
namespace {

// Measuring a QFont needs a GUI application, so the suite makes sure one exists once, before its
// first test.
class TextFontsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }
};

// The Chinese samples are held to twice kChineseFontWidth each. The English sample mixes narrow
// and wide letters (i and W), so only a face giving every character the same advance passes.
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
        // Only the English case asks for fixed pitch; the Chinese case lists false and skips this
        // check.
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

TEST_F(TextFontsTest, ALanguagesFaceIsOpenedOnlyOnceThatLanguageIsShown) {
    // In a fresh run of this test alone: no other test has opened a face yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits 0 only when measuring English text has mapped at least one font file and
    // measuring Chinese afterwards maps more. Flag 1 picks English and 0 picks Chinese, as
    // LanguageFlagChoosesTheFont also checks.
    EXPECT_EXIT(
        {
            const TextFonts fonts = MakeTextFonts();
            QFontMetrics(LanguageFont(fonts, 1)).horizontalAdvance(QStringLiteral("Apply"));
            const auto english = test::MappedFontFiles();
            QFontMetrics(LanguageFont(fonts, 0)).horizontalAdvance(QString::fromUtf8("应用"));
            const auto both = test::MappedFontFiles();
            std::fprintf(stderr, "%zu font files with English, %zu with both\n", english.size(), both.size());
            std::exit(!english.empty() && both.size() > english.size() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// One pixel size more must overflow the cell. The sample's advance must land within a pixel of the
// target width. Example: WenQuanYi at height 17 with share 0.85 asks for lround(14.45) = 14
// pixels.
TEST_F(TextFontsTest, AFitIsTheLargestSizeWhoseCellFitsWithTheSampleStretchedToItsWidth) {
    // Widths as a share of the height, around the sample's own.
    struct Face {
        const char* family;
        QFont::StyleHint hint;
        const char* sample;
        double widths[2];
    };
    const Face faces[] = {
        {"DejaVu Sans Mono", QFont::TypeWriter, "0", {0.45, 0.6}},
        {"DejaVu Sans", QFont::SansSerif, "M", {0.6, 0.8}},
        {"DejaVu Serif", QFont::Serif, "o", {0.4, 0.55}},
        {"WenQuanYi Zen Hei", QFont::SansSerif, "字", {0.85, 1.0}},
        {"no such face", QFont::SansSerif, "x", {0.4, 0.55}}, // what the desktop stands in with
    };
    for (const Face& face : faces) {
        QFont base;
        base.setFamilies({QString::fromUtf8(face.family)});
        base.setStyleHint(face.hint);
        const QChar sample = QString::fromUtf8(face.sample).at(0);
        for (const int height : {9, 12, 14, 17, 23, 32}) {
            for (const double share : face.widths) {
                const int width = static_cast<int>(std::lround(share * height));
                SCOPED_TRACE(std::string(face.family) + " height " + std::to_string(height) + " width " +
                             std::to_string(width));
                const QFont fitted = FitTextFont(base, height, sample, width);
                EXPECT_LE(QFontMetrics(fitted).height(), height);
                QFont larger = fitted;
                larger.setPixelSize(fitted.pixelSize() + 1);
                // When the fit already sits at the height itself, no larger size is tried, so the
                // overflow check is skipped.
                if (fitted.pixelSize() < height) {
                    EXPECT_GT(QFontMetrics(larger).height(), height);
                }
                EXPECT_NEAR(QFontMetrics(fitted).horizontalAdvance(sample), width, 1);
            }
        }
    }
}

// Flag 0 gives the Chinese font and 1 or 2 the English one. Comparing addresses shows that
// LanguageFont returns a reference into fonts, not a copy.
TEST_F(TextFontsTest, LanguageFlagChoosesTheFont) {
    const TextFonts fonts = MakeTextFonts();
    EXPECT_EQ(&LanguageFont(fonts, 0), &fonts.chinese());
    EXPECT_EQ(&LanguageFont(fonts, 1), &fonts.english());
    EXPECT_EQ(&LanguageFont(fonts, 2), &fonts.english());
}

} // namespace
} // namespace tq580
