#include "app/program.h"

#include "device/mouse_ids.h"
#include "macros/macro_files.h"
#include "settings/settings_file.h"

namespace tq580 {

std::filesystem::path ProgramFiles::settingsFile() const {
    return SettingsFilePath(folder);
}
std::filesystem::path ProgramFiles::skinFolder() const {
    return folder / "skins";
}
std::filesystem::path ProgramFiles::userMacroFile(std::uint8_t language) const {
    return UserMacroFilePath(folder, language);
}
std::filesystem::path ProgramFiles::constMacroFile() const {
    return ConstMacroFilePath(folder);
}
std::filesystem::path ProgramFiles::defaultMacroFile(std::uint8_t language) const {
    return DefaultMacroFilePath(skinFolder(), language);
}

void LoadProgramState(Program& program, const MessageSink& sink) {
    const auto settingsFile = program.files.settingsFile();
    program.settings.currentProfile = ReadCurrentProfile(settingsFile);
    program.languageFlag = ReadLanguageSetting(settingsFile);
    LoadSettings(settingsFile, program.settings, program.settings.currentProfile, false,
                 program.languageFlag);
    LoadUserMacros(program.macros, program.files.userMacroFile(program.languageFlag), sink);
    LoadConstMacros(program.macros, program.files.constMacroFile(), sink);
}

MouseIds MouseIdsFor(const ProgramFiles& files) {
    if (auto ids = ReadDeviceIds(files.settingsFile())) return {ids->vendorId, ids->productId};
    return {MouseVendorId, MouseProductId};
}

} // namespace tq580
