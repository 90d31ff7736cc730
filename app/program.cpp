/*
 * Gives the USB ids to look for: those the settings file's device section names, else the
 * supported mouse's built-in vendor and product ids.
 */
#include "app/program.h"

#include "macros/macro_files.h"
#include "model/ids.h"
#include "settings/settings_file.h"

namespace tq580 {

DeviceIds MouseIdsFor(const ProgramFiles& files) {
    return MouseIdsFrom(ini::IniDocument::Load(files.settingsFile()));
}

DeviceIds MouseIdsFrom(const ini::IniDocument& settingsFile) {
    if (auto ids = ReadDeviceIds(settingsFile)) return *ids;
    return {static_cast<std::uint16_t>(kMouseVendorId), static_cast<std::uint16_t>(kMouseProductId)};
}

} // namespace tq580
