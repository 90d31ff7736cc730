#pragma once
// Writing the generated installation data: the skin's pictures and layout
// files, the macro files and the application icons.
#include <filesystem>
#include <string>

namespace tq580::skingen {

// Each returns an empty string on success, else what went wrong.

// The 23 pictures into `skinFolder`, the outlines of the masks that shape a
// window beside them, the eight layout files into its INI_EN and INI_CN
// subfolders, and the two default user macro files beside them.
std::string WriteSkin(const std::filesystem::path& skinFolder);

// The outline files of the masks in `skinFolder` that shape a window
// ("main_mask.outline" from "main_mask.jpg"), from the pictures there.
std::string WriteMaskOutlines(const std::filesystem::path& skinFolder);

// constMacro.dat and the user macro files a user starts with (Macro_EN.dat,
// Macro_CN.dat: the factory set of each language) into `dataFolder`.
std::string WriteProgramMacros(const std::filesystem::path& dataFolder);

// tq580-<size>.png for the icon sizes into `iconFolder`.
std::string WriteIcons(const std::filesystem::path& iconFolder);

} // namespace tq580::skingen
