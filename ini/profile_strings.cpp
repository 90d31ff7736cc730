#include "ini/profile_strings.h"

#include "ini/export_target.h"
#include "ini/file_store.h"
#include "ini/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace tq580::ini {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";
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
// Encodings. UTF-16 files (either byte order, told by their BOM) are turned
// into UTF-8 for editing and back when written; unpaired surrogates travel as
// their three-byte form so that a line we do not touch comes back unit for unit.

enum class Encoding { Utf8, Utf8WithBom, Utf16Le, Utf16Be };

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const int low = bigEndian ? 1 : 0;
    auto unit = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + low]) |
                                          (static_cast<unsigned char>(bytes[i + 1 - low]) << 8));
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

struct TextForm {
    Encoding encoding = Encoding::Utf8;
    std::string trailingByte; // odd last byte of a UTF-16 file, kept as it was
};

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

enum class LineKind { Other, Section, Key };

// Whether ParseLine could find a section header in the line: its first
// non-blank is '['. Lets a scan for sections skip the other lines cheaply.
bool MayBeSection(std::string_view text) {
    for (char c : text) {
        if (c == '[') return true;
        if (kBlanks.find(c) == std::string_view::npos) return false;
    }
    return false;
}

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

// One pass of writes into a file's text. The rules of a single write (the
// first section of a name, its first line of a key, a new key after the
// section's last key line, a new section at the end after a blank line) are
// applied to a model of only the sections written, found in one scan; the
// result is the original text with those few places changed. The cost is
// linear in the file's size however many keys are written.
class TextEdit {
  public:
    TextEdit(std::string text, std::span<const SectionEntries> sections) : text_(std::move(text)) {
        // The few sections written, each looked for until found: no
        // allocation per section of the file.
        std::vector<std::pair<std::string, bool>> wanted; // folded name, found
        for (const auto& s : sections)
            if (std::none_of(wanted.begin(), wanted.end(),
                             [&](const auto& w) { return SameName(w.first, s.section); }))
                wanted.emplace_back(Folded(s.section), false);
        Section* open = nullptr;
        ForEachLine(text_, [&](std::string_view line, std::string_view eol) {
            const std::size_t begin = static_cast<std::size_t>(line.data() - text_.data());
            const std::size_t end = begin + line.size();
            if (newline_.empty() && !eol.empty()) newline_ = eol;
            last_ = LastLine{true, end, !eol.empty(), Trim(line).empty()};
            // Outside the sections written only headers matter.
            if (!open && !MayBeSection(line)) return true;
            ParsedLine parsed = ParseLine(line);
            if (parsed.kind == LineKind::Section) {
                open = nullptr;
                auto it = std::find_if(wanted.begin(), wanted.end(),
                                       [&](const auto& w) { return SameName(w.first, parsed.name); });
                if (it != wanted.end() && !it->second) {
                    it->second = true;
                    open = &addSection(it->first);
                    open->anchor = {end, eol.size()};
                }
            } else if (parsed.kind == LineKind::Key && open) {
                open->anchor = {end, eol.size()};
                open->keys.try_emplace(Folded(parsed.name), KeyRef{KeyRef::Text, begin, end});
            }
            return true;
        });
        if (newline_.empty()) newline_ = "\n";
    }

    void set(std::string_view sectionName, std::string_view key, std::string_view value) {
        std::string folded = Folded(sectionName);
        auto found = sectionIndex_.find(folded);
        Section& section =
            found != sectionIndex_.end() ? sections_[found->second] : appendSection(sectionName, folded);
        auto [ref, isNewKey] = section.keys.try_emplace(Folded(key));
        if (!isNewKey) {
            ReplaceValue(lineOf(section, ref->second), value);
            return;
        }
        ref->second = KeyRef{KeyRef::Added, section.added.size(), 0};
        section.added.push_back(std::string(key) + "=" + std::string(value));
        if (!section.isNew && section.anchor.end == last_.end) {
            keysAfterLastLine_ = true;
            if (!last_.hasEol) endNeedsEol_ = true;
        }
    }

