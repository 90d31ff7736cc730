/*
 * Works out where shipped data is read and where user files live: beside the executable when run
 * portable, or an installed data folder with a per-user folder under the config home. For an
 * installed layout, missing user files are copied from the shipped ones before start-up goes on.
 */
#include "app/program_files.h"

#include "ini/folder_path.h"
#include "macros/macro_files.h"
#include "platform/program_folder.h"
#include "settings/settings_file.h"
#include "skin/skin_files.h"

#ifndef TQ580_DATA_FROM_BINDIR
// A path relative to the executable's folder; the build may define its own.
#define TQ580_DATA_FROM_BINDIR "../share/tq580"
#endif

namespace tq580 {

ProgramFiles ProgramFiles::Portable(const std::filesystem::path& folder) {
    // One folder holds both data and user files, and installed is false.
    return ProgramFiles{folder, folder, false};
}

std::filesystem::path ProgramFiles::settingsFile() const {
    return SettingsFilePath(userFolder);
}
std::filesystem::path ProgramFiles::userMacroFile(std::uint8_t language) const {
    return UserMacroFilePath(userFolder, language);
}
std::filesystem::path ProgramFiles::skinFolder() const {
    return MakeSkinFolder(dataFolder);
}
std::filesystem::path ProgramFiles::constMacroFile() const {
    return ConstMacroFilePath(dataFolder);
}
std::filesystem::path ProgramFiles::defaultMacroFile(std::uint8_t language) const {
    return DefaultMacroFilePath(skinFolder(), language);
}
std::vector<std::filesystem::path> ProgramFiles::userFiles() const {
    // The settings file, then user macro file 1, then 0; PrepareUserFiles copies them in this
    // order.
    return {settingsFile(), userMacroFile(1), userMacroFile(0)};
}
std::filesystem::path ProgramFiles::shippedFile(std::string_view name) const {
    return FileInFolder(dataFolder, name);
}

std::string_view InstalledDataFromExecutable() {
    return TQ580_DATA_FROM_BINDIR;
}

std::optional<ProgramFiles> LocateProgramFiles(const std::filesystem::path& executableFolder,
                                               const std::filesystem::path& configHome, std::string& error) {
    const auto portable = ProgramFiles::Portable(executableFolder);
    // A writable settings file beside the executable always wins, even where an installed data
    // folder exists.
    if (platform::IsWritableRegularFile(portable.settingsFile())) return portable;

    const auto data = FileInFolder(executableFolder, InstalledDataFromExecutable()).lexically_normal();
    // With no settings file in the installed data folder the layout stays portable, even though
    // the settings file beside the executable is not writable.
    if (!std::filesystem::is_regular_file(SettingsFilePath(data))) return portable;
    if (configHome.empty()) {
        error = "no folder for your settings: set HOME or XDG_CONFIG_HOME";
        return std::nullopt;
    }
    return ProgramFiles{data, FileInFolder(configHome, "tq580"), true};
}

std::string PrepareUserFiles(const ProgramFiles& files) {
    if (!files.installed) return {};
    if (auto e = platform::MakeFolders(files.userFolder); !e.empty()) return e;
    for (const auto& mine : files.userFiles()) {
        // Each user file is copied from the shipped file of the same name only when it is missing;
        // the first error stops the copying and is returned.
        if (auto e = platform::CopyFileIfMissing(files.shippedFile(mine.filename().native()), mine);
            !e.empty())
            return e;
    }
    return {};
}

std::optional<ProgramFiles> StartProgramFiles(std::string& error) {
    auto files = LocateProgramFiles(platform::ProgramFolder(), platform::UserConfigHome(), error);
    if (!files) return std::nullopt;
    if (error = PrepareUserFiles(*files); !error.empty()) return std::nullopt;
    return files;
}

} // namespace tq580
