// The fit of the text fonts against the loop that asks the font database for
// every size from the cell height down: the same pixel size and stretch for
// every face, at every height, and for the fonts of every face the families
// lists resolve to (each configuration in a fresh process, fontconfig
// reading a private file that lists only that face's folder).
#include "skin/qt/text_fonts.h"
#include "tests/common/gui_application.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tq580 {
namespace {

// The fit as it was made before: a font match and an engine for each size
// from `height` down until the cell fits, then the sample stretched.
QFont SizeBySizeFit(QFont font, int height, QChar sample, int width) {
    int size = height;
    font.setPixelSize(size);
    while (size > 1 && QFontMetrics(font).height() > height)
        font.setPixelSize(--size);
    const int natural = QFontMetrics(font).horizontalAdvance(sample);
    if (natural > 0 && natural != width)
        font.setStretch(static_cast<int>(std::clamp(std::round(100.0 * width / natural), 1.0, 4000.0)));
    return font;
}

QFont Base(const QStringList& families, QFont::StyleHint hint, bool fixedPitch) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setWeight(QFont::Normal);
    font.setFixedPitch(fixedPitch);
    return font;
}

// The two fonts' families lists as they were, the absent faces first and
// the language label's face last.
QFont EnglishFamilies() {
    return Base({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                 QStringLiteral("Noto Sans Mono"), QStringLiteral("Liberation Mono"),
                 QStringLiteral("TQ580 Language Label")},
                QFont::TypeWriter, true);
}

QFont ChineseFamilies() {
    return Base({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei"),
                 QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Droid Sans Fallback")},
                QFont::SansSerif, false);
}

std::string Describe(const QFont& font) {
    return QFontInfo(font).family().toStdString() + " " + std::to_string(font.pixelSize()) + " px, stretch " +
           std::to_string(font.stretch());
}

class TextFontsFitTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::EnsureGuiApplication(); }
};

TEST_F(TextFontsFitTest, TheFitIsTheOneTheSizeBySizeLoopFinds) {
    struct Face {
        const char* family;
        QFont::StyleHint hint;
        const char* sample;
        double widths[2]; // as a share of the height, around the sample's own
    };
    const Face faces[] = {
        {"DejaVu Sans Mono", QFont::TypeWriter, "0", {0.45, 0.6}},
        {"Liberation Mono", QFont::TypeWriter, "0", {0.45, 0.6}},
        {"Noto Sans Mono", QFont::TypeWriter, "0", {0.45, 0.6}},
        {"Nimbus Mono PS", QFont::TypeWriter, "0", {0.45, 0.6}},
        {"DejaVu Serif", QFont::Serif, "o", {0.4, 0.55}},
        {"WenQuanYi Zen Hei", QFont::SansSerif, "字", {0.85, 1.0}},
        {"Noto Sans CJK SC", QFont::SansSerif, "字", {0.85, 1.0}},
        {"Droid Sans Fallback", QFont::SansSerif, "字", {0.85, 1.0}},
        {"no such face", QFont::SansSerif, "x", {0.4, 0.55}}, // what the desktop stands in with
    };
    const QStringList installed = QFontDatabase::families();
    int compared = 0;
    for (const Face& face : faces) {
        const QString family = QString::fromUtf8(face.family);
        if (family != QStringLiteral("no such face") && !installed.contains(family)) continue;
        const QFont base = Base({family}, face.hint, face.hint == QFont::TypeWriter);
        const QChar sample = QString::fromUtf8(face.sample).at(0);
        for (int height = 5; height <= 40; ++height) {
            for (const double share : face.widths) {
                const int width = static_cast<int>(std::lround(share * height));
                SCOPED_TRACE(std::string(face.family) + " height " + std::to_string(height) + " width " +
                             std::to_string(width));
                const QFont fitted = FitTextFont(base, height, sample, width);
                const QFont expected = SizeBySizeFit(base, height, sample, width);
                EXPECT_EQ(fitted.pixelSize(), expected.pixelSize());
                EXPECT_EQ(fitted.stretch(), expected.stretch());
                ++compared;
            }
        }
    }
    EXPECT_GE(compared, 2 * 36 * 2) << "DejaVu Sans Mono and the stand-in at least";
}

