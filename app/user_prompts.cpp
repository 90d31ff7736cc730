/*
 * Builds the plug-in prompt and the four file dialog descriptions, the dialogs from one helper
 * that varies only by open or save and by extension.
 */
#include "app/user_prompts.h"

#include "common/identity.h"
#include "common/texts.h"

namespace tq580 {

std::string PlugInPrompt(std::uint8_t languageFlag) {
    // The model name is the one value passed to Fill for the prompt text.
    return Fill(text::PlugInPrompt.in(languageFlag), {kModelName});
}

namespace {

// For "ini" this gives the filter "All Files(*.ini)" and the pattern "*.ini"; a save dialog also
// gets the default extension "ini" and asks before overwriting.
FileChoice Choice(FileChoice::Kind kind, std::string_view extension, const std::filesystem::path& folder) {
    FileChoice choice;
    choice.kind = kind;
    choice.filterText = "All Files(*." + std::string(extension) + ")";
    choice.pattern = "*." + std::string(extension);
    if (kind == FileChoice::Kind::Save) {
        choice.defaultExtension = std::string(extension);
        choice.confirmOverwrite = true;
    }
    choice.startFolder = folder;
    return choice;
}

} // namespace

FileChoice SettingsImportChoice(const std::filesystem::path& programFolder) {
    return Choice(FileChoice::Kind::Open, "ini", programFolder);
}
FileChoice SettingsExportChoice(const std::filesystem::path& programFolder) {
    return Choice(FileChoice::Kind::Save, "ini", programFolder);
}
FileChoice MacroImportChoice(const std::filesystem::path& programFolder) {
    return Choice(FileChoice::Kind::Open, "dat", programFolder);
}
FileChoice MacroExportChoice(const std::filesystem::path& programFolder) {
    return Choice(FileChoice::Kind::Save, "dat", programFolder);
}

} // namespace tq580