    std::string result() const {
        struct Splice {
            std::size_t begin, end;
            const std::string* line = nullptr;              // a replaced line
            const std::vector<std::string>* keys = nullptr; // lines inserted at `begin`
        };
        std::vector<Splice> splices;
        std::size_t extra = 0;
        for (const auto& s : sections_) {
            if (s.isNew) continue;
            for (const auto& r : s.replaced) {
                splices.push_back({r.begin, r.end, &r.text, nullptr});
                extra += r.text.size();
            }
            if (!s.added.empty()) {
                const std::size_t at = s.anchor.end + s.anchor.eolLength;
                splices.push_back({at, at, nullptr, &s.added});
                for (const auto& line : s.added)
                    extra += line.size() + newline_.size();
            }
        }
        std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) {
            return a.begin != b.begin ? a.begin < b.begin : a.end < b.end; // inserted lines first
        });
        std::string out;
        out.reserve(text_.size() + extra + newline_.size());
        bool endEolWritten = false;
        auto endEol = [&] {
            if (endNeedsEol_ && !endEolWritten) out += newline_;
            endEolWritten = true;
        };
        std::size_t copied = 0;
        for (const auto& splice : splices) {
            out.append(text_, copied, splice.begin - copied);
            copied = splice.end;
            if (splice.line) {
                out += *splice.line;
                continue;
            }
            if (splice.begin == text_.size()) endEol();
            for (const auto& line : *splice.keys) {
                out += line;
                out += newline_;
            }
        }
        out.append(text_, copied);
        endEol();
        for (const auto& s : sections_) {
            if (!s.isNew) continue;
            if (s.blankBefore) out += newline_;
            out += "[" + s.name + "]" + newline_;
            for (const auto& line : s.added)
                out += line + newline_;
        }
        return out;
    }

  private:
    struct KeyRef {
        enum Where { Text, Replaced, Added } where;
        std::size_t index; // Text: the line's begin; else the index in Section::replaced or ::added
        std::size_t end;   // Text: the line's end
    };
    struct Replaced {
        std::size_t begin, end;
        std::string text;
    };
    struct Anchor {
        std::size_t end = 0; // end of the section's last key line (or header), before its line ending
        std::size_t eolLength = 0;
    };
    struct Section {
        bool isNew = false;
        bool blankBefore = false; // new section: a blank line separates it from what comes before
        std::string name;         // new section: as first written
        Anchor anchor;
        std::unordered_map<std::string, KeyRef> keys; // folded key -> its first line
        std::vector<Replaced> replaced;
        std::vector<std::string> added; // key lines after the anchor, in order
    };
    struct LastLine {
        bool exists = false;
        std::size_t end = 0;
        bool hasEol = false;
        bool blank = false;
    };

    Section& addSection(const std::string& folded) {
        sectionIndex_.emplace(folded, sections_.size());
        return sections_.emplace_back();
    }

    Section& appendSection(std::string_view name, const std::string& folded) {
        // What the last line of the file is at this point decides the blank
        // line and the missing line ending, as for a single write.
        bool blankBefore = false;
        if (sectionsAppended_ || keysAfterLastLine_) {
            blankBefore = true; // the last line is a key line just written
        } else if (last_.exists) {
            if (!last_.hasEol) endNeedsEol_ = true;
            blankBefore = !last_.blank;
        }
        Section& section = addSection(folded);
        section.isNew = true;
        section.blankBefore = blankBefore;
        section.name = std::string(name);
        sectionsAppended_ = true;
        return section;
    }

    // The key's line as it is now; a line of the text is copied out on its
    // first change.
    std::string& lineOf(Section& section, KeyRef& ref) {
        if (ref.where == KeyRef::Added) return section.added[ref.index];
        if (ref.where == KeyRef::Text) {
            section.replaced.push_back({ref.index, ref.end, text_.substr(ref.index, ref.end - ref.index)});
            ref = KeyRef{KeyRef::Replaced, section.replaced.size() - 1, 0};
        }
        return section.replaced[ref.index].text;
    }

    std::string text_;
    std::string newline_; // used for lines we add: the file's first line ending
    LastLine last_;
    bool endNeedsEol_ = false;
    bool keysAfterLastLine_ = false;
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> sectionIndex_; // folded name -> sections_
    bool sectionsAppended_ = false;
};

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

// The file with every entry set, in order; nothing when that leaves an
// existing file as it is: the values it already holds are not written again
// (no rewrite, no wait for the disk).
std::optional<std::string> Edited(const std::optional<std::string>& current,
                                  std::span<const SectionEntries> sections) {
    TextForm form;
    TextEdit edit(current ? DecodedText(*current, &form) : std::string(), sections);
    for (const auto& s : sections)
        for (const auto& entry : s.entries)
            edit.set(s.section, entry.key, entry.value);
    std::string edited = Encoded(form, edit.result());
    if (current && edited == *current) return std::nullopt;
    return edited;
}

} // namespace

// ---------------------------------------------------------------------------

namespace {

std::size_t FoldedHash(std::string_view name) {
    std::size_t hash = 14695981039346656037u; // FNV-1a over the folded bytes
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(FoldAscii(c))) * 1099511628211u;
    return hash;
}

} // namespace

IniDocument IniDocument::Parse(std::string_view bytes) {
    return FromText(DecodedText(bytes, nullptr));
}

