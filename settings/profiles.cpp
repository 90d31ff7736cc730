#include "settings/profiles.h"

#include "ini/profile_strings.h"
#include "macros/macro_files.h"
#include "settings/settings_file.h"

#include <array>
#include <string_view>
#include <vector>

namespace tq580 {
namespace {

// Buffer of a K key read, terminator included.
constexpr std::size_t ButtonKeyBuffer = 5;

// A section written by SaveSettings always holds K0; one without it is
// missing, or only holds a key written on its own (SaveDpiLevel).
bool HasSettingsSection(const ini::IniDocument& doc, const std::string& section) {
    return !doc.get(section, "K0", ButtonKeyBuffer).empty();
}

void Repaint(const RepaintCallback& repaint) {
    if (repaint) repaint();
}

} // namespace

bool SelectProfile(const std::filesystem::path& settingsFile, MouseSettings& settings, std::int32_t profile,
                   const RepaintCallback& repaint) {
    if (profile < FirstProfile || profile > LastProfile) return false;
    settings.currentProfile.store(profile);
    LoadSettings(settingsFile, settings, profile, false, 0);
    Repaint(repaint);
    return true;
}

FileStatus SaveCurrentProfile(const std::filesystem::path& settingsFile, const MouseSettings& settings,
                              const RepaintCallback& repaint) {
    auto saved = SaveSettings(settingsFile, settings, settings.currentProfile.load());
    Repaint(repaint);
    return saved;
}

RevertResult RevertToApplied(const std::filesystem::path& settingsFile, MouseSettings& settings) {
    RevertResult result;
    const auto doc = ini::IniDocument::Load(settingsFile);
    if (!HasSettingsSection(doc, ProfileSectionName(SnapshotSection))) return result;
    result.reverted = true;
    MouseSettings applied;
    LoadSettings(settingsFile, applied, SnapshotSection, false, 0);
    // The mouse's DPI button cycles through the applied steps that are
    // enabled; a level on any other step belongs to an unapplied profile or
    // edit and is discarded with it.
    const std::int32_t level = settings.dpiLevel.load();
    const bool keepLevel = level >= 0 && level < static_cast<std::int32_t>(DpiStepCount) &&
                           applied.dpiSetEnabled[static_cast<std::size_t>(level)] == 1;
    if (keepLevel) result.dpiLevelKept = SaveDpiLevel(settingsFile, settings, SnapshotSection);
    LoadSettings(settingsFile, settings, SnapshotSection, false, 0);
    if (keepLevel) settings.dpiLevel.store(level);
    // A profile selected since the apply is an unapplied edit too: keeping
    // it would let Save or Apply write the applied settings over it.
    const std::int32_t appliedProfile = ReadCurrentProfile(settingsFile);
    if (appliedProfile >= FirstProfile && appliedProfile <= LastProfile)
        settings.currentProfile.store(appliedProfile);
    return result;
}

FileStatus ImportSettings(const std::filesystem::path& file, MouseSettings& settings,
                          const RepaintCallback& repaint) {
    const auto doc = ini::IniDocument::Load(file);
    if (!doc.exists()) return doc.status();
    const bool found = HasSettingsSection(doc, ProfileSectionName(ExchangeSection));
    LoadSettings(file, settings, ExchangeSection, false, 0);
    Repaint(repaint);
    if (!found)
        return FileStatus::Failure(FileError::WrongContent,
                                   "cannot import " + file.string() +
                                       ": it holds no exported settings ([Config7])");
    return {};
}

FileStatus ExportSettings(const std::filesystem::path& file, const MouseSettings& settings,
                          const RepaintCallback& repaint) {
    std::string existing;
    const auto read = ini::ReadFileBytes(file, existing);
    if (!read && read.error != FileError::Missing) return read;
    if (read && !LooksLikeIniText(existing))
        return FileStatus::Failure(FileError::WrongContent,
                                   "cannot export into " + file.string() + ": it is not a text file");
    auto saved = SaveSettings(file, settings, ExchangeSection);
    Repaint(repaint);
    return saved;
}

FactoryResetResult ResetAllProfiles(const FactoryResetFiles& files, const FactoryResetState& state,
                                    const FactoryResetHooks& hooks) {
    auto& settings = state.settings;
    FactoryResetResult result;
    const std::int32_t userMacroMode = settings.macroMode.load();

    // The new profiles 1-5, built in memory: the file is written once, by the
    // apply below.
    std::array<MouseSettings, LastProfile + 1> profiles;
    loadFactoryValues(profiles[FirstProfile]);
    profiles[FirstProfile].macroMode.store(userMacroMode);
    const auto doc = ini::IniDocument::Load(files.settingsFile);
    for (std::int32_t p = LastProfile; p > FirstProfile; --p) {
        if (HasSettingsSection(doc, FactorySectionName(p, files.languageFlag)))
            LoadSettings(files.settingsFile, profiles[p], p, true, files.languageFlag);
        else
            profiles[p] = profiles[FirstProfile];
    }
    std::vector<ini::SectionEntries> sections;
    for (std::int32_t p = FirstProfile; p <= LastProfile; ++p)
        sections.push_back(SettingsSection(profiles[p], p));

    // Without a selected profile (no CurConfig at start-up) the reset selects
    // profile 1, rather than loading and sending an all-zero [Config0].
    std::int32_t current = settings.currentProfile.load();
    if (current < FirstProfile || current > LastProfile) current = FirstProfile;
    settings = profiles[current];
    settings.currentProfile.store(current);

    if (ini::IniDocument::Load(files.defaultMacroFile).exists()) {
        LoadUserMacros(state.macros, files.defaultMacroFile, hooks.sink);
        if (hooks.refreshMacros) hooks.refreshMacros();
        result.macrosReset = SaveUserMacros(state.macros, files.userMacroFile);
    } else {
        if (hooks.sink) hooks.sink(kMissingFileMessage);
        result.macrosReset =
            FileStatus::Failure(FileError::Missing, "cannot read " + files.defaultMacroFile.string());
    }

    result.applied = ApplySettings(files.settingsFile, settings, state.link, state.report, state.desktop,
                                   hooks.repaint, sections);
    result.profilesSaved = result.applied.fileSaved;
    return result;
}

} // namespace tq580
