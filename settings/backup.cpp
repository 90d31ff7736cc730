/*
 * Turns the three setup files into one text backup and back, and carries out a restore and its
 * completion at the next start. BackupText writes the magic line, two ';' comment lines, a header
 * and body for each part, then "end". ParseBackup walks that text with Line and Words, reads each
 * body by its stated length, checks its checksum and then what the files must hold.
 * RestoreSetupFiles snapshots the current files, marks the settings file with the backup's path,
 * replaces the macro files and lastly the settings file, undoing on failure. FinishRestore finds a
 * leftover mark at start and runs the restore again from the backup it names.
 */
#include "settings/backup.h"

#include "ini/profile_strings.h"
#include "ini/utf8.h"
#include "macros/macro_files.h"
#include "settings/profiles.h"
#include "settings/settings_file.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace tq580 {
namespace {

// Part names as written in each "file NAME ..." header; ParseBackup maps them back to slots 0-2,
// and kEnd closes the list of parts.
constexpr std::string_view kSettingsPart = "config.ini";
constexpr std::string_view kMacrosEnPart = "Macro_EN.dat";
constexpr std::string_view kMacrosCnPart = "Macro_CN.dat";
constexpr std::string_view kEnd = "end";

// Bitwise reflected CRC-32: starting from all ones, each byte is XORed into the low bits and
// shifted out bit by bit, and the result is inverted, so empty input gives 0.
std::uint32_t Crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        // 0u - (crc & 1u) is all ones when the bit shifted out is 1 and zero otherwise, so the
        // polynomial is XORed in without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Always eight lower-case hex digits with leading zeros, e.g. 0x1a2b gives "00001a2b"; ParseBackup
// compares these strings, so a checksum edited into upper case fails there.
std::string Hex8(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each group of three bytes becomes four characters; a last group of one or two bytes is padded
// with '=', so 4 bytes give 8 characters ending in "==", and the output length is always a
// multiple of 4.
std::string Base64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t chunk = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) chunk |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) chunk |= static_cast<unsigned char>(bytes[i + 2]);
        out += kBase64[(chunk >> 18) & 63];
        out += kBase64[(chunk >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64[chunk & 63] : '=';
    }
    return out;
}

// Accepts only what Base64 produces: a length that is a multiple of 4, alphabet characters, and
// '=' only at the end; anything else gives nothing, and an empty text gives an empty string.
std::optional<std::string> FromBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // Reverse table of the alphabet; -1 marks every character outside it, '=' included.
    std::array<int, 256> value;
    value.fill(-1);
    for (int i = 0; i < 64; ++i)
        value[static_cast<unsigned char>(kBase64[i])] = i;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t chunk = 0;
        int pad = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            const bool last = i + 4 == text.size();
            // '=' is padding only in the last group, at position 3, or at position 2 when position
            // 3 is '=' too; in "ab=c" the '=' is looked up as data and refused.
            if (c == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
                ++pad;
                // Shifting in an empty sextet keeps the decoded bytes in the same bit positions as
                // for a full group.
                chunk <<= 6;
                continue;
            }
            const int v = value[static_cast<unsigned char>(c)];
            if (v < 0 || pad > 0) return std::nullopt;
            chunk = (chunk << 6) | static_cast<std::uint32_t>(v);
        }
        // Two '=' leave one byte of the group, one '=' leaves two, none leaves three.
        out += static_cast<char>((chunk >> 16) & 0xFF);
        if (pad < 2) out += static_cast<char>((chunk >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(chunk & 0xFF);
    }
    return out;
}

// UTF-8 without NUL bytes: kept readable in the backup.
bool PlainText(std::string_view bytes) {
    // Steps one code point at a time; an invalid sequence or a U+0000 sends the part to base64,
    // and empty input counts as plain.
    for (std::size_t pos = 0; pos < bytes.size();) {
        const utf8::Decoded d = utf8::Decode(bytes, pos, utf8::Surrogates::Keep);
        if (!d.valid || d.cp == 0) return false;
        pos += d.length;
    }
    return true;
}

