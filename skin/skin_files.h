#pragma once
// Where the skin lives: the skin folder beside the program, the picture names
// and the layout files of both interface languages.
//
// Every name here begins with '/' and is appended to the skin folder as it
// stands, spaces included ("/advanced menu_normal.jpg").
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tq580 {

// Size of the main window's frame: the size of the main mask picture.
struct SkinSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const SkinSize&, const SkinSize&) = default;
};

// Program folder + "/skins".
std::filesystem::path MakeSkinFolder(const std::filesystem::path& programFolder);

// skinFolder followed by `name` (which begins with '/'; one is added if not).
std::filesystem::path SkinFilePath(const std::filesystem::path& skinFolder, std::string_view name);

namespace skin_pictures {
inline constexpr std::string_view MainMask = "/main_mask.jpg";
inline constexpr std::string_view MainNormal = "/main_normal.jpg";
inline constexpr std::string_view MainOver = "/main_over.jpg";
inline constexpr std::string_view MainDown = "/main_down.jpg";
inline constexpr std::string_view AdvancedNormal = "/advanced_normal.jpg";
inline constexpr std::string_view AdvancedOver = "/advanced_over.jpg";
inline constexpr std::string_view AdvancedDown = "/advanced_down.jpg";
inline constexpr std::string_view ColorNormalPink = "/color_normal_pink.jpg";
inline constexpr std::string_view ColorOverRed = "/color_over_red.jpg";
inline constexpr std::string_view ColorDownPurple = "/color_down_purple.jpg";
inline constexpr std::string_view ColorOverBlue = "/color_over_blue.jpg";
inline constexpr std::string_view ColorNormalGray = "/color_normal_gray.jpg";
inline constexpr std::string_view MenuMask = "/menu_mask.jpg";
inline constexpr std::string_view MenuNormal = "/menu_normal.jpg";
inline constexpr std::string_view MenuOver = "/menu_over.jpg";
inline constexpr std::string_view MenuDown = "/menu_down.jpg";
inline constexpr std::string_view SubMenuMask = "/advanced menu_mask.jpg";
inline constexpr std::string_view SubMenuNormal = "/advanced menu_normal.jpg";
inline constexpr std::string_view SubMenuOver = "/advanced menu_over.jpg";
inline constexpr std::string_view SubMenuDown = "/advanced menu_down.jpg";
inline constexpr std::string_view WarningMask = "/warning_mask.jpg";
inline constexpr std::string_view WarningNormal = "/warning_normal.jpg";
inline constexpr std::string_view WarningOver = "/warning_over.jpg";
} // namespace skin_pictures

// The name of a picture drawn at `scale` times the density, for screens
// scaled by more than one: "/main_normal.jpg" at 2 is "/main_normal@2x.jpg"
// (the suffix before the extension); scale 1 or less gives `name` itself.
std::string ScaledPictureName(std::string_view name, int scale);

// The three state pictures of one page of the main window.
struct PagePictures {
    std::string_view normal; // base of the frame
    std::string_view over;   // hovered hot spots
    std::string_view down;   // held, selected or switched-on hot spots
};

// By page number: 0 main, 1 advanced, 2 colour. Any other number gives the
// main page's pictures.
const PagePictures& PicturesOfPage(int page);

enum class LayoutFile : std::uint8_t { Main, Color, Advanced, Warning };

// The layout file's name relative to the skin folder; languageFlag 0 is
// Chinese, any other value English ("/INI_EN/skin_main_en.ini").
std::string_view LayoutFileName(LayoutFile file, std::uint8_t languageFlag);
std::filesystem::path LayoutFilePath(const std::filesystem::path& skinFolder, LayoutFile file,
                                     std::uint8_t languageFlag);

} // namespace tq580
