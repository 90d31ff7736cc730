#include "ini/ini_text.h"

#include <cstdint>

namespace tq580::ini::detail {

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

std::string Folded(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        c = FoldAscii(c);
    return out;
}

std::string_view Trim(std::string_view text) {
    auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// ---------------------------------------------------------------------------
// Encodings. UTF-16 files (either byte order, told by their BOM) are turned
// into UTF-8 for editing and back when written; unpaired surrogates travel as
// their three-byte form so that a line we do not touch comes back unit for unit.

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const int lowByte = bigEndian ? 1 : 0;
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + lowByte]) |
                                          (static_cast<unsigned char>(bytes[i + 1 - lowByte]) << 8));
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                utf8::Append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        utf8::Append(out, u);
    }
    return out;
}

std::string Utf8ToUtf16(std::string_view text, bool bigEndian) {
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&](std::uint32_t u) {
        const char low = static_cast<char>(u & 0xFF);
        const char high = static_cast<char>((u >> 8) & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    for (std::size_t pos = 0; pos < text.size();) {
        utf8::Decoded d = utf8::Decode(text, pos, utf8::Surrogates::Keep);
        pos += d.length;
        if (!d.valid) {
            put('?'); // only values callers wrote can hold such bytes
        } else if (d.cp >= 0x10000) {
            put(0xD800 + ((d.cp - 0x10000) >> 10));
            put(0xDC00 + ((d.cp - 0x10000) & 0x3FF));
        } else {
            put(d.cp);
        }
    }
    return out;
}

// Number of UTF-16 code units a code point takes; a bad byte counts as one.
std::size_t Utf16Units(const utf8::Decoded& d) {
    return d.valid && d.cp >= 0x10000 ? 2 : 1;
}

// The longest prefix of `value` that fits in a buffer of `bufferChars`
// UTF-16 units, terminator included, without splitting a character.
std::string CutToBuffer(std::string_view value, std::size_t bufferChars) {
    if (bufferChars == 0) return {};
    std::size_t room = bufferChars - 1;
    std::size_t pos = 0;
    while (pos < value.size()) {
        utf8::Decoded d = utf8::Decode(value, pos, utf8::Surrogates::Keep);
        std::size_t units = Utf16Units(d);
        if (units > room) break;
        room -= units;
        pos += d.length;
    }
    return std::string(value.substr(0, pos));
}

// Windows' profile reader drops one pair of matching quotes around a value.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// A value as its reader gets it: unquoted, and up to a NUL byte, where the
// string a Windows program is handed ends (the rest of the line stays in the file).
std::string_view ValueRead(std::string_view value) {
    value = Unquote(value);
    return value.substr(0, value.find('\0'));
}

// ---------------------------------------------------------------------------
// Text form shared by reading and writing, so both see the same structure.

// The file's text as UTF-8, without BOM; `form` (when given) learns the
// encoding and a stray odd byte to restore on writing.
std::string DecodedText(std::string_view bytes, TextForm* form) {
    Encoding encoding = Encoding::Utf8;
    std::string trailing;
    std::string text;
    if (bytes.starts_with(kUtf16LeBom) || bytes.starts_with(kUtf16BeBom)) {
        const bool bigEndian = bytes.starts_with(kUtf16BeBom);
        encoding = bigEndian ? Encoding::Utf16Be : Encoding::Utf16Le;
        auto body = bytes.substr(kUtf16LeBom.size());
        if (body.size() % 2 != 0) trailing = std::string(body.substr(body.size() - 1));
        text = Utf16ToUtf8(body.substr(0, body.size() - trailing.size()), bigEndian);
    } else if (bytes.starts_with(kUtf8Bom)) {
        encoding = Encoding::Utf8WithBom;
        text = std::string(bytes.substr(kUtf8Bom.size()));
    } else {
        text = std::string(bytes);
    }
    if (form) {
        form->encoding = encoding;
        form->trailingByte = std::move(trailing);
    }
    return text;
}

std::string Encoded(const TextForm& form, std::string text) {
    switch (form.encoding) {
    case Encoding::Utf16Le:
        return std::string(kUtf16LeBom) + Utf8ToUtf16(text, false) + form.trailingByte;
    case Encoding::Utf16Be:
        return std::string(kUtf16BeBom) + Utf8ToUtf16(text, true) + form.trailingByte;
    case Encoding::Utf8WithBom:
        return std::string(kUtf8Bom) + text;
    case Encoding::Utf8:
        break;
    }
    return text;
}

// Whether ParseLine could find a section header in the line: its first
// non-blank is '['. Lets a scan for sections skip the other lines cheaply.
bool MayBeSection(std::string_view text) {
    for (char c : text) {
        if (c == '[') return true;
        if (kBlanks.find(c) == std::string_view::npos) return false;
    }
    return false;
}

ParsedLine ParseLine(std::string_view text) {
    ParsedLine parsed;
    std::string_view body = Trim(text);
    if (body.empty() || body.front() == ';') return parsed;
    if (body.front() == '[') {
        auto close = body.rfind(']');
        if (close != std::string_view::npos) {
            parsed.kind = LineKind::Section;
            parsed.name = Trim(body.substr(1, close - 1));
            return parsed;
        }
    }
    auto eq = text.find('=');
    if (eq == std::string_view::npos) return parsed;
    parsed.kind = LineKind::Key;
    parsed.name = Trim(text.substr(0, eq));
    auto rest = text.substr(eq + 1);
    auto first = rest.find_first_not_of(kBlanks);
    parsed.valueStart = first == std::string_view::npos ? text.size() : eq + 1 + first;
    parsed.value = Trim(rest);
    return parsed;
}

bool ValidName(std::string_view name) {
    return !name.empty() && Trim(name) == name && name.find_first_of("\r\n") == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// A value, key or section that would break the line structure is refused
// instead of being written half-way.
bool ValidEntry(std::string_view section, std::string_view key, std::string_view value) {
    return ValidName(section) && section.find(']') == std::string_view::npos && ValidName(key) &&
           key.find('=') == std::string_view::npos && key.front() != '[' && key.front() != ';' &&
           value.find_first_of("\r\n") == std::string_view::npos &&
           value.find('\0') == std::string_view::npos;
}

// A key line with a new value, keeping the key's spelling and the blanks
// before the value.
void ReplaceValue(std::string& line, std::string_view value) {
    line.resize(ParseLine(line).valueStart);
    line += value;
}

} // namespace tq580::ini::detail