// Header is "file NAME absent" or "file NAME text|base64 LENGTH CRC"; LENGTH is the size of the
// body as written (encoded size for base64), CRC is of the raw bytes, and the body is followed by
// one LF.
void AppendPart(std::string& out, std::string_view name, const std::optional<std::string>& bytes) {
    out.append("file ").append(name);
    if (!bytes) {
        out += " absent\n";
        return;
    }
    // A plain body may hold LFs of its own; ParseBackup reads bodies by length, not by lines.
    const bool plain = PlainText(*bytes);
    const std::string body = plain ? *bytes : Base64(*bytes);
    out.append(plain ? " text " : " base64 ")
        .append(std::to_string(body.size()))
        .append(" ")
        .append(Hex8(Crc32(*bytes)))
        .append("\n");
    out.append(body).append("\n");
}

// One line of `text` from `pos` (without its LF); pos moves past it.
std::optional<std::string_view> Line(std::string_view text, std::size_t& pos) {
    // A last line with no LF gives nothing, so a backup whose "end" lacks its LF reads as cut
    // short.
    if (pos >= text.size()) return std::nullopt;
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    return line;
}

// Splits on single spaces and drops empty words, so "file  a b" gives file, a, b; tabs are not
// separators.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::size_t pos = 0; pos < line.size();) {
        // find gives npos when no space is left; min turns it into the line's end, and pos then
        // passes the end.
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        if (end > pos) words.push_back(line.substr(pos, end - pos));
        pos = end + 1;
    }
    return words;
}

// At most nine decimal digits, so n stays below 10^9 and cannot overflow; leading zeros are
// accepted ("007" gives 7), empty text or any non-digit gives nothing.
std::optional<std::size_t> Length(std::string_view digits) {
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    std::size_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

// What a settings file must be for a restore: [Init] or a profile, read as a
// start reads it (NUL bytes and any encoding included). Sections or keys it
// lacks take their factory values, as at any start.
std::string SettingsProblem(const std::string& bytes) {
    // An empty result means acceptable. A file still carrying the PendingRestore key is refused,
    // since writing it as the settings file would leave a mark that starts another restore at the
    // next start.
    const ini::IniDocument doc = ini::IniDocument::Parse(bytes);
    bool settings = doc.hasSection(kPendingResetSection);
    for (std::int32_t p = FirstProfile; p <= LastProfile; ++p)
        settings = settings || HasSettingsSection(doc, ProfileSectionName(p));
    if (!settings) return "its config.ini is no settings file (no [Init], no [Config1]-[Config5])";
    if (doc.hasKey(kPendingResetSection, kPendingRestoreKey))
        return "its config.ini is of a restore that was cut short";
    return {};
}

// Only the presence of the count key is checked, not its value.
std::string MacrosProblem(std::string_view part, const std::string& bytes) {
    const ini::IniDocument doc = ini::IniDocument::Parse(bytes);
    if (!doc.hasKey(kMacroSection, kMacroCountKey))
        return "its " + std::string(part) + " holds no macros ([Macros] macroNum)";
    return {};
}

// The whole file replaced by `bytes`.
FileStatus Replace(const std::filesystem::path& file, const std::string& bytes) {
    // The callback ignores the file's current content and returns `bytes`, so the file is written
    // whole, created if it did not exist.
    return ini::Files().update(
        file, [&](const std::optional<std::string>&) -> std::optional<std::string> { return bytes; },
        ini::Durability::Durable);
}

} // namespace

// Parts are written in a fixed order; ParseBackup accepts them in any order and skips the ';'
// lines.
std::string BackupText(const SetupFiles& files) {
    std::string out(kBackupMagic);
    out += "\n; The whole setup of tq580: config.ini and both user macro files, each with its\n"
           "; length and checksum. `tq580ctl restore FILE` puts them back; a changed file is refused.\n";
    AppendPart(out, kSettingsPart, files.settings);
    AppendPart(out, kMacrosEnPart, files.macrosEn);
    AppendPart(out, kMacrosCnPart, files.macrosCn);
    out.append(kEnd).append("\n");
    return out;
}

