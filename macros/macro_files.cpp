/*
 * Converts between macro records and the INI text of macro files: each record becomes one key
 * whose value is a run of three-digit byte fields. Loading decodes every announced key first, then
 * moves the results into either the user or the constant slots while holding the store's mutex.
 * Saving writes the count key followed by one encoded key per user macro in a single
 * profile-string write.
 */
#include "macros/macro_files.h"

#include "common/language.h"
#include "ini/folder_path.h"
#include "ini/profile_strings.h"
#include "macros/key_table.h"
#include "macros/utf16.h"

#include <algorithm>
#include <vector>

namespace tq580 {
namespace {

// "macroNum" is read into a three-character buffer: two digits at most.
constexpr std::size_t kCountBufferChars = 3;
// One character more than the 3192 of a full value, as the count buffer holds one more than its
// two digits.
constexpr std::size_t kValueBufferChars = kMacroValueChars + 1;
constexpr std::size_t kNameBytes = 2 * kNameUnits;
// Fields 40-43 hold looping, the two loopCount bytes and eventCount, so event k begins at field 44
// + 4k.
constexpr std::size_t kEventFieldsStart = kNameBytes + 4;

// Field n occupies characters 3n to 3n + 2; a field starting at or past the end reads 0, and a
// last field cut short is parsed from what remains. The cast keeps the low 8 bits, so "300" reads
// as 44.
std::uint8_t FieldAt(std::string_view value, std::size_t field) {
    const std::size_t start = 3 * field;
    if (start >= value.size()) return 0;
    return static_cast<std::uint8_t>(ini::TextToInt(value.substr(start, 3)));
}

// Always three digits with leading zeros: 7 becomes "007", 255 stays "255"; a byte never exceeds
// 255, so the first digit is at most 2.
void AppendField(std::string& out, std::uint8_t byte) {
    out += static_cast<char>('0' + byte / 100);
    out += static_cast<char>('0' + byte / 10 % 10);
    out += static_cast<char>('0' + byte % 10);
}

int LoadMacros(MacroStore& store, bool user, const std::filesystem::path& path, const MessageSink& sink) {
    const ini::IniDocument doc = ini::IniDocument::Load(path);
    // A missing file is still processed: with no keys the count reads 0, so no record changes and
    // only the count and current macro are reset.
    if (!doc.exists() && sink) sink(kMissingFileMessage);

    const int slots = user ? kMaxUserMacros : kConstMacroSlots;
    const int announced = ini::TextToInt(doc.get(kMacroSection, kMacroCountKey, kCountBufferChars));
    // A negative count loads nothing and a larger one is cut to the slots, so user loads never
    // reach the blank slot 12.
    const int count = std::clamp(announced, 0, slots);

    // Records are decoded before the lock is taken, so snapshot readers wait only for the move.
    std::vector<MacroRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        records.push_back(DecodeMacroValue(doc.get(kMacroSection, std::to_string(i), kValueBufferChars)));

    std::lock_guard lock(store.mutex);
    auto& target = user ? store.userMacros : store.constMacros;
    // Only slots 0 .. count - 1 are overwritten; later slots keep their old records.
    std::move(records.begin(), records.end(), target.begin());
    if (user) {
        store.userMacroCount = static_cast<std::int16_t>(count);
        // The last loaded macro becomes current: 5 macros select slot 4.
        store.currentMacro = count > 0 ? count - 1 : 0;
    } else {
        store.constMacroCount = static_cast<std::int16_t>(count);
    }
    return count;
}

} // namespace

std::filesystem::path UserMacroFilePath(const std::filesystem::path& programFolder,
                                        std::uint8_t languageFlag) {
    return FileInFolder(programFolder, IsEnglish(languageFlag) ? "Macro_EN.dat" : "Macro_CN.dat");
}

std::filesystem::path ConstMacroFilePath(const std::filesystem::path& programFolder) {
    return FileInFolder(programFolder, "constMacro.dat");
}

std::filesystem::path DefaultMacroFilePath(const std::filesystem::path& skinFolder,
                                           std::uint8_t languageFlag) {
    return FileInFolder(skinFolder, IsEnglish(languageFlag) ? "INI_EN/defMacro.dat" : "INI_CN/defMacro.dat");
}

std::string EncodeMacroValue(const MacroRecord& record) {
    std::string out;
    out.reserve(kMacroValueChars);
    // The name is cut to 19 units and padded with NULs to 20, so the field always ends in at least
    // one NUL; each unit is written low byte first.
    const std::u16string units = Utf8ToUtf16(FitMacroName(record.name));
    for (std::size_t i = 0; i < static_cast<std::size_t>(kNameUnits); ++i) {
        const char16_t unit = i < units.size() ? units[i] : u'\0';
        AppendField(out, static_cast<std::uint8_t>(unit & 0xFF));
        AppendField(out, static_cast<std::uint8_t>(unit >> 8));
    }
    AppendField(out, record.looping);
    AppendField(out, static_cast<std::uint8_t>(record.loopCount & 0xFF));
    AppendField(out, static_cast<std::uint8_t>(record.loopCount >> 8));
    AppendField(out, record.eventCount);
    // All 255 event slots are written, those beyond eventCount included, giving 40 + 4 + 4 × 255 =
    // 1064 fields.
    for (const MacroEvent& event : record.events) {
        AppendField(out, UsageToVk(event.code));
        AppendField(out, event.kind);
        AppendField(out, static_cast<std::uint8_t>(event.delayMs & 0xFF));
        AppendField(out, static_cast<std::uint8_t>(event.delayMs >> 8));
    }
    return out;
}

MacroRecord DecodeMacroValue(std::string_view value) {
    MacroRecord record;
    std::u16string units;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kMaxNameUnits); ++i) {
        // Each unit is rebuilt from a low and a high byte field; at most 19 units are read, so the
        // 20th unit of the field is ignored, and reading stops at the first NUL.
        const auto unit = static_cast<char16_t>(FieldAt(value, 2 * i) | (FieldAt(value, 2 * i + 1) << 8));
        if (unit == u'\0') break;
        units += unit;
    }
    record.name = FitMacroName(Utf16ToUtf8(units));
    record.looping = FieldAt(value, kNameBytes);
    // Fields 41 = 232 and 42 = 3 give 232 + 3 × 256 = 1000.
    record.loopCount =
        static_cast<std::uint16_t>(FieldAt(value, kNameBytes + 1) | (FieldAt(value, kNameBytes + 2) << 8));
    record.eventCount = FieldAt(value, kNameBytes + 3);
    // All 255 slots are decoded regardless of eventCount; slots past the end of a short value read
    // their fields as 0.
    for (std::size_t k = 0; k < record.events.size(); ++k) {
        const std::size_t f = kEventFieldsStart + 4 * k;
        MacroEvent& event = record.events[k];
        event.code = VkToUsage(FieldAt(value, f));
        event.kind = FieldAt(value, f + 1);
        event.delayMs = static_cast<std::uint16_t>(FieldAt(value, f + 2) | (FieldAt(value, f + 3) << 8));
    }
    return record;
}

int LoadUserMacros(MacroStore& store, const std::filesystem::path& path, const MessageSink& sink) {
    return LoadMacros(store, true, path, sink);
}

int LoadConstMacros(MacroStore& store, const std::filesystem::path& path, const MessageSink& sink) {
    return LoadMacros(store, false, path, sink);
}

FileStatus SaveUserMacros(const MacroStore& store, const std::filesystem::path& path) {
    // The count is clamped to 0-12 so the loop cannot index past the user slots.
    const int count = std::clamp<int>(store.userMacroCount, 0, kMaxUserMacros);
    std::vector<ini::KeyValue> entries;
    entries.reserve(static_cast<std::size_t>(count) + 1);
    // The count entry goes first, then keys "0" .. count - 1, all handed to one write.
    entries.push_back({std::string(kMacroCountKey), std::to_string(count)});
    for (int i = 0; i < count; ++i)
        entries.push_back(
            {std::to_string(i), EncodeMacroValue(store.userMacros[static_cast<std::size_t>(i)])});
    return ini::WriteProfileStrings(path, kMacroSection, entries);
}

} // namespace tq580