IniDocument IniDocument::FromText(std::string decoded) {
    IniDocument doc;
    doc.exists_ = true;
    auto text = std::make_shared<const std::string>(std::move(decoded));
    // Keys before the first section belong to none and are not read.
    ForEachLine(*text, [&](std::string_view line, std::string_view eol) {
        const std::size_t next =
            static_cast<std::size_t>(line.data() - text->data()) + line.size() + eol.size();
        // Key lines are parsed by get(), in the sections asked for only.
        if (MayBeSection(line)) {
            ParsedLine parsed = ParseLine(line);
            if (parsed.kind == LineKind::Section) {
                doc.sections_.push_back({parsed.name, next, next});
                return true;
            }
        }
        if (!doc.sections_.empty()) doc.sections_.back().end = next;
        return true;
    });
    // One table built at the end: no allocation per section.
    std::size_t size = 16;
    while (size < 2 * doc.sections_.size())
        size *= 2;
    doc.slots_.assign(size, 0);
    for (std::size_t i = 0; i < doc.sections_.size(); ++i) {
        std::size_t slot = FoldedHash(doc.sections_[i].name) & (size - 1);
        while (doc.slots_[slot] != 0 &&
               !SameName(doc.sections_[doc.slots_[slot] - 1].name, doc.sections_[i].name))
            slot = (slot + 1) & (size - 1);
        if (doc.slots_[slot] == 0) doc.slots_[slot] = static_cast<std::uint32_t>(i + 1);
    }
    doc.text_ = std::move(text);
    return doc;
}

const IniDocument::Section* IniDocument::find(std::string_view section) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = FoldedHash(section) & mask; slots_[slot] != 0; slot = (slot + 1) & mask)
        if (SameName(sections_[slots_[slot] - 1].name, section)) return &sections_[slots_[slot] - 1];
    return nullptr;
}

IniDocument IniDocument::Load(const std::filesystem::path& file) {
    std::string bytes;
    if (auto read = ReadFileBytes(file, bytes); !read) {
        IniDocument missing;
        missing.status_ = std::move(read);
        return missing;
    }
    // Plain UTF-8, the usual case, is parsed where it was read: no copy.
    if (!bytes.starts_with(kUtf16LeBom) && !bytes.starts_with(kUtf16BeBom) && !bytes.starts_with(kUtf8Bom))
        return FromText(std::move(bytes));
    return Parse(bytes);
}

std::string IniDocument::get(std::string_view section, std::string_view key, std::size_t bufferChars) const {
    const Section* found = find(section);
    if (!found || bufferChars == 0) return {};
    const std::string_view lines = std::string_view(*text_).substr(found->begin, found->end - found->begin);
    std::string value;
    ForEachLine(lines, [&](std::string_view line, std::string_view) {
        ParsedLine parsed = ParseLine(line);
        if (parsed.kind != LineKind::Key || !SameName(parsed.name, key)) return true;
        value = CutToBuffer(ValueRead(parsed.value), bufferChars);
        return false;
    });
    return value;
}

bool IniDocument::hasKey(std::string_view section, std::string_view key) const {
    const Section* found = find(section);
    if (!found) return false;
    const std::string_view lines = std::string_view(*text_).substr(found->begin, found->end - found->begin);
    bool has = false;
    ForEachLine(lines, [&](std::string_view line, std::string_view) {
        ParsedLine parsed = ParseLine(line);
        has = parsed.kind == LineKind::Key && SameName(parsed.name, key);
        return !has;
    });
    return has;
}

std::string_view IniDocument::sectionText(std::string_view section) const {
    const Section* found = find(section);
    if (!found) return {};
    return std::string_view(*text_).substr(found->begin, found->end - found->begin);
}

std::vector<KeyValue> IniDocument::keyLines(std::string_view section) const {
    std::vector<KeyValue> lines;
    ForEachLine(sectionText(section), [&](std::string_view line, std::string_view) {
        const ParsedLine parsed = ParseLine(line);
        if (parsed.kind == LineKind::Key)
            lines.push_back({std::string(parsed.name), std::string(ValueRead(parsed.value))});
        return true;
    });
    return lines;
}

namespace {

// Calls visit(parsed) for each key line of the first section named `section`
// (the one IniDocument reads) until it returns false.
template <typename Visit>
void ForEachKeyOfFirstSection(std::string_view text, std::string_view section, Visit visit) {
    bool inSection = false;
    bool sectionSeen = false;
    ForEachLine(text, [&](std::string_view line, std::string_view) {
        const ParsedLine parsed = ParseLine(line);
        if (parsed.kind == LineKind::Section) {
            if (sectionSeen) return false;
            inSection = SameName(parsed.name, section);
            sectionSeen = inSection;
            return true;
        }
        return parsed.kind == LineKind::Key && inSection ? visit(parsed) : true;
    });
}

} // namespace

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
    ForEachKeyOfFirstSection(text, section, [&](const ParsedLine& parsed) {
        if (!SameName(parsed.name, key)) return true;
        value = CutToBuffer(ValueRead(parsed.value), bufferChars);
        return false;
    });
    return value;
}

