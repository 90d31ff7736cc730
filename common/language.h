#pragma once
// The interface language, as [Init] VER_SEL holds it (its low 8 bits): 0 is
// Chinese, every other value English. One place decodes it; every text that
// exists in both languages is chosen through it.
#include <cstdint>
#include <string_view>

namespace tq580 {

using LanguageFlag = std::uint8_t;

constexpr bool IsEnglish(LanguageFlag language) {
    return language != 0;
}

// `english` or `chinese`, whichever `language` shows.
template <typename T>
constexpr const T& InLanguage(LanguageFlag language, const T& english, const T& chinese) {
    return IsEnglish(language) ? english : chinese;
}

// The language's code in documents for scripts: "en" or "zh".
constexpr std::string_view LanguageCode(LanguageFlag language) {
    return IsEnglish(language) ? "en" : "zh";
}

// A text in both languages.
struct Bilingual {
    std::string_view english;
    std::string_view chinese;
    constexpr std::string_view in(LanguageFlag language) const {
        return InLanguage(language, english, chinese);
    }
};

} // namespace tq580
