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
// - files are read as UTF-8 (with or without BOM) or UTF-16LE with BOM; a new
//   file is written as UTF-8 without BOM; an existing file keeps its encoding
//   and line endings;
// - every write is atomic on disk and serialised between threads and
//   processes, so concurrent writers never lose an update.
// All strings are UTF-8.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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

// Writes one value. Returns false, and leaves the file alone, when it could
// not be read or written, or when the entry would break the file's lines: an
// empty name, blanks around a name, a line break or NUL anywhere, '=' in a key
// or a key starting with '[' or ';', ']' in a section name.
bool WriteProfileString(const std::filesystem::path& file, std::string_view section, std::string_view key,
                        std::string_view value);

// Writes several keys of one section in one atomic pass; the file that results
// is the one that writing them one by one, in order, would give. One refused
// entry refuses them all.
bool WriteProfileStrings(const std::filesystem::path& file, std::string_view section,
                         std::span<const KeyValue> entries);

// A parsed file for callers that read many keys at once (layout files, macro
// files). Reads give exactly what GetProfileString would give for the same file.
class IniDocument {
  public:
    // Missing or unreadable file: `exists()` is false and every read gives "".
    static IniDocument Load(const std::filesystem::path& file);
    static IniDocument Parse(std::string_view bytes);

    bool exists() const { return exists_; }
    std::string get(std::string_view section, std::string_view key, std::size_t bufferChars) const;

  private:
    using Keys = std::unordered_map<std::string, std::string>; // folded key -> value
    bool exists_ = false;
    // Folded section name -> its keys. Only the first section of a name is
    // read, and in it the first line of a key, as a write would find them.
    std::unordered_map<std::string, Keys> index_;
};

// The whole file through the installed file store; nothing when it is missing
// or cannot be read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& file);

// Text to number: leading white space skipped, optional sign, decimal digits up
// to the first other character; no digits give 0. Wraps like a 32-bit integer.
std::int32_t TextToInt(std::string_view text);

} // namespace tq580::ini
