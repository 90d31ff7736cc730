#include "ini/profile_strings.h"

#include "ini/export_target.h"
#include "ini/file_store.h"
#include "ini/utf8.h"

#include <cstdint>

namespace tq580::ini {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kBlanks = " \t\v\f\r";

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
// Encodings. UTF-16LE files are turned into UTF-8 for editing and back when
// written; unpaired surrogates travel as their three-byte form so that a line
// we do not touch comes back unit for unit.

enum class Encoding { Utf8, Utf8WithBom, Utf16Le };

std::string Utf16LeToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8));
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

std::string Utf8ToUtf16Le(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    auto put = [&](std::uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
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

// ---------------------------------------------------------------------------
// Line model shared by reading and writing, so both see the same structure.

struct Line {
    std::string text; // without its line ending
    std::string eol;  // "\n", "\r\n" or "" for a last line without one
};

struct TextFile {
    Encoding encoding = Encoding::Utf8;
    std::string newline = "\n"; // used for lines we add
    std::vector<Line> lines;
    std::string trailingByte; // odd last byte of a UTF-16 file, kept as it was
};

// The file's text as UTF-8, without BOM; `file` (when given) learns the
// encoding and a stray odd byte to restore on writing.
std::string DecodedText(std::string_view bytes, TextFile* file) {
    Encoding encoding = Encoding::Utf8;
    std::string trailing;
    std::string text;
    if (bytes.starts_with(kUtf16LeBom)) {
        encoding = Encoding::Utf16Le;
        auto body = bytes.substr(kUtf16LeBom.size());
        if (body.size() % 2 != 0) trailing = std::string(body.substr(body.size() - 1));
        text = Utf16LeToUtf8(body.substr(0, body.size() - trailing.size()));
    } else if (bytes.starts_with(kUtf8Bom)) {
        encoding = Encoding::Utf8WithBom;
        text = std::string(bytes.substr(kUtf8Bom.size()));
    } else {
        text = std::string(bytes);
    }
    if (file) {
        file->encoding = encoding;
        file->trailingByte = std::move(trailing);
    }
    return text;
}

// Calls visit(text, eol) for every line until it returns false. Lines end in
// "\n", "\r\n" or a lone "\r"; each line keeps its own ending.
template <typename Visit> void ForEachLine(std::string_view text, Visit visit) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            visit(text.substr(start), std::string_view{});
            return;
        }
        std::size_t eolLength = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
        if (!visit(text.substr(start, end - start), text.substr(end, eolLength))) return;
        start = end + eolLength;
    }
}

TextFile Decode(std::string_view bytes) {
    TextFile file;
    std::string text = DecodedText(bytes, &file);
    bool newlineSeen = false;
    ForEachLine(text, [&](std::string_view line, std::string_view eol) {
        if (!newlineSeen && !eol.empty()) {
            file.newline = std::string(eol);
            newlineSeen = true;
        }
        file.lines.push_back({std::string(line), std::string(eol)});
        return true;
    });
    return file;
}

std::string Encode(const TextFile& file) {
    std::string text;
    for (const auto& line : file.lines) {
        text += line.text;
        text += line.eol;
    }
    switch (file.encoding) {
    case Encoding::Utf16Le:
        return std::string(kUtf16LeBom) + Utf8ToUtf16Le(text) + file.trailingByte;
    case Encoding::Utf8WithBom:
        return std::string(kUtf8Bom) + text;
    case Encoding::Utf8:
        break;
    }
    return text;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;      // section or key name, trimmed
    std::size_t valueStart = 0; // Key: offset of the value's first non-blank (or the line's end)
    std::string_view value;     // Key: trimmed value, quotes still on
};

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

// Where a section sits in the line list: its header and the line after which
// a new key goes (its last key line, or the header).
struct SectionSpan {
    std::size_t header;
    std::size_t lastKey;
};

// The first section of that name (later duplicates are not looked at, as
// neither reads nor writes reach them).
std::optional<SectionSpan> FindSection(const TextFile& file, std::string_view section) {
    std::optional<SectionSpan> found;
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        ParsedLine parsed = ParseLine(file.lines[i].text);
        if (parsed.kind == LineKind::Section) {
            if (found) return found;
            if (SameName(parsed.name, section)) found = SectionSpan{i, i};
        } else if (parsed.kind == LineKind::Key && found) {
            found->lastKey = i;
        }
    }
    return found;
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

void EnsureEnds(TextFile& file, std::size_t index) {
    if (file.lines[index].eol.empty()) file.lines[index].eol = file.newline;
}

void SetValue(TextFile& file, std::string_view section, std::string_view key, std::string_view value) {
    auto span = FindSection(file, section);
    if (!span) {
        if (!file.lines.empty()) {
            EnsureEnds(file, file.lines.size() - 1);
            if (!Trim(file.lines.back().text).empty()) file.lines.push_back({"", file.newline});
        }
        file.lines.push_back({"[" + std::string(section) + "]", file.newline});
        file.lines.push_back({std::string(key) + "=" + std::string(value), file.newline});
        return;
    }
    for (std::size_t i = span->header + 1; i <= span->lastKey; ++i) {
        ParsedLine parsed = ParseLine(file.lines[i].text);
        if (parsed.kind == LineKind::Key && SameName(parsed.name, key)) {
            auto& text = file.lines[i].text;
            text = text.substr(0, parsed.valueStart) + std::string(value);
            return;
        }
    }
    EnsureEnds(file, span->lastKey);
    file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(span->lastKey + 1),
                      Line{std::string(key) + "=" + std::string(value), file.newline});
}

