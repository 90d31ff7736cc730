#include "settings/profiles.h"

#include "ini/export_target.h"
#include "ini/profile_strings.h"
#include "macros/macro_files.h"
#include "settings/profile_names.h"
#include "settings/settings_file.h"

#include <array>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace tq580 {
namespace {

void Repaint(const RepaintCallback& repaint) {
    if (repaint) repaint();
}

} // namespace

std::int32_t LoadStartProfile(const ini::IniDocument& file, MouseSettings& settings,
                              std::uint8_t languageFlag) {
    std::int32_t profile = ReadCurrentProfile(file);
    if (profile < FirstProfile || profile > LastProfile) profile = FirstProfile;
    settings.currentProfile.store(profile);
    LoadProfileOrFactory(file, settings, profile, languageFlag);
    return profile;
}

bool SelectProfile(const std::filesystem::path& settingsFile, MouseSettings& settings, std::int32_t profile,
                   std::uint8_t languageFlag, const RepaintCallback& repaint) {
    if (profile < FirstProfile || profile > LastProfile) return false;
    settings.currentProfile.store(profile);
    LoadProfileOrFactory(ini::IniDocument::Load(settingsFile), settings, profile, languageFlag);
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
    const std::string snapshot = ProfileSectionName(SnapshotSection);
    LoadSectionOverFactory(doc, snapshot, applied);
    // The mouse's DPI button cycles through the applied steps that are
    // enabled; a level on any other step belongs to an unapplied profile or
    // edit and is discarded with it.
    const std::int32_t level = settings.dpiLevel.load();
    const bool keepLevel = level >= 0 && level < static_cast<std::int32_t>(DpiStepCount) &&
                           applied.dpiSetEnabled[static_cast<std::size_t>(level)] == 1;
    if (keepLevel) result.dpiLevelKept = SaveDpiLevel(settingsFile, settings, SnapshotSection);
    LoadSectionOverFactory(ini::IniDocument::Load(settingsFile), snapshot, settings);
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
    if (found)
        LoadSectionOverFactory(doc, ProfileSectionName(ExchangeSection), settings);
    else
        LoadSettings(doc, settings, ExchangeSection, false, 0);
    Repaint(repaint);
    if (!found)
        return FileStatus::Failure(FileError::WrongContent,
                                   "cannot import " + file.string() +
                                       ": it holds no exported settings ([Config7])");
    return {};
}

FileStatus ExportSettings(const std::filesystem::path& file, const MouseSettings& settings,
                          const RepaintCallback& repaint) {
    if (auto target = ini::CheckExportTarget(file); !target) return target;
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
        profiles[p] = profiles[FirstProfile];
        LoadFactoryProfile(doc, profiles[p], p, files.languageFlag);
    }
    std::vector<ini::SectionEntries> sections;
    // The factory names too, in the language the factory profile 5 follows.
    for (std::int32_t p = FirstProfile; p <= LastProfile; ++p) {
        sections.push_back(SettingsSection(profiles[p], p));
        sections.back().entries.push_back(ProfileNameEntry(FactoryProfileName(p, files.languageFlag)));
    }

    // Without a selected profile (no CurConfig at start-up) the reset selects
    // profile 1, rather than loading and sending an all-zero [Config0].
    std::int32_t current = settings.currentProfile.load();
    if (current < FirstProfile || current > LastProfile) current = FirstProfile;
    settings = profiles[current];
    settings.currentProfile.store(current);

    // The two files are made all or nothing: the settings file's rewrite
    // holds the new profiles and a mark that the macros are still due; the
    // macros are saved after it, and the mark is cleared last. A reset cut
    // short between the two is finished at the next start
    // (FinishFactoryReset); one cut short before leaves both files as they were.
    const bool haveDefaults = ini::IniDocument::Load(files.defaultMacroFile).exists();
    // The user's macros, put back should nothing be written.
    struct UserMacros {
        decltype(MacroStore::userMacros) records;
        std::int16_t count;
        std::int32_t current;
    };
    std::unique_ptr<UserMacros> before;
    if (haveDefaults) {
        {
            std::lock_guard lock(state.macros.mutex);
            before.reset(new UserMacros{state.macros.userMacros, state.macros.userMacroCount,
                                        state.macros.currentMacro});
        }
        LoadUserMacros(state.macros, files.defaultMacroFile, hooks.sink);
        if (hooks.refreshMacros) hooks.refreshMacros();
        sections.push_back({std::string(kPendingResetSection), {{std::string(kPendingResetKey), "1"}}});
    } else {
        if (hooks.sink) hooks.sink(kMissingFileMessage);
        result.macrosReset =
            FileStatus::Failure(FileError::Missing, "cannot read " + files.defaultMacroFile.string());
    }

    result.applied = ApplySettings(files.settingsFile, settings, state.link, state.report, state.desktop,
                                   hooks.repaint, sections);
    result.profilesSaved = result.applied.fileSaved;
    if (!haveDefaults) return result;
    if (!result.profilesSaved) {
        // Nothing was written: the user's macros stay, on disk and here.
        {
            std::lock_guard lock(state.macros.mutex);
            state.macros.userMacros = before->records;
            state.macros.userMacroCount = before->count;
            state.macros.currentMacro = before->current;
        }
        if (hooks.refreshMacros) hooks.refreshMacros();
        result.macrosReset = result.profilesSaved;
        return result;
    }
    result.macrosReset = SaveUserMacros(state.macros, files.userMacroFile);
    // Left set when the macros could not be saved: the next start tries again.
    // A mark that cannot be cleared only makes the next start save the same
    // macros once more.
    if (result.macrosReset)
        (void)ini::WriteProfileString(files.settingsFile, kPendingResetSection, kPendingResetKey, "0");
    return result;
}

bool FinishFactoryReset(const FactoryResetFiles& files, MacroStore& macros, const MessageSink& sink) {
    if (ini::GetProfileString(files.settingsFile, kPendingResetSection, kPendingResetKey, 8) != "1")
        return false;
    if (!ini::IniDocument::Load(files.defaultMacroFile).exists()) return false;
    LoadUserMacros(macros, files.defaultMacroFile, sink);
    if (!SaveUserMacros(macros, files.userMacroFile)) return false;
    (void)ini::WriteProfileString(files.settingsFile, kPendingResetSection, kPendingResetKey, "0");
    return true;
}

} // namespace tq580