ReadBackup ParseBackup(std::string_view text) {
    ReadBackup read;
    // Every failure clears files, so a failed read never hands back some parts already decoded.
    const auto fail = [&read](std::string why) {
        read.files = {};
        read.problem = std::move(why);
        return read;
    };
    std::size_t pos = 0;
    auto first = Line(text, pos);
    // Only the first line is forgiven a trailing CR; later lines, "end" included, are compared as
    // they are.
    if (first && first->ends_with('\r')) first->remove_suffix(1);
    if (!first || *first != kBackupMagic)
        return fail("it is not a tq580 backup (its first line is not \"" + std::string(kBackupMagic) + "\")");
    // Marks each part met, to refuse a second copy and to require all three at the end.
    bool seen[3] = {false, false, false};
    for (;;) {
        auto line = Line(text, pos);
        if (!line) return fail("it ends early: the backup is cut short");
        // Blank and ';' lines may stand anywhere between parts.
        if (line->empty() || line->front() == ';') continue;
        if (*line == kEnd) break;
        const auto words = Words(*line);
        if (words.size() < 3 || words[0] != "file")
            return fail("it is damaged: unexpected line \"" + std::string(line->substr(0, 60)) + "\"");
        const std::string_view name = words[1];
        const int index = name == kSettingsPart   ? 0
                          : name == kMacrosEnPart ? 1
                          : name == kMacrosCnPart ? 2
                                                  : -1;
        if (index < 0) return fail("it holds an unknown file \"" + std::string(name.substr(0, 60)) + "\"");
        if (seen[index]) return fail("it holds " + std::string(name) + " twice");
        seen[index] = true;
        std::optional<std::string>& slot = index == 0   ? read.files.settings
                                           : index == 1 ? read.files.macrosEn
                                                        : read.files.macrosCn;
        // "absent" leaves the slot empty but counts the part as seen; "absent" with extra words
        // falls through to the length check and fails.
        if (words.size() == 3 && words[2] == "absent") continue;
        // A stored part has exactly five words, e.g. "file Macro_EN.dat base64 8 1a2b3c4d".
        const auto length = words.size() == 5 ? Length(words[3]) : std::nullopt;
        if (!length || (words[2] != "text" && words[2] != "base64"))
            return fail("it is damaged: the header of " + std::string(name) + " is wrong");
        // The body must end with exactly one LF at pos + length; for length 3 at pos 40, text[43]
        // must be '\n'. The size test comes first so no byte past the end is read.
        if (pos + *length + 1 > text.size() || text[pos + *length] != '\n')
            return fail("it is damaged: " + std::string(name) + " is not as long as its header says");
        const std::string_view body = text.substr(pos, *length);
        pos += *length + 1;
        if (words[2] == "text") {
            slot = std::string(body);
        } else {
            slot = FromBase64(body);
            if (!slot) return fail("it is damaged: " + std::string(name) + " is not base64");
        }
        // The checksum is over the decoded bytes, so a base64 body and its plain form give the
        // same value.
        if (Hex8(Crc32(*slot)) != words[4])
            return fail("it is damaged: the checksum of " + std::string(name) + " does not match");
    }
    // A backup whose config.ini is "absent" is refused: the restore needs it.
    if (!seen[0] || !read.files.settings) return fail("it holds no config.ini");
    if (!seen[1] || !seen[2]) return fail("it is damaged: a macro file is missing from it");
    // Content checks run only once the whole structure has passed.
    if (auto why = SettingsProblem(*read.files.settings); !why.empty()) return fail(why);
    if (read.files.macrosEn)
        if (auto why = MacrosProblem(kMacrosEnPart, *read.files.macrosEn); !why.empty()) return fail(why);
    if (read.files.macrosCn)
        if (auto why = MacrosProblem(kMacrosCnPart, *read.files.macrosCn); !why.empty()) return fail(why);
    return read;
}

