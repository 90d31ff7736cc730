#include "skin/qt/text_fonts.h"

#include "common/language.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QRawFont>
#include <QStringList>

#include <algorithm>
#include <cmath>

// The resource is in a static library: nothing else would pull it in.
static void LoadLanguageLabelResource() {
    Q_INIT_RESOURCE(tq580_fonts);
}

namespace tq580 {
namespace {

// The two ideographs of the English page's "中文" label, cut from the face
// the English font fell back to for them (resources/fonts, made by
// scripts/language-label-font.py). Listed after the Latin faces, the font
// takes them from there, drawn as before, and the 17 MB CJK file stays
// closed while the window shows English.
QString LanguageLabelFamily() {
    static int id = -1;
    QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) { // not yet, or gone with an application before this one
        LoadLanguageLabelResource();
        id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/tq580-language-label.ttf"));
        families = QFontDatabase::applicationFontFamilies(id);
    }
    return families.isEmpty() ? QString() : families.first();
}

// Narrows or widens the glyphs until a sample character measures `natural`
// pixels as `width`, as a font asked for by height and width would be.
void SetStretch(QFont& font, int natural, int width) {
    if (natural <= 0 || natural == width) return;
    const double stretch = std::round(100.0 * width / natural);
    font.setStretch(static_cast<int>(std::clamp(stretch, 1.0, 4000.0)));
}

QFont BaseFont(const QStringList& families, QFont::StyleHint hint, bool fixedPitch) {
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    font.setFixedPitch(fixedPitch);
    return font;
}

// A font's fit, kept for the process: plain numbers, as a QFont kept among
// the static objects would outlive Qt's font cache.
struct Fit {
    int pixelSize = 0;
    int stretch = 0;
};

Fit FitOf(const QFont& font) {
    return {font.pixelSize(), font.stretch()};
}

QFont Fitted(QFont font, const Fit& fit) {
    font.setPixelSize(fit.pixelSize);
    font.setStretch(fit.stretch);
    return font;
}

// The index of the first family of `families` installed, -1 for none.
// Each lookup of a font tries the absent families before it again (a font
// match and a fallback sort each): the lists start at that family. The font
// resolves to the same face either way, Qt taking the first family of the
// list it has; with none installed the desktop stands in.
qsizetype FirstInstalled(const QStringList& families) {
    const QStringList installed = QFontDatabase::families();
    for (qsizetype i = 0; i < families.size(); ++i)
        if (installed.contains(families[i], Qt::CaseInsensitive)) return i;
    return -1;
}

QFont EnglishBase() {
    QStringList families{QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                         QStringLiteral("Noto Sans Mono"), QStringLiteral("Liberation Mono")};
    const qsizetype face = FirstInstalled(families);
    if (face > 0) families.remove(0, face);
    // Right after the face: the label's two glyphs are found without asking
    // the other Latin faces, which have none of them, first. Without any of
    // the faces it stays last, as the font has always resolved then.
    if (const QString label = LanguageLabelFamily(); !label.isEmpty())
        families.insert(face >= 0 ? 1 : families.size(), label);
    return BaseFont(families, QFont::TypeWriter, true);
}

QFont ChineseBase() {
    QStringList families{QStringLiteral("宋体"), QStringLiteral("SimSun"),
                         QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC"),
                         QStringLiteral("Droid Sans Fallback")};
    if (const qsizetype face = FirstInstalled(families); face > 0) families.remove(0, face);
    return BaseFont(families, QFont::SansSerif, false);
}

// The cell height QFontMetrics::height() gives for `raw`'s face at `size`.
int CellHeight(const QRawFont& raw, int size) {
    QRawFont sized = raw;
    sized.setPixelSize(size); // the same face and rendering settings, no font match
    return qRound(sized.ascent()) + qRound(sized.descent());
}

// The first size tried: the em of most faces is 80-90 % of their cell.
int LikelySize(int height) {
    return std::max(1, height * 6 / 7);
}

} // namespace

QFont FitTextFont(QFont font, int height, QChar sample, int width) {
    // Faces differ in how much of the cell the em takes, so the em ends
    // 10-20 % below the cell. Each size asked of the font database is a font
    // match and an engine; only the likely size is, and its neighbours are
    // measured on the same face resized. The font at the size found confirms
    // the fit (it is the font drawn with); should it not fit, the sizes below
    // are tried on the font itself.
    int size = std::min(LikelySize(height), height);
    font.setPixelSize(size);
    const int likelyCell = QFontMetrics(font).height();
    const QRawFont raw = QRawFont::fromFont(font);
    if (raw.isValid() && qRound(raw.ascent()) + qRound(raw.descent()) == likelyCell) {
        if (likelyCell <= height) {
            while (size < height && CellHeight(raw, size + 1) <= height)
                ++size;
        } else {
            while (size > 1)
                if (CellHeight(raw, --size) <= height) break;
        }
    } else {
        size = height; // measured otherwise than QFontMetrics does: size by size
    }
    font.setPixelSize(size);
    while (size > 1 && QFontMetrics(font).height() > height)
        font.setPixelSize(--size);
    SetStretch(font, QFontMetrics(font).horizontalAdvance(sample), width);
    return font;
}

QFont MakeEnglishTextFont() {
    const QFont base = EnglishBase();
    static const Fit fit = FitOf(FitTextFont(base, kEnglishFontHeight, QLatin1Char('0'), kEnglishFontWidth));
    return Fitted(base, fit);
}

QFont MakeChineseTextFont() {
    const QFont base = ChineseBase();
    static const Fit fit = FitOf(FitTextFont(base, kChineseFontHeight, QChar(0x5B57), 2 * kChineseFontWidth));
    return Fitted(base, fit);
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
