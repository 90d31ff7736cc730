#include "settings/profiles.h"

#include "macros/macro_files.h"
#include "platform/file_io.h"
#include "settings/profile_strings.h"
#include "settings/settings_file.h"

#include <string_view>

namespace tq580 {
namespace {

// Buffer of a K key read, terminator included.
constexpr std::size_t ButtonKeyBuffer = 5;

// A section written by SaveSettings always holds K0; one without it is
// missing, or only holds a key written on its own (SaveDpiLevel).
bool HasSettingsSection(const ini::IniDocument& doc, const std::string& section) {
    return !doc.get(section, "K0", ButtonKeyBuffer).empty();
}

// Whether an existing file may take an INI section without damage: text, in
// UTF-8 or with a UTF-16 byte-order mark. Missing and empty files qualify.
bool LooksLikeText(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
    return bytes.find('\0') == std::string_view::npos;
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

bool SaveCurrentProfile(const std::filesystem::path& settingsFile, const MouseSettings& settings,
                        const RepaintCallback& repaint) {
    const bool saved = SaveSettings(settingsFile, settings, settings.currentProfile.load());
    Repaint(repaint);
    return saved;
}

bool RevertToApplied(const std::filesystem::path& settingsFile, MouseSettings& settings) {
    const auto doc = ini::IniDocument::Load(settingsFile);
    if (!HasSettingsSection(doc, ProfileSectionName(SnapshotSection))) return false;
    SaveDpiLevel(settingsFile, settings, SnapshotSection);
    LoadSettings(settingsFile, settings, SnapshotSection, false, 0);
    return true;
}

bool ImportSettings(const std::filesystem::path& file, MouseSettings& settings,
                    const RepaintCallback& repaint) {
    const auto doc = ini::IniDocument::Load(file);
    const bool found = HasSettingsSection(doc, ProfileSectionName(ExchangeSection));
    LoadSettings(file, settings, ExchangeSection, false, 0);
    Repaint(repaint);
    return found;
}

bool ExportSettings(const std::filesystem::path& file, const MouseSettings& settings,
                    const RepaintCallback& repaint) {
    const auto existing = platform::ReadFile(file);
    if (existing && !LooksLikeText(*existing)) return false;
    const bool saved = SaveSettings(file, settings, ExchangeSection);
    Repaint(repaint);
    return saved;
}

FactoryResetResult ResetAllProfiles(const FactoryResetFiles& files, MouseSettings& settings,
                                    MacroStore& macros, const MessageSink& sink,
                                    const std::function<void()>& refreshMacros, DeviceLink& link,
                                    FeatureReport& report, DesktopPointer& desktop,
                                    const RepaintCallback& repaint) {
    FactoryResetResult result;
    const std::int32_t userMacroMode = settings.macroMode.load();

    loadFactoryValues(settings);
    bool saved = SaveSettings(files.settingsFile, settings, FirstProfile);

    const auto doc = ini::IniDocument::Load(files.settingsFile);
    for (std::int32_t p = LastProfile; p > FirstProfile; --p) {
        if (HasSettingsSection(doc, FactorySectionName(p, files.languageFlag))) {
            LoadSettings(files.settingsFile, settings, p, true, files.languageFlag);
        } else {
            loadFactoryValues(settings);
            settings.macroMode.store(userMacroMode);
        }
        saved = SaveSettings(files.settingsFile, settings, p) && saved;
    }
    result.profilesSaved = saved;

    // Without a selected profile (no CurConfig at start-up) the reset selects
    // profile 1, rather than loading and sending an all-zero [Config0].
    std::int32_t current = settings.currentProfile.load();
    if (current < FirstProfile || current > LastProfile)
        settings.currentProfile.store(current = FirstProfile);
    LoadSettings(files.settingsFile, settings, current, false, 0);

    if (ini::IniDocument::Load(files.defaultMacroFile).exists()) {
        LoadUserMacros(macros, files.defaultMacroFile, sink);
        if (refreshMacros) refreshMacros();
        result.macrosReset = SaveUserMacros(macros, files.userMacroFile);
    } else if (sink) {
        sink(kMissingFileMessage);
    }

    result.applied = ApplySettings(files.settingsFile, settings, link, report, desktop, repaint);
    return result;
}

} // namespace tq580
