#include "ini/profile_strings.h"

#include "ini/export_target.h"
#include "ini/file_store.h"
#include "ini/ini_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace tq580::ini {

using namespace detail;

namespace {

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
