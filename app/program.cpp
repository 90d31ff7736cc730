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

DeviceIds MouseIdsFor(const ProgramFiles& files) {
    if (auto ids = ReadDeviceIds(files.settingsFile())) return *ids;
    return {static_cast<std::uint16_t>(MouseVendorId), static_cast<std::uint16_t>(MouseProductId)};
}

} // namespace tq580
