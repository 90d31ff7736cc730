/*
 * Converts macro names between UTF-8 and UTF-16. Each way decodes one code point at a time with
 * the helpers from ini/utf8.h and writes U+FFFD for input it cannot represent.
 */
#include "macros/utf16.h"

#include "ini/utf8.h"

namespace tq580 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

} // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // With surrogates rejected, a UTF-8-encoded surrogate counts as invalid and becomes
        // U+FFFD.
        const utf8::Decoded d = utf8::Decode(text, pos, utf8::Surrogates::Reject);
        pos += d.length;
        const char32_t cp = d.valid ? d.cp : kReplacement;
        // Code points above the BMP become a surrogate pair. U+1F600 gives v = 0xF600, a high unit
        // of 0xD83D and a low unit of 0xDE00.
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        // A high surrogate is joined only with an immediately following low surrogate. Any other
        // surrogate falls to the U+FFFD branch.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
            utf8::Append(out, cp);
            // Skips the low unit already consumed by the pair.
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            utf8::Append(out, kReplacement);
        } else {
            utf8::Append(out, u);
        }
    }
    return out;
}

} // namespace tq580
