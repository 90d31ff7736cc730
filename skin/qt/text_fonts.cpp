#include "skin/qt/text_fonts.h"

#include <QFontMetrics>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tq580 {
namespace {

// Narrows or widens the glyphs until the average character width is the
// requested one, as a font asked for by height and width would be.
void FitAverageWidth(QFont& font, int width) {
    const int natural = QFontMetrics(font).averageCharWidth();
    if (natural <= 0 || natural == width) return;
    const double stretch = std::round(100.0 * width / natural);
    font.setStretch(static_cast<int>(std::clamp(stretch, 1.0, 4000.0)));
}

QFont MakeFont(const QStringList& families, QFont::StyleHint hint, int height, int width, bool fixedPitch) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPixelSize(height);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setFixedPitch(fixedPitch);
    FitAverageWidth(font, width);
    return font;
}

} // namespace

QFont MakeEnglishTextFont() {
    return MakeFont({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                     QStringLiteral("Noto Sans Mono"), QStringLiteral("Liberation Mono")},
                    QFont::TypeWriter, kEnglishFontHeight, kEnglishFontWidth, true);
}

QFont MakeChineseTextFont() {
    return MakeFont({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei"),
                     QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Droid Sans Fallback")},
                    QFont::SansSerif, kChineseFontHeight, kChineseFontWidth, false);
}

TextFonts MakeTextFonts() {
    return {MakeEnglishTextFont(), MakeChineseTextFont()};
}

const QFont& LanguageFont(const TextFonts& fonts, std::uint8_t languageFlag) {
    return languageFlag != 0 ? fonts.english : fonts.chinese;
}

} // namespace tq580