FileStatus WriteProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view value, Durability durability) {
    const SectionEntries one{std::string(section), {KeyValue{std::string(key), std::string(value)}}};
    return WriteProfileSections(file, std::span(&one, 1), durability);
}

FileStatus WriteProfileStrings(const std::filesystem::path& file, std::string_view section,
                               std::span<const KeyValue> entries, Durability durability) {
    const SectionEntries one{std::string(section), {entries.begin(), entries.end()}};
    return WriteProfileSections(file, std::span(&one, 1), durability);
}

namespace {

// A file no read would take back is never written: the edit is refused and
// the file stays as it was.
std::optional<std::string> Readable(const std::filesystem::path& file, std::optional<std::string> edited,
                                    FileStatus& refused) {
    if (!edited || edited->size() <= MaxFileBytes) return edited;
    refused = FileStatus::Failure(
        FileError::TooLarge, "cannot write " + file.string() + ": it would grow past " +
                                 std::to_string(MaxFileBytes >> 20) + " MiB, more than a read takes back");
    return std::nullopt;
}

} // namespace

FileStatus WriteProfileSections(const std::filesystem::path& file, std::span<const SectionEntries> sections,
                                Durability durability) {
    if (auto valid = CheckEntries(file, sections); !valid) return valid;
    FileStatus refused;
    auto result = Files().update(
        file,
        [&](const std::optional<std::string>& current) {
            return Readable(file, Edited(current, sections), refused);
        },
        durability);
    return result ? refused : result;
}

FileStatus UpdateProfileStrings(const std::filesystem::path& file, const ProfileEdit& edit,
                                Durability durability) {
    FileStatus refused;
    auto result = Files().update(
        file,
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            const auto sections = edit(current ? IniDocument::Parse(*current) : IniDocument{});
            if (sections.empty()) return std::nullopt;
            refused = CheckEntries(file, sections);
            if (!refused) return std::nullopt;
            return Readable(file, Edited(current, sections), refused);
        },
        durability);
    return result ? refused : result;
}

FileStatus ReadSectionEntries(const std::filesystem::path& file, std::string_view section,
                              std::vector<KeyValue>& entries) {
    entries.clear();
    std::string bytes;
    if (auto read = ReadFileBytes(file, bytes); !read)
        return read.error == FileError::Missing ? FileStatus{} : read;
    const std::string text = DecodedText(bytes, nullptr);
    std::unordered_set<std::string> seen; // folded names: a look-up, not a scan of what came before
    ForEachKeyOfFirstSection(text, section, [&](const ParsedLine& parsed) {
        if (seen.insert(Folded(parsed.name)).second)
            entries.push_back({std::string(parsed.name), std::string(ValueRead(parsed.value))});
        return true;
    });
    return {};
}

FileStatus RemoveProfileKey(const std::filesystem::path& file, std::string_view section, std::string_view key,
                            Oversized oversized) {
    return RemoveProfileKeys(
        file, section, [&](std::string_view name) { return SameName(name, key); }, oversized);
}

FileStatus RemoveProfileKeys(const std::filesystem::path& file, std::string_view section,
                             const std::function<bool(std::string_view key)>& remove, Oversized oversized) {
    auto edit = [&](const std::optional<std::string>& current) -> std::optional<std::string> {
        if (!current) return std::nullopt;
        TextForm form;
        const std::string text = DecodedText(*current, &form);
        std::string kept;
        kept.reserve(text.size());
        bool inSection = false;
        bool sectionSeen = false;
        bool removed = false;
        std::size_t lastEolSize = 0; // of the last line kept
        ForEachLine(text, [&](std::string_view line, std::string_view eol) {
            const ParsedLine parsed = ParseLine(line);
            if (parsed.kind == LineKind::Section) {
                inSection = !sectionSeen && SameName(parsed.name, section);
                sectionSeen = sectionSeen || inSection;
            } else if (parsed.kind == LineKind::Key && inSection && remove(parsed.name)) {
                removed = true;
                // A last line without its ending passes that state to the line before.
                if (eol.empty()) kept.resize(kept.size() - lastEolSize);
                return true;
            }
            kept.append(line);
            kept.append(eol);
            lastEolSize = eol.size();
            return true;
        });
        if (!removed) return std::nullopt;
        return Encoded(form, std::move(kept));
    };
    FileStatus refused;
    auto readable = [&](const std::optional<std::string>& current) {
        return Readable(file, edit(current), refused);
    };
    auto result = oversized == Oversized::Repair
                      ? Files().updateOversized(file, readable, Durability::Durable)
                      : Files().update(file, readable, Durability::Durable);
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
