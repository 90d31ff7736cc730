#pragma once
// The two text fonts of the skinned windows, each made on its first use and
// kept: a language's face (the CJK one is a 17 MB file) is opened only once
// that language is shown. Sizes are pixels: the English font is
// "Consolas" with a cell 14 high (ascent + descent: a text line measures 14)
// and characters 7 wide, fixed pitch; the Chinese font "宋体" with a cell 12
// high, characters 6 wide (ideographs twice that). Where a face is not
// installed a Debian face of the same kind stands in (a monospace face for
// Consolas, a CJK face for 宋体) with the same cell height, narrowed or
// widened to the same character width. Each font is fitted once per
// process.
// Needs a QGuiApplication.
#include <QFont>

#include <cstdint>
#include <optional>

namespace tq580 {

inline constexpr int kEnglishFontHeight = 14;
inline constexpr int kEnglishFontWidth = 7;
inline constexpr int kChineseFontHeight = 12;
inline constexpr int kChineseFontWidth = 6;

class TextFonts {
  public:
    const QFont& english() const;
    const QFont& chinese() const;

  private:
    mutable std::optional<QFont> english_;
    mutable std::optional<QFont> chinese_;
};

// `font` sized as a font asked for by cell height and character width is:
// the largest pixel size whose cell (ascent + descent) is `height` pixels or
// less, then narrowed or widened until `sample` is `width` pixels wide.
QFont FitTextFont(QFont font, int height, QChar sample, int width);

QFont MakeEnglishTextFont();
QFont MakeChineseTextFont();
TextFonts MakeTextFonts();

// The language's font: English when languageFlag != 0, else Chinese.
const QFont& LanguageFont(const TextFonts& fonts, std::uint8_t languageFlag);

} // namespace tq580
