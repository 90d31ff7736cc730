/*
 * Turns the skin's fixed names into paths and picture names. The skin folder sits under the
 * program folder. Layout INI names are chosen by enum value and language flag. Each page has a set
 * of state pictures. An index outside a table gets that table's first entry instead of reading
 * past its end. Picture names can also carry a density suffix for scaled screens.
 */
#include "skin/skin_files.h"

#include "common/language.h"
#include "ini/folder_path.h"

#include <string>

namespace tq580 {
namespace {

// The English and Chinese names of one layout file, both relative to the skin folder.
struct LayoutNames {
    std::string_view english;
    std::string_view chinese;
};

// Indexed by LayoutFile.
constexpr std::array<LayoutNames, 4> kLayoutNames{{
    {"/INI_EN/skin_main_en.ini", "/INI_CN/skin_main.ini"},
    {"/INI_EN/skin_color_en.ini", "/INI_CN/skin_color.ini"},
    {"/INI_EN/skin_advance_en.ini", "/INI_CN/skin_advance.ini"},
    {"/INI_EN/LBWarning_en.ini", "/INI_CN/LBWarning.ini"},
}};

// Indexed by page number. The colour page draws its states from the pink, red and purple pictures.
constexpr std::array<PagePictures, 3> kPagePictures{{
    {skin_pictures::MainNormal, skin_pictures::MainOver, skin_pictures::MainDown},
    {skin_pictures::AdvancedNormal, skin_pictures::AdvancedOver, skin_pictures::AdvancedDown},
    {skin_pictures::ColorNormalPink, skin_pictures::ColorOverRed, skin_pictures::ColorDownPurple},
}};

} // namespace

std::filesystem::path MakeSkinFolder(const std::filesystem::path& programFolder) {
    // The folder name goes through the same appending rule as every other skin file name.
    return SkinFilePath(programFolder, "/skins");
}

std::filesystem::path SkinFilePath(const std::filesystem::path& skinFolder, std::string_view name) {
    return FileInFolder(skinFolder, name);
}

std::string ScaledPictureName(std::string_view name, int scale) {
    if (scale <= 1) return std::string(name);
    // A dot before the last slash belongs to a folder name, so the suffix then goes at the end.
    // "/a.b/c" at 2 gives "/a.b/c@2x". A name without a dot is treated the same way.
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    const std::size_t at =
        dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) ? name.size() : dot;
    return std::string(name.substr(0, at)) + "@" + std::to_string(scale) + "x" + std::string(name.substr(at));
}

const PagePictures& PicturesOfPage(int page) {
    // Negative or too-large page numbers fall back to the main page's entry.
    if (page < 0 || page >= static_cast<int>(kPagePictures.size())) return kPagePictures[0];
    return kPagePictures[static_cast<std::size_t>(page)];
}

std::string_view LayoutFileName(LayoutFile file, std::uint8_t languageFlag) {
    const auto index = static_cast<std::size_t>(file);
    // A LayoutFile value cast from a number past Warning reads the Main names rather than past the
    // array.
    const auto& names = kLayoutNames[index < kLayoutNames.size() ? index : 0];
    return IsEnglish(languageFlag) ? names.english : names.chinese;
}

std::filesystem::path LayoutFilePath(const std::filesystem::path& skinFolder, LayoutFile file,
                                     std::uint8_t languageFlag) {
    return SkinFilePath(skinFolder, LayoutFileName(file, languageFlag));
}

} // namespace tq580
