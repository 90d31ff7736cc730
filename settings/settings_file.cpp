/*
 * Maps MouseSettings to and from INI sections through the SettingsKeys table, where each key reads
 * its text with its own buffer size and converts it with TextToInt, and ranges are clamped after
 * every load. A load comes in two kinds. LoadSection sets every key from its section, while the
 * overlay path starts from factory values and replaces only the keys a section has, layering the
 * factory profile and then the user's profile. Writes go through WriteProfileStrings, or through
 * UpdateProfileStrings when an edit must read and write one version of the file. The Init section
 * holds the language and the current profile, and the Device section holds USB ids parsed
 * strictly.
 */
#include "settings/settings_file.h"

#include "ini/export_target.h"
#include "ini/folder_path.h"
#include "ini/profile_strings.h"
#include "settings/settings_keys.h"

#include <string_view>
#include <vector>

namespace tq580 {
namespace {

// Holds VER_SEL and CurConfig here; profiles.h also keeps its PendingMacroReset mark in a section
// of this name.
constexpr std::string_view InitSection = "Init";
constexpr std::string_view DeviceSection = "Device";

// Read buffers in characters, terminator included: a value longer than the
// buffer is cut ("FIRE_TIME=250ms" reads as "250m").
constexpr std::size_t ShortBuffer = 5;
// Fifteen characters plus the terminator. ReadDeviceIds refuses any value of 15 characters or more
// as possibly cut, while "0xFFFF" needs only 6.
constexpr std::size_t DeviceIdBuffer = 16;

// Only the low byte survives: a VER_SEL of 257 reads as 1.
std::uint8_t Low8(std::int32_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

std::string Decimal(std::int32_t value) {
    return std::to_string(value);
}

} // namespace

bool LooksLikeIniText(std::string_view bytes) {
    return ini::LooksLikeIniText(bytes);
}

std::filesystem::path SettingsFilePath(const std::filesystem::path& programFolder) {
    return FileInFolder(programFolder, SettingsFileName);
}

// No range check: 6 gives the snapshot section Config6, 7 gives the exchange section Config7, and
// 0 would give Config0.
std::string ProfileSectionName(std::int32_t profile) {
    return "Config" + Decimal(profile);
}

// Only profile 5 with languageFlag 1 has a language variant. Profile 5 with flag 0, and every
// other profile with either flag, reads CfgResetN.
std::string FactorySectionName(std::int32_t profile, std::uint8_t languageFlag) {
    if (profile == 5 && languageFlag == 1) return "CfgReset_EN5";
    return "CfgReset" + Decimal(profile);
}

namespace {

// Unlike OverlaySection, this sets every key of the table whether or not the section has it, so
// nothing of the earlier contents survives; clamping runs after all keys are in.
void LoadSection(const ini::IniDocument& doc, const std::string& section, MouseSettings& settings) {
    for (const auto& key : SettingsKeys())
        key.load(settings, key.index, ini::TextToInt(doc.get(section, key.name, key.readChars)));
    clampToValidRanges(settings);
}

} // namespace

void LoadSettings(const std::filesystem::path& file, MouseSettings& settings, std::int32_t profile,
                  bool factorySection, std::uint8_t languageFlag) {
    // One read of the file: every key comes from the same version of it.
    LoadSettings(ini::IniDocument::Load(file), settings, profile, factorySection, languageFlag);
}

void LoadSettings(const ini::IniDocument& file, MouseSettings& settings, std::int32_t profile,
                  bool factorySection, std::uint8_t languageFlag) {
    LoadSection(file,
                factorySection ? FactorySectionName(profile, languageFlag) : ProfileSectionName(profile),
                settings);
}

// Gives one entry per table key, in table order, each value the decimal text of the key's getter.
// EditSavedProfile compares two of these lists index by index.
std::vector<ini::KeyValue> SettingsKeyValues(const MouseSettings& settings) {
    std::vector<ini::KeyValue> entries;
    entries.reserve(SettingsKeys().size());
    for (const auto& key : SettingsKeys())
        entries.push_back({std::string(key.name), Decimal(key.get(settings, key.index))});
    return entries;
}

ini::SectionEntries SettingsSection(const MouseSettings& settings, std::int32_t profile) {
    return {ProfileSectionName(profile), SettingsKeyValues(settings)};
}

ini::SectionEntries CurrentProfileSection(std::int32_t profile) {
    return {std::string(InitSection), {{"CurConfig", Decimal(profile)}}};
}

// Writes every key of the table, so a section saved here loads back the same without a factory
// layer.
FileStatus SaveSettings(const std::filesystem::path& file, const MouseSettings& settings,
                        std::int32_t profile) {
    return ini::WriteProfileStrings(file, ProfileSectionName(profile), SettingsKeyValues(settings));
}

bool HasSettingsSection(const ini::IniDocument& file, const std::string& section) {
    return file.hasSection(section);
}

namespace {

// The keys `section` has, each by the text rule, over what `settings` holds;
// the keys it lacks keep their value.
void OverlaySection(const ini::IniDocument& doc, const std::string& section, MouseSettings& settings) {
    // A key that is present overrides whatever its text converts to, even when readChars has cut
    // it.
    for (const auto& key : SettingsKeys())
        if (doc.hasKey(section, key.name))
            key.load(settings, key.index, ini::TextToInt(doc.get(section, key.name, key.readChars)));
    clampToValidRanges(settings);
}

} // namespace

void LoadSectionOverFactory(const ini::IniDocument& file, const std::string& section,
                            MouseSettings& settings) {
    loadFactoryValues(settings);
    OverlaySection(file, section, settings);
}

void LoadFactoryProfile(const ini::IniDocument& file, MouseSettings& settings, std::int32_t profile,
                        std::uint8_t languageFlag) {
    loadFactoryValues(settings);
    const std::string factory = FactorySectionName(profile, languageFlag);
    // Profile FirstProfile stops at loadFactoryValues and never reads its CfgReset section. Higher
    // profiles overlay theirs only when it exists, so a missing factory section leaves the plain
    // factory values.
    if (profile > FirstProfile && file.hasSection(factory)) OverlaySection(file, factory, settings);
}

// Builds three layers, each over the last: factory values, the factory section, then the profile's
// own section. Example: a key absent from [Config3] but present in [CfgReset3] takes the value
// from CfgReset3.
void LoadProfileOrFactory(const ini::IniDocument& file, MouseSettings& settings, std::int32_t profile,
                          std::uint8_t languageFlag) {
    // The factory profile first: what a key missing from the profile's section takes.
    LoadFactoryProfile(file, settings, profile, languageFlag);
    const std::string section = ProfileSectionName(profile);
    if (file.hasSection(section)) OverlaySection(file, section, settings);
}

// The lambda works on the document UpdateProfileStrings passes, so the load, the edit and the
// written changes all come from one version of the file. `settings` is reloaded from that file
// before edit runs and keeps the loaded values even when edit returns false, which gives an empty
// list of changes.
FileStatus EditSavedProfile(const std::filesystem::path& file, std::int32_t profile, MouseSettings& settings,
                            std::uint8_t languageFlag, const std::function<bool(MouseSettings&)>& edit) {
    const std::string section = ProfileSectionName(profile);
    return ini::UpdateProfileStrings(file, [&](const ini::IniDocument& current) {
        // Taken before anything is loaded; it decides below whether every key or only the changed
        // ones go into the section.
        const bool existed = HasSettingsSection(current, section);
        LoadProfileOrFactory(current, settings, profile, languageFlag);
        const auto before = SettingsKeyValues(settings);
        std::vector<ini::SectionEntries> changes;
        if (!edit(settings)) return changes;
        const auto after = SettingsKeyValues(settings);
        ini::SectionEntries changed{section, {}};
        // A new section gets every key: loaded again it is the profile saved.
        // In one that exists only the keys edited are written: the others,
        // in the file or not, load as they did.
        for (std::size_t i = 0; i < after.size(); ++i)
            if (!existed || after[i].value != before[i].value) changed.entries.push_back(after[i]);
        // An edit that changes no value in an existing section gives an empty list.
        if (!changed.entries.empty()) changes.push_back(std::move(changed));
        return changes;
    });
}

namespace {

// One key of the table, written on its own.
FileStatus SaveKey(const std::filesystem::path& file, const MouseSettings& settings, std::int32_t profile,
                   std::string_view name) {
    const SettingsKey* key = FindSettingsKey(name);
    // Only a press of the mouse changes these, and the mouse keeps its step:
    // a power loss that brings the old value back costs nothing worth a flush.
    return ini::WriteProfileString(file, ProfileSectionName(profile), key->name,
                                   Decimal(key->get(settings, key->index)), ini::Durability::Atomic);
}

} // namespace

// RevertToApplied calls this with the snapshot section to carry the mouse's current step into it.
FileStatus SaveDpiLevel(const std::filesystem::path& file, const MouseSettings& settings,
                        std::int32_t profile) {
    return SaveKey(file, settings, profile, "DPI_LEVEL");
}

FileStatus SaveUsbSpeed(const std::filesystem::path& file, const MouseSettings& settings,
                        std::int32_t profile) {
    return SaveKey(file, settings, profile, "USB_SPEED");
}

std::uint8_t ReadLanguageSetting(const std::filesystem::path& file) {
    return Low8(ini::TextToInt(ini::GetProfileString(file, InitSection, "VER_SEL", ShortBuffer)));
}

std::uint8_t ReadLanguageSetting(const ini::IniDocument& file) {
    return Low8(ini::TextToInt(file.get(InitSection, "VER_SEL", ShortBuffer)));
}

FileStatus WriteLanguageSetting(const std::filesystem::path& file, bool english) {
    return ini::WriteProfileString(file, InitSection, "VER_SEL", english ? "1" : "0");
}

// Not range-checked here: LoadStartProfile and RevertToApplied test the value against FirstProfile
// to LastProfile themselves.
std::int32_t ReadCurrentProfile(const std::filesystem::path& file) {
    return ini::TextToInt(ini::GetProfileString(file, InitSection, "CurConfig", ShortBuffer));
}

std::int32_t ReadCurrentProfile(const ini::IniDocument& file) {
    return ini::TextToInt(file.get(InitSection, "CurConfig", ShortBuffer));
}

FileStatus WriteCurrentProfile(const std::filesystem::path& file, std::int32_t profile) {
    return ini::WriteProfileString(file, InitSection, "CurConfig", Decimal(profile));
}

namespace {

// Decimal or 0x-prefixed hex, 0-0xFFFF, nothing else on the line.
std::optional<std::uint16_t> ParseUsbId(std::string_view text) {
    // Hex needs a digit after the prefix: "0x" alone is only two characters, stays decimal and
    // fails on the x. No sign or blank is accepted. Example: "0x1F" gives 31, and "65536" fails at
    // its last digit.
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return std::nullopt;
        value = value * base + digit;
        // Checked at each digit, so the value never goes past 0xFFFF * 16 + 15 and the 32-bit
        // arithmetic cannot wrap, however long the text.
        if (value > 0xFFFF) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace

std::optional<DeviceIds> ReadDeviceIds(const std::filesystem::path& file) {
    return ReadDeviceIds(ini::IniDocument::Load(file));
}

std::optional<DeviceIds> ReadDeviceIds(const ini::IniDocument& doc) {
    // A value that fills the buffer is longer than any valid id: refused, not cut.
    auto id = [&](std::string_view key) -> std::optional<std::uint16_t> {
        std::string text = doc.get(DeviceSection, key, DeviceIdBuffer);
        if (text.size() >= DeviceIdBuffer - 1) return std::nullopt;
        return ParseUsbId(text);
    };
    auto vendor = id("VendorId");
    auto product = id("ProductId");
    // Both ids must parse: one bad value discards the pair.
    if (!vendor || !product) return std::nullopt;
    return DeviceIds{*vendor, *product};
}

} // namespace tq580