FileStatus CheckEntries(const std::filesystem::path& path, std::span<const SectionEntries> sections) {
    for (const auto& s : sections) {
        bool valid = ValidName(s.section) && s.section.find(']') == std::string::npos;
        for (const auto& entry : s.entries)
            valid = valid && ValidEntry(s.section, entry.key, entry.value);
        if (!valid)
            return FileStatus::Failure(FileError::BadEntry,
                                       "cannot write " + path.string() + ": [" + s.section +
                                           "] holds a name or value that would break its lines");
    }
    return {};
}

// The file with every entry set, in order.
std::string Edited(const std::optional<std::string>& current, std::span<const SectionEntries> sections) {
    TextFile file = current ? Decode(*current) : TextFile{};
    for (const auto& s : sections)
        for (const auto& entry : s.entries)
            SetValue(file, s.section, entry.key, entry.value);
    return Encode(file);
}

} // namespace

// ---------------------------------------------------------------------------

IniDocument IniDocument::Parse(std::string_view bytes) {
    IniDocument doc;
    doc.exists_ = true;
    const std::string text = DecodedText(bytes, nullptr);
    // Keys before the first section belong to none and are not read.
    Keys* section = nullptr;
    ForEachLine(text, [&](std::string_view line, std::string_view) {
        ParsedLine parsed = ParseLine(line);
        if (parsed.kind == LineKind::Section) {
            auto [it, isFirst] = doc.index_.try_emplace(Folded(parsed.name));
            section = isFirst ? &it->second : nullptr;
        } else if (parsed.kind == LineKind::Key && section) {
            section->try_emplace(Folded(parsed.name), Unquote(parsed.value));
        }
        return true;
    });
    return doc;
}

IniDocument IniDocument::Load(const std::filesystem::path& file) {
    std::string bytes;
    if (auto read = ReadFileBytes(file, bytes); !read) {
        IniDocument missing;
        missing.status_ = std::move(read);
        return missing;
    }
    return Parse(bytes);
}

std::string IniDocument::get(std::string_view section, std::string_view key, std::size_t bufferChars) const {
    auto sectionIt = index_.find(Folded(section));
    if (sectionIt == index_.end()) return {};
    auto keyIt = sectionIt->second.find(Folded(key));
    if (keyIt == sectionIt->second.end()) return {};
    return CutToBuffer(keyIt->second, bufferChars);
}

std::string GetProfileString(const std::filesystem::path& file, std::string_view section,
                             std::string_view key, std::size_t bufferChars) {
    if (bufferChars == 0) return {};
    std::string bytes;
    if (!ReadFileBytes(file, bytes)) return {};
    // One scan up to the key instead of indexing the whole file; it finds
    // what IniDocument finds: the first section of the name, its first line
    // of the key.
    const std::string text = DecodedText(bytes, nullptr);
    std::string value;
    bool inSection = false;
    bool sectionSeen = false;
    ForEachLine(text, [&](std::string_view line, std::string_view) {
        ParsedLine parsed = ParseLine(line);
        if (parsed.kind == LineKind::Section) {
            if (sectionSeen) return false;
            inSection = SameName(parsed.name, section);
            sectionSeen = inSection;
        } else if (parsed.kind == LineKind::Key && inSection && SameName(parsed.name, key)) {
            value = CutToBuffer(Unquote(parsed.value), bufferChars);
            return false;
        }
        return true;
    });
    return value;
}

FileStatus WriteProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view value) {
    const SectionEntries one{std::string(section), {KeyValue{std::string(key), std::string(value)}}};
    return WriteProfileSections(file, std::span(&one, 1));
}

FileStatus WriteProfileStrings(const std::filesystem::path& file, std::string_view section,
                               std::span<const KeyValue> entries) {
    const SectionEntries one{std::string(section), {entries.begin(), entries.end()}};
    return WriteProfileSections(file, std::span(&one, 1));
}

FileStatus WriteProfileSections(const std::filesystem::path& file, std::span<const SectionEntries> sections) {
    if (auto valid = CheckEntries(file, sections); !valid) return valid;
    return Files().update(file, [&](const std::optional<std::string>& current) -> std::optional<std::string> {
        return Edited(current, sections);
    });
}

FileStatus UpdateProfileStrings(const std::filesystem::path& file, const ProfileEdit& edit) {
    FileStatus refused;
    auto result =
        Files().update(file, [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            const auto sections = edit(current ? IniDocument::Parse(*current) : IniDocument{});
            if (sections.empty()) return std::nullopt;
            refused = CheckEntries(file, sections);
            if (!refused) return std::nullopt;
            return Edited(current, sections);
        });
    return result ? refused : result;
}

FileStatus ReadFileBytes(const std::filesystem::path& file, std::string& bytes) {
    return Files().read(file, bytes);
}

bool LooksLikeIniText(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
    return bytes.find('\0') == std::string_view::npos;
}

FileStatus CheckExportTarget(const std::filesystem::path& file) {
    std::string existing;
    const auto read = ReadFileBytes(file, existing);
    if (!read) return read.error == FileError::Missing ? FileStatus{} : read;
    if (!LooksLikeIniText(existing))
        return FileStatus::Failure(FileError::WrongContent,
                                   "cannot export into " + file.string() + ": it is not a text file");
    return {};
}

std::int32_t TextToInt(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r')))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    // Unsigned arithmetic wraps modulo 2^32, which is the 32-bit wrap we want
    // without signed overflow.
    std::uint32_t value = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
        value = value * 10u + static_cast<std::uint32_t>(text[pos] - '0');
    if (negative) value = 0u - value;
    return static_cast<std::int32_t>(value); // two's complement conversion (C++20)
}

} // namespace tq580::ini
