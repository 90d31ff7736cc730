#pragma once
// The settings file (config.ini beside the program) and exported settings
// files: moving MouseSettings in and out of a profile section, and the few
// [Init] values.
//
// Layout: [Init] CurConfig (selected profile) and VER_SEL (0 Chinese, 1
// English); [Config1]-[Config5] the profiles, [Config6] the snapshot of the
// last apply, [Config7] the one section of an exported file; [CfgReset2]-
// [CfgReset5] and [CfgReset_EN5] the shipped factory profiles. Every value is
// decimal text; a missing file, section or key reads as 0.
#include "ini/profile_strings.h"
#include "settings/mouse_settings.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq580 {

// Whether a file's bytes may hold INI sections: text, in UTF-8 or with a
// UTF-16 byte-order mark (no NUL bytes otherwise). Empty text qualifies.
bool LooksLikeIniText(std::string_view bytes);

// Name of the settings file inside the program folder.
inline constexpr const char* SettingsFileName = "config.ini";
std::filesystem::path SettingsFilePath(const std::filesystem::path& programFolder);

// "Config" + n.
std::string ProfileSectionName(std::int32_t profile);
// "CfgReset_EN5" for profile 5 when languageFlag is exactly 1, else "CfgReset" + n.
std::string FactorySectionName(std::int32_t profile, std::uint8_t languageFlag);

// Sections of the settings file.
inline constexpr std::int32_t FirstProfile = 1;
inline constexpr std::int32_t LastProfile = 5;
constexpr bool IsProfileNumber(std::int32_t profile) {
    return profile >= FirstProfile && profile <= LastProfile;
}
inline constexpr std::int32_t SnapshotSection = 6; // [Config6]: what the last apply sent
inline constexpr std::int32_t ExchangeSection = 7; // [Config7] of exported files

// Reads every settings key (settings_keys.h) of section "Config" + n
// (factorySection false) or of the factory section of n (factorySection
// true) into the persisted fields, then clampToValidRanges(): whatever the
// file holds, the record is safe to use as a table index (ApplySettings
// enforces the rest of the profile rules before anything is sent).
// currentProfile and the derived fields are left alone.
void LoadSettings(const std::filesystem::path& file, MouseSettings& settings, std::int32_t profile,
                  bool factorySection, std::uint8_t languageFlag);
// The same from a file already parsed, for callers that read several things
// of one version of the file.
void LoadSettings(const ini::IniDocument& file, MouseSettings& settings, std::int32_t profile,
                  bool factorySection, std::uint8_t languageFlag);

// Every settings key with its text, in the table's order (the order
// SaveSettings writes them). 8-bit fields as unsigned, 32-bit fields as signed
// decimal, DPI_SET_ENn as 0 or 1.
std::vector<ini::KeyValue> SettingsKeyValues(const MouseSettings& settings);

// SettingsKeyValues as section "Config" + n, for writes that span sections.
ini::SectionEntries SettingsSection(const MouseSettings& settings, std::int32_t profile);
// [Init] CurConfig = profile, for writes that span sections.
ini::SectionEntries CurrentProfileSection(std::int32_t profile);

// Writes SettingsKeyValues into section "Config" + n in one atomic pass. The
// result says why a write failed.
FileStatus SaveSettings(const std::filesystem::path& file, const MouseSettings& settings,
                        std::int32_t profile);
// Write DPI_LEVEL / USB_SPEED only into section "Config" + n (what a press
// of the mouse changed): atomic, without waiting for the folder's flush.
FileStatus SaveDpiLevel(const std::filesystem::path& file, const MouseSettings& settings,
                        std::int32_t profile);
FileStatus SaveUsbSpeed(const std::filesystem::path& file, const MouseSettings& settings,
                        std::int32_t profile);

// Whether the file has `section`: its header is there, whatever keys it holds.
bool HasSettingsSection(const ini::IniDocument& file, const std::string& section);
// The factory values (loadFactoryValues), then the keys `section` has, each
// by the text rule: a section that exists read without losing a key.
void LoadSectionOverFactory(const ini::IniDocument& file, const std::string& section,
                            MouseSettings& settings);
// The factory profile of `profile`: the built-in values, then for 2-5 the keys
// its factory section has (`languageFlag` picks it). macroMode is kept unless
// the section names it.
void LoadFactoryProfile(const ini::IniDocument& file, MouseSettings& settings, std::int32_t profile,
                        std::uint8_t languageFlag);
// The profile as start-up, a profile choice and a save use it: every key of
// section "Config" + n that the file has, by the text rule, and for a key it
// lacks (or a section it lacks) the factory value of the profile (profile 1
// the built-in ones, 2-5 their factory section where the file has the key):
// a missing K0 must not leave the mouse without a left click, and reading a
// hand-edited section never replaces the keys it does hold. `languageFlag`
// picks the factory section; macroMode is kept when no section names it.
void LoadProfileOrFactory(const ini::IniDocument& file, MouseSettings& settings, std::int32_t profile,
                          std::uint8_t languageFlag);

// Changes one saved profile without losing what another writer saved
// meanwhile: under the file's lock, section "Config" + n is loaded from the
// file as it is now into the persisted fields of `settings` (a missing
// section as its factory values, `languageFlag` picking them), `edit` changes
// them (returning false refuses: nothing is written), and only the keys whose
// text changed are written (every key when the section was missing), in one
// atomic rewrite. `settings` ends holding the edited fields (the loaded ones
// when the edit refused).
FileStatus EditSavedProfile(const std::filesystem::path& file, std::int32_t profile, MouseSettings& settings,
                            std::uint8_t languageFlag, const std::function<bool(MouseSettings&)>& edit);

// The low 8 bits of [Init] VER_SEL (0 when missing): the LanguageFlag.
std::uint8_t ReadLanguageSetting(const std::filesystem::path& file);
std::uint8_t ReadLanguageSetting(const ini::IniDocument& file);
// Writes [Init] VER_SEL as "1" (English) or "0" (Chinese).
FileStatus WriteLanguageSetting(const std::filesystem::path& file, bool english);

// [Init] CurConfig as a number (at most its first 4 characters count; 0 when
// missing). The value is returned as stored: callers decide what a profile
// outside 1-5 means.
std::int32_t ReadCurrentProfile(const std::filesystem::path& file);
std::int32_t ReadCurrentProfile(const ini::IniDocument& file);
FileStatus WriteCurrentProfile(const std::filesystem::path& file, std::int32_t profile);

// USB ids for a mouse that reports other ids than the usual ones: [Device]
// VendorId and ProductId, decimal or 0x-prefixed hex, 0-0xFFFF. Nothing when
// either key is absent or not such a number.
struct DeviceIds {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};
std::optional<DeviceIds> ReadDeviceIds(const std::filesystem::path& file);
std::optional<DeviceIds> ReadDeviceIds(const ini::IniDocument& file);

} // namespace tq580
