#pragma once
// The skin layout: every hot spot of every skinned window, the display names
// of the button functions and the rectangles of the advanced page's child
// controls, read from four INI files per interface language.
//
// A layout value is one line of at most 259 characters holding up to seven
// comma-separated fields. For a rectangle entry ("BUTTONPOS", "EDIT",
// "MACRODISPLAY"): field 0 free text, fields 1-4 x, y, width, height as
// decimal integers, field 5 the label, field 6 ignored. For "FUN_STRING" the
// value up to its first comma is the function's name.
#include "ini/messages.h"
#include "ini/profile_strings.h"
#include "skin/hot_spot.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tq580 {

// Reads use a buffer of this many UTF-16 units, terminator included, so a
// value is cut to 259 units.
inline constexpr std::size_t kLayoutValueBufferChars = 260;

inline constexpr std::size_t kMainSpotCount = 124;
inline constexpr std::size_t kFunctionNameCount = 55;
inline constexpr std::size_t kColorSpotCount = 13;
inline constexpr std::size_t kAdvancedSpotCount = 52;
inline constexpr std::size_t kControlRectCount = 4;
inline constexpr std::size_t kWarningSpotCount = 3;

// Left, top, right, bottom in window pixels.
struct ControlRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    friend bool operator==(const ControlRect&, const ControlRect&) = default;
};

// controlRects entries.
inline constexpr std::size_t kLoopCountEditRect = 0; // "EDIT" "3"
inline constexpr std::size_t kMacroNameEditRect = 1; // "EDIT" "4"
inline constexpr std::size_t kMacroListRect = 2;     // "MACRODISPLAY" "1"
inline constexpr std::size_t kEventListRect = 3;     // "MACRODISPLAY" "2"

struct SkinLayout {
    std::array<HotSpot, kMainSpotCount> mainSpots; // main file "BUTTONPOS" 0..123
    std::array<std::string, kFunctionNameCount>
        functionNames;                                       // main file "FUN_STRING" 1..54; [0] stays empty
    std::array<HotSpot, kColorSpotCount> colorSpots;         // colour file "BUTTONPOS" 0..12
    std::array<HotSpot, kAdvancedSpotCount> advancedSpots;   // advanced file "BUTTONPOS" 0..51
    std::array<ControlRect, kControlRectCount> controlRects; // advanced file "EDIT", "MACRODISPLAY"
    std::array<HotSpot, kWarningSpotCount> warningSpots;     // warning file "BUTTONPOS" 0..2

    friend bool operator==(const SkinLayout&, const SkinLayout&) = default;
};

struct LayoutEntry {
    std::array<std::string, 7> fields;
    friend bool operator==(const LayoutEntry&, const LayoutEntry&) = default;
};

// What the layout reader may do besides reading: tell the user (the window
// shows a message box with the application's name) and end the program. Either
// may be empty.
struct LayoutHooks {
    MessageSink showMessage;
    std::function<void()> exitDriver;
};

// Splits a value into the seven fields. With exactly six commas the fields are
// the seven comma-separated parts. Otherwise the cursor rule applies: a field
// whose closing comma is missing is empty and the search for the next field
// starts again at the beginning of the value; with more than six commas field
// 6 is everything after the sixth comma, and `showMessage` (if set) gets
// kLayoutErrorMessage.
LayoutEntry SplitLayoutEntry(std::string_view value, const MessageSink& showMessage);

struct [[nodiscard]] LayoutReadResult {
    LayoutEntry entry;
    bool fileMissing = false;
};

// Reads one value of a layout file and splits it. A missing file shows
// kMissingFileMessage, runs exitDriver and gives empty fields with
// fileMissing set. A missing key gives empty fields without a message.
LayoutReadResult ReadLayoutEntry(const std::filesystem::path& file, std::string_view section, int key,
                                 const LayoutHooks& hooks);

// The same for a file already parsed (its existence checked by the caller).
LayoutEntry ReadLayoutEntry(const ini::IniDocument& document, std::string_view section, int key,
                            const MessageSink& showMessage);

// The loaders fill their part of `layout` from the file of `languageFlag`
// (0 Chinese, else English) under `skinFolder`, reading keys in increasing
// order. A missing file: one kMissingFileMessage, exitDriver, nothing of
// `layout` changes, and the result is false (the caller stops loading: the
// program is ending). Otherwise true; entries absent from the file become empty.
bool LoadMainLayout(SkinLayout& layout, const std::filesystem::path& skinFolder, std::uint8_t languageFlag,
                    const LayoutHooks& hooks);
bool LoadColorLayout(SkinLayout& layout, const std::filesystem::path& skinFolder, std::uint8_t languageFlag,
                     const LayoutHooks& hooks);
bool LoadAdvancedLayout(SkinLayout& layout, const std::filesystem::path& skinFolder,
                        std::uint8_t languageFlag, const LayoutHooks& hooks);
bool LoadWarningLayout(SkinLayout& layout, const std::filesystem::path& skinFolder, std::uint8_t languageFlag,
                       const LayoutHooks& hooks);

// Main, colour, advanced, warning in that order (a language switch); stops
// after the first missing file, so the user sees one message at most.
bool LoadAllLayouts(SkinLayout& layout, const std::filesystem::path& skinFolder, std::uint8_t languageFlag,
                    const LayoutHooks& hooks);

} // namespace tq580
