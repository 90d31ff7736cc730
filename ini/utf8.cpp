/*
 * Encodes and decodes one UTF-8 code point at a time. Append picks a one- to four-byte form from
 * the code point's range. Decode reads one sequence at a given position and reports any malformed
 * sequence as a single invalid byte, so a caller can step past it by its length of 1.
 */
#include "ini/utf8.h"

namespace tq580::utf8 {

void Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

Decoded Decode(std::string_view s, std::size_t pos, Surrogates surrogates) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    const Decoded bad{lead, 1, false};
    if (lead < 0x80) return {lead, 1, true};
    // Bytes 0x80..0xBF are continuation bytes and get length 0 here, so they are rejected as a
    // lead byte.
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || pos + length > s.size()) return bad;
    // Keeps only the lead byte's payload bits. For length 2 the mask is 0x7F >> 2 = 0x1F (five
    // bits), for 3 it is 0x0F and for 4 it is 0x07.
    char32_t cp = lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(pos + k) & 0xC0) != 0x80) return bad;
        cp = (cp << 6) | (byte(pos + k) & 0x3Fu);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, such as C0 80 decoding to 0 (below 0x80), and values above U+10FFFF
    // that F4 leads can still produce.
    if (cp < kSmallest[length] || cp > 0x10FFFF) return bad;
    if (surrogates == Surrogates::Reject && cp >= 0xD800 && cp <= 0xDFFF) return bad;
    return {cp, length, true};
}

} // namespace tq580::utf8
