#include "skin/qt/text_fonts.h"

#include "common/language.h"

#include <QFontMetrics>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tq580 {
namespace {

// Narrows or widens the glyphs until `sample` is `width` pixels wide, as a
// font asked for by height and width would be. The sample is a character of
// the width the font's width names: any character of a fixed-pitch font, an
// ideograph (two widths) for the Chinese font, whose stand-ins have Latin
// letters of varying width.
void FitWidth(QFont& font, QChar sample, int width) {
    const int natural = QFontMetrics(font).horizontalAdvance(sample);
    if (natural <= 0 || natural == width) return;
    const double stretch = std::round(100.0 * width / natural);
    font.setStretch(static_cast<int>(std::clamp(stretch, 1.0, 4000.0)));
}

// Sizes the font by its cell height (ascent + descent), as a font asked for
// by a positive height is: the largest pixel size whose cell is `height`
// pixels or less. Faces differ in how much of the cell the em takes, so the
// em is 10-20 % smaller than the cell.
void FitCellHeight(QFont& font, int height) {
    int size = height;
    font.setPixelSize(size);
    while (size > 1 && QFontMetrics(font).height() > height)
        font.setPixelSize(--size);
}

QFont MakeFont(const QStringList& families, QFont::StyleHint hint, int height, QChar sample, int sampleWidth,
               bool fixedPitch) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setFixedPitch(fixedPitch);
    FitCellHeight(font, height);
    FitWidth(font, sample, sampleWidth);
    return font;
}

} // namespace

QFont MakeEnglishTextFont() {
    return MakeFont({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                     QStringLiteral("Noto Sans Mono"), QStringLiteral("Liberation Mono")},
                    QFont::TypeWriter, kEnglishFontHeight, QLatin1Char('0'), kEnglishFontWidth, true);
}

QFont MakeChineseTextFont() {
    return MakeFont({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei"),
                     QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Droid Sans Fallback")},
                    QFont::SansSerif, kChineseFontHeight, QChar(0x5B57), 2 * kChineseFontWidth, false);
}

const QFont& TextFonts::english() const {
    if (!english_) english_ = MakeEnglishTextFont();
    return *english_;
}

const QFont& TextFonts::chinese() const {
    if (!chinese_) chinese_ = MakeChineseTextFont();
    return *chinese_;
}

TextFonts MakeTextFonts() {
    return {};
}

const QFont& LanguageFont(const TextFonts& fonts, std::uint8_t languageFlag) {
    return IsEnglish(languageFlag) ? fonts.english() : fonts.chinese();
}

} // namespace tq580