// A fontconfig file with only `folders` and the system's rules (hinting,
// antialiasing, aliases), its cache in `cache`.
void WriteFontConfig(const std::filesystem::path& file, const std::vector<std::string>& folders,
                     const std::filesystem::path& cache) {
    std::ofstream out(file);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>";
    for (const auto& folder : folders)
        out << "<dir>" << folder << "</dir>";
    out << "<include ignore_missing=\"yes\">/etc/fonts/conf.d</include><cachedir>" << cache.string()
        << "</cachedir></fontconfig>\n";
}

// Under each configuration the program's two fonts are the fonts the old
// families lists and the size-by-size loop give: the same face, pixel size
// and stretch, with the absent families cut from the front of the lists and
// the sizes measured on one face.
TEST_F(TextFontsFitTest, TheTextFontsAreTheOnesTheOldListsAndLoopGiveOnEachFace) {
    struct Case {
        const char* name;
        std::vector<std::string> folders;
    };
    const Case cases[] = {
        {"DejaVu", {"/usr/share/fonts/truetype/dejavu"}},
        {"Liberation", {"/usr/share/fonts/truetype/liberation", "/usr/share/fonts/truetype/liberation2"}},
        {"Noto mono and CJK", {"/usr/share/fonts/truetype/noto", "/usr/share/fonts/opentype/noto"}},
        {"WenQuanYi and URW (no face of the English list)",
         {"/usr/share/fonts/truetype/wqy", "/usr/share/fonts/opentype/urw-base35"}},
        {"Droid", {"/usr/share/fonts/truetype/droid"}},
    };
    // The fresh processes run this test again: they use this run's folder.
    test::TempFolder own;
    const char* given = std::getenv("TQ580_FIT_FOLDER");
    const std::filesystem::path folder = given != nullptr ? std::filesystem::path(given) : own.path();
    ::setenv("TQ580_FIT_FOLDER", folder.c_str(), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int compared = 0;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::error_code error;
        bool present = false;
        for (const auto& fonts : c.folders)
            present = present || std::filesystem::is_directory(fonts, error);
        if (!present) continue;
        SCOPED_TRACE(c.name);
        const auto config = folder / ("fonts-" + std::to_string(i) + ".conf");
        WriteFontConfig(config, c.folders, folder / "cache");
        ::setenv("FONTCONFIG_FILE", config.c_str(), 1);
        EXPECT_EXIT(
            {
                int differ = 0;
                const QFont english = MakeEnglishTextFont();
                const QFont oldEnglish =
                    SizeBySizeFit(EnglishFamilies(), kEnglishFontHeight, QLatin1Char('0'), kEnglishFontWidth);
                const QFont chinese = MakeChineseTextFont();
                const QFont oldChinese = SizeBySizeFit(ChineseFamilies(), kChineseFontHeight, QChar(0x5B57),
                                                       2 * kChineseFontWidth);
                for (const auto& [now, before] :
                     {std::pair{english, oldEnglish}, std::pair{chinese, oldChinese}}) {
                    std::fprintf(stderr, "%s, as before %s\n", Describe(now).c_str(),
                                 Describe(before).c_str());
                    if (QFontInfo(now).family() != QFontInfo(before).family() ||
                        now.pixelSize() != before.pixelSize() || now.stretch() != before.stretch())
                        ++differ;
                }
                std::exit(differ);
            },
            ::testing::ExitedWithCode(0), "");
        ::unsetenv("FONTCONFIG_FILE");
        ++compared;
    }
    ::unsetenv("TQ580_FIT_FOLDER");
    EXPECT_GE(compared, 1) << "not even DejaVu's folder";
}

} // namespace
} // namespace tq580