// On a read failure the slots read so far stay filled; a missing file leaves its slot empty and is
// no failure.
FileStatus ReadSetupFiles(const SetupPaths& paths, SetupFiles& files) {
    files = {};
    const std::pair<const std::filesystem::path*, std::optional<std::string>*> parts[] = {
        {&paths.settings, &files.settings},
        {&paths.macrosEn, &files.macrosEn},
        {&paths.macrosCn, &files.macrosCn}};
    for (const auto& [path, slot] : parts) {
        std::string bytes;
        FileStatus read = ini::ReadFileBytes(*path, bytes);
        if (read.error == FileError::Missing) continue;
        if (!read) return read;
        *slot = std::move(bytes);
    }
    return {};
}

// Only parts the backup holds are written; the settings file is written last, after its mark.
FileStatus RestoreSetupFiles(const SetupPaths& paths, const SetupFiles& files,
                             const std::filesystem::path& backupFile) {
    if (!files.settings)
        return FileStatus::Failure(FileError::WrongContent, "the backup holds no config.ini");
    // What the macro files hold now, to put back should a later write fail.
    SetupFiles before;
    // Snapshot before anything is written; if it cannot be taken, nothing changes.
    if (auto read = ReadSetupFiles(paths, before); !read) return read;
    // The mark goes first, so a stop between the macro writes and the settings write leaves it for
    // FinishRestore to find.
    if (auto marked = ini::WriteProfileString(paths.settings, kPendingResetSection, kPendingRestoreKey,
                                              backupFile.string());
        !marked)
        return marked;
    const std::pair<const std::filesystem::path*, const std::optional<std::string>*> macros[] = {
        {&paths.macrosEn, &files.macrosEn}, {&paths.macrosCn, &files.macrosCn}};
    const std::optional<std::string>* old[] = {&before.macrosEn, &before.macrosCn};
    // A default FileStatus is success (ReadSetupFiles returns {} as one), so with both macro parts
    // absent the settings file is still replaced.
    FileStatus result;
    int written = 0;
    // An absent part still counts in `written`, so `written` is a position in `macros` and matches
    // `old` during the undo.
    for (const auto& [path, bytes] : macros) {
        if (!*bytes) {
            ++written;
            continue;
        }
        result = Replace(*path, **bytes);
        if (!result) break;
        ++written;
    }
    // The new settings text comes from the backup, which SettingsProblem made sure carries no
    // mark, so this write ends the restore.
    if (result) result = Replace(paths.settings, *files.settings); // the mark goes with the old text
    // On failure a macro file is put back only where the backup held it and it existed before; one
    // the restore created stays. Undo errors are ignored and the first failure is returned.
    if (result) return result;
    // Back as it was: the macro files written so far, then the mark.
    for (int i = 0; i < written && i < 2; ++i)
        if (*macros[i].second && *old[i]) (void)Replace(*macros[i].first, **old[i]);
    (void)ini::RemoveProfileKey(paths.settings, kPendingResetSection, kPendingRestoreKey);
    return result;
}

// Nothing is done when the mark is empty or missing.
std::optional<FileStatus> FinishRestore(const SetupPaths& paths) {
    const std::string backupFile =
        ini::GetProfileString(paths.settings, kPendingResetSection, kPendingRestoreKey, 4096);
    if (backupFile.empty()) return std::nullopt;
    std::string text;
    FileStatus status = ini::ReadFileBytes(backupFile, text);
    ReadBackup read;
    if (status) {
        read = ParseBackup(text);
        if (!read.ok())
            status = FileStatus::Failure(FileError::WrongContent,
                                         "cannot finish the restore of " + backupFile + ": " + read.problem);
    }
    // The restore runs again in full: it marks anew and snapshots the files as they are now,
    // partly restored, for its own undo.
    if (status) return RestoreSetupFiles(paths, read.files, backupFile);
    (void)ini::RemoveProfileKey(paths.settings, kPendingResetSection, kPendingRestoreKey);
    return status;
}

} // namespace tq580
