#pragma once
// INI "profile strings": the one reader/writer behind every persistent value
// (settings file, macro files, skin layout files).
//
// Rules callers rely on:
// - section and key names match without regard to case; blanks around a value
//   are not part of it; a missing file, section or key reads as "";
// - a read into a buffer of n characters yields at most n - 1 characters,
//   counted in UTF-16 code units ("FIRE_TIME=250ms" read with 5 gives "250m");
// - a write creates the file, appends a missing section at the end of the file
//   and a missing key at the end of its section, replaces an existing value in
//   place and leaves every other line exactly as it was; nothing is deleted;
// - files are read as UTF-8 (with or without BOM) or UTF-16 of either byte
//   order with BOM; a new file is written as UTF-8 without BOM; an existing
//   file keeps its encoding
//   and line endings;
// - every write is one atomic rewrite of the file, serialised between threads
//   and processes, so concurrent writers never lose an update; a write that
//   fails says why (FileStatus::message) and leaves the file as it was; a
//   write that would give the same bytes leaves the file alone.
// All strings are UTF-8.
#include "ini/file_store.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tq580::ini {

// One key of one section, as written by WriteProfileStrings.
struct KeyValue {
    std::string key;
    std::string value;
};

// Reads one value; `bufferChars` is the size of the caller's buffer,
// terminator included (0 reads nothing).
std::string GetProfileString(const std::filesystem::path& file, std::string_view section,
                             std::string_view key, std::size_t bufferChars);

// Several keys of one section, for writes that span sections.
struct SectionEntries {
    std::string section;
    std::vector<KeyValue> entries;
};

// Every write refuses (TooLarge) to leave a file longer than MaxFileBytes,
// which no read would take back.
//
// Writes one value. Fails, and leaves the file alone, when it could not be
// read or written, or when the entry would break the file's lines (BadEntry):
// an empty name, blanks around a name, a line break or NUL anywhere, '=' in a
// key or a key starting with '[' or ';', ']' in a section name.
FileStatus WriteProfileString(const std::filesystem::path& file, std::string_view section,
                              std::string_view key, std::string_view value,
                              Durability durability = Durability::Durable);

// Writes several keys of one section in one atomic pass; the file that results
// is the one that writing them one by one, in order, would give. One refused
// entry refuses them all.
FileStatus WriteProfileStrings(const std::filesystem::path& file, std::string_view section,
                               std::span<const KeyValue> entries,
                               Durability durability = Durability::Durable);

// Several sections in one atomic pass, in order, as if written one by one.
FileStatus WriteProfileSections(const std::filesystem::path& file, std::span<const SectionEntries> sections,
                                Durability durability = Durability::Durable);

// Every key of the first section of that name, in file order with its case as
// written, each key once (its first line, as reads find it). A missing file
// or section gives none; a file that cannot be read says why.
FileStatus ReadSectionEntries(const std::filesystem::path& file, std::string_view section,
                              std::vector<KeyValue>& entries);

// Whether a removal may read a file longer than MaxFileBytes: only to take
// out what made it grow (the result must fit again, or nothing is written).
enum class Oversized { Refuse, Repair };

// Deletes every line of `key` in the first section of that name, in one
// atomic rewrite; with RemoveProfileKeys the only writes that remove lines.
// Nothing to delete leaves the file untouched.
FileStatus RemoveProfileKey(const std::filesystem::path& file, std::string_view section, std::string_view key,
                            Oversized oversized = Oversized::Refuse);
// Deletes every key line of the first section of that name for which
// `remove(key)` is true; comments and the header stay.
FileStatus RemoveProfileKeys(const std::filesystem::path& file, std::string_view section,
                             const std::function<bool(std::string_view key)>& remove,
                             Oversized oversized = Oversized::Refuse);

class IniDocument;
// Read-modify-write under the file's lock: `edit` sees the file as it is now
// and returns what to write into it (nothing: the file stays as it is). No
// other writer of the file runs in between, so values the edit did not touch
// are never written back stale.
using ProfileEdit = std::function<std::vector<SectionEntries>(const IniDocument& current)>;
FileStatus UpdateProfileStrings(const std::filesystem::path& file, const ProfileEdit& edit,
                                Durability durability = Durability::Durable);

// A parsed file for callers that read many keys at once (layout files, macro
// files). Reads give exactly what GetProfileString would give for the same file.
class IniDocument {
  public:
    // Missing or unreadable file: `exists()` is false, every read gives ""
    // and `status()` says why.
    static IniDocument Load(const std::filesystem::path& file);
    static IniDocument Parse(std::string_view bytes);

    bool exists() const { return exists_; }
    const FileStatus& status() const { return status_; }
    // Looks through the lines of the section only: the cost does not grow
    // with the rest of the file.
    std::string get(std::string_view section, std::string_view key, std::size_t bufferChars) const;
    // Whether the file has a header of `section`, and whether its first
    // section of that name has a line of `key` (an empty value counts).
    bool hasSection(std::string_view section) const { return find(section) != nullptr; }
    bool hasKey(std::string_view section, std::string_view key) const;
    // Every key line of the first section of that name, in file order, as
    // written (duplicates included; values as reads give them).
    std::vector<KeyValue> keyLines(std::string_view section) const;
    // The text of the first section of that name after its header, as it is
    // in the file (decoded to UTF-8): a cheap way to tell whether it changed.
    std::string_view sectionText(std::string_view section) const;

  private:
    struct Section {
        std::string_view name;          // as spelt in text_
        std::size_t begin = 0, end = 0; // its lines after the header, in text_
    };
    static IniDocument FromText(std::string decoded);
    const Section* find(std::string_view section) const;

    bool exists_ = false;
    FileStatus status_;
    // Shared so that the names in sections_ stay valid when the document is
    // copied or moved.
    std::shared_ptr<const std::string> text_;
    // Every section in file order, and an open-addressing table of the first
    // section of each name (index + 1, 0 empty): only the first is read, and
    // in it the first line of a key, as a write would find them.
    std::vector<Section> sections_;
    std::vector<std::uint32_t> slots_;
};

// The whole file through the installed file store.
FileStatus ReadFileBytes(const std::filesystem::path& file, std::string& bytes);

// Text to number: leading white space skipped, optional sign, decimal digits up
// to the first other character; no digits give 0. Wraps like a 32-bit integer.
std::int32_t TextToInt(std::string_view text);

} // namespace tq580::ini
