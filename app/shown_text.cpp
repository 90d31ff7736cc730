/*
 * Both functions walk the text one decoded UTF-8 sequence at a time, moving on by the decoder's
 * length, and copy each acceptable sequence byte for byte. They differ only in what replaces an
 * invalid sequence, a control character, or a markup character.
 */
#include "app/shown_text.h"

#include "ini/utf8.h"

#include <cstdio>

namespace tq580 {
namespace {

// C0 controls below 0x20, DEL at 0x7F, and the C1 range 0x80-0x9F.
bool IsControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

} // namespace

std::string TerminalText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const utf8::Decoded d = utf8::Decode(text, pos, utf8::Surrogates::Reject);
        char escaped[8];
        // Invalid sequences and ASCII controls take the two-digit form, masked to one byte: a tab
        // (0x09) becomes \x09.
        if (!d.valid || (d.cp < 0x80 && IsControl(d.cp))) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(d.cp) & 0xFFu);
            out += escaped;
        } else if (IsControl(d.cp)) {
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(d.cp));
            out += escaped;
        } else {
            out.append(text.substr(pos, d.length));
        }
        pos += d.length;
    }
    return out;
}

std::string MarkupText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const utf8::Decoded d = utf8::Decode(text, pos, utf8::Surrogates::Reject);
        // Each invalid sequence or control character of any range becomes one U+FFFD.
        if (!d.valid || IsControl(d.cp)) {
            out += "\xEF\xBF\xBD"; // U+FFFD
        } else {
            switch (d.cp) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out.append(text.substr(pos, d.length));
            }
        }
        pos += d.length;
    }
    return out;
}

} // namespace tq580
