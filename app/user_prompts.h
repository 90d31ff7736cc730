#pragma once
// The prompts the program asks through the user prompts port: the plug-in
// prompt and the four file choices. The texts of the other message boxes are
// in ini/messages.h.
#include "ports/user_prompts.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tq580 {

// The plug-in prompt in the interface language (0 Chinese, else English).
std::string PlugInPrompt(std::uint8_t languageFlag);

// The four file choices of the program.
FileChoice SettingsImportChoice(const std::filesystem::path& programFolder); // open, *.ini
FileChoice SettingsExportChoice(const std::filesystem::path& programFolder); // save, *.ini, "ini"
FileChoice MacroImportChoice(const std::filesystem::path& programFolder);    // open, *.dat
FileChoice MacroExportChoice(const std::filesystem::path& programFolder);    // save, *.dat, "dat"

} // namespace tq580
