#pragma once
// The text of an INI file as the profile-string engine reads and edits it:
// its encoding, its lines, and the rules for names and values. Shared by the
// reader and the writer so both see the same structure.
#include "ini/utf8.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace tq580::ini::detail {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
constexpr std::string_view kBlanks = " \t\v\f\r";

// Encodings. UTF-16 files (either byte order, told by their BOM) are turned
// into UTF-8 for editing and back when written; unpaired surrogates travel as
// their three-byte form so that a line not touched comes back unit for unit.
enum class Encoding { Utf8, Utf8WithBom, Utf16Le, Utf16Be };

struct TextForm {
    Encoding encoding = Encoding::Utf8;
    std::string trailingByte; // odd last byte of a UTF-16 file, kept as it was
};

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;      // section or key name, trimmed
    std::size_t valueStart = 0; // Key: offset of the value's first non-blank (or the line's end)
    std::string_view value;     // Key: trimmed value, quotes still on
};

char FoldAscii(char c);

bool SameName(std::string_view a, std::string_view b);

std::string Folded(std::string_view text);

std::string_view Trim(std::string_view text);

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

std::string Utf8ToUtf16(std::string_view text, bool bigEndian);

// Number of UTF-16 code units a code point takes; a bad byte counts as one.
std::size_t Utf16Units(const utf8::Decoded& d);

// The longest prefix of `value` that fits in a buffer of `bufferChars`
// UTF-16 units, terminator included, without splitting a character.
std::string CutToBuffer(std::string_view value, std::size_t bufferChars);

// Windows' profile reader drops one pair of matching quotes around a value.
std::string_view Unquote(std::string_view value);

// A value as its reader gets it: unquoted, and up to a NUL byte, where the
// string a Windows program is handed ends (the rest of the line stays in the file).
std::string_view ValueRead(std::string_view value);

// The file's text as UTF-8, without BOM; `form` (when given) learns the
// encoding and a stray odd byte to restore on writing.
std::string DecodedText(std::string_view bytes, TextForm* form);

std::string Encoded(const TextForm& form, std::string text);

// Whether ParseLine could find a section header in the line: its first
// non-blank is '['. Lets a scan for sections skip the other lines cheaply.
bool MayBeSection(std::string_view text);

ParsedLine ParseLine(std::string_view text);

bool ValidName(std::string_view name);

// A value, key or section that would break the line structure is refused
// instead of being written half-way.
bool ValidEntry(std::string_view section, std::string_view key, std::string_view value);

// A key line with a new value, keeping the key's spelling and the blanks
// before the value.
void ReplaceValue(std::string& line, std::string_view value);

// Calls visit(text, eol) for every line until it returns false. Lines end in
// "\n", "\r\n" or a lone "\r"; each line keeps its own ending.
template <typename Visit> void ForEachLine(std::string_view text, Visit visit) {
    const char* const data = text.data();
    std::size_t start = 0;
    while (start < text.size()) {
        // memchr for the '\n', then for a '\r' before it: much faster than
        // find_first_of, which looks each byte up in the set.
        const void* lf = std::memchr(data + start, '\n', text.size() - start);
        std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : text.size();
        if (const void* cr = std::memchr(data + start, '\r', end - start))
            end = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
        if (end == text.size()) {
            visit(text.substr(start), std::string_view{});
            return;
        }
        std::size_t eolLength = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
        if (!visit(text.substr(start, end - start), text.substr(end, eolLength))) return;
        start = end + eolLength;
    }
}

} // namespace tq580::ini::detail
