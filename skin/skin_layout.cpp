/*
 * Fills SkinLayout from the four layout INI files of one language. Each loader opens its file with
 * OpenLayoutFile, which reports any failure through the hooks and returns nothing, and leaves the
 * layout untouched in that case. A loader then reads its keys one by one through ReadLayoutEntry,
 * which fetches a value and splits it with SplitLayoutEntry. Rectangles come from fields 1-4 of an
 * entry. LoadAllLayouts chains the loaders with &&, so the first file that fails to open ends the
 * load.
 */
#include "skin/skin_layout.h"

#include "skin/skin_files.h"

#include <algorithm>
#include <optional>
#include <span>

namespace tq580 {
namespace {

constexpr std::string_view kButtonPos = "BUTTONPOS";
constexpr std::string_view kFunString = "FUN_STRING";
constexpr std::string_view kEdit = "EDIT";
constexpr std::string_view kMacroDisplay = "MACRODISPLAY";

// An empty sink drops the text, so callers need no check of their own.
void Notify(const MessageSink& sink, std::string_view text) {
    if (sink) sink(text);
}

void ReportMissingFile(const LayoutHooks& hooks) {
    Notify(hooks.showMessage, kMissingFileMessage);
    if (hooks.exitDriver) hooks.exitDriver();
}

// 32-bit wrapping sum, as the coordinates are 32-bit values from a file.
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
    // The addition is done in unsigned arithmetic, which wraps modulo 2^32 instead of overflowing
    // a signed int. INT32_MAX + 1 thus gives INT32_MIN.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

struct Rect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
};

// Only fields 1-4 are read here. Field 0, the label in field 5 and field 6 play no part in the
// rectangle.
Rect RectOf(const LayoutEntry& entry) {
    return {ini::TextToInt(entry.fields[1]), ini::TextToInt(entry.fields[2]), ini::TextToInt(entry.fields[3]),
            ini::TextToInt(entry.fields[4])};
}

std::optional<ini::IniDocument> OpenLayoutFile(const std::filesystem::path& file, const LayoutHooks& hooks) {
    auto document = ini::IniDocument::Load(file);
    if (!document.exists()) {
        // A file that is there but cannot be read (too large, a folder) is
        // said as such, not as missing.
        if (document.status().error != FileError::Missing) {
            Notify(hooks.showMessage, document.status().message);
            if (hooks.exitDriver) hooks.exitDriver();
        } else {
            ReportMissingFile(hooks);
        }
        return std::nullopt;
    }
    return document;
}

void ReadSpots(const ini::IniDocument& document, std::span<HotSpot> spots, const LayoutHooks& hooks) {
    for (std::size_t k = 0; k < spots.size(); ++k) {
        // Spot k is read from key k of "BUTTONPOS", starting at key 0.
        auto entry = ReadLayoutEntry(document, kButtonPos, static_cast<int>(k), hooks.showMessage);
        const Rect r = RectOf(entry);
        // The label is moved out of field 5 because the entry is dropped after this spot.
        spots[k] = HotSpot{r.x, r.y, r.width, r.height, std::move(entry.fields[5])};
    }
}

} // namespace

// Too many commas only triggers the message. Parsing continues with the same cursor rule, so field
// 6 holds everything after the sixth comma. For "0,1,2,3,4,5,6,7" field 6 is "6,7".
LayoutEntry SplitLayoutEntry(std::string_view value, const MessageSink& showMessage) {
    LayoutEntry entry;
    auto& f = entry.fields;
    if (std::count(value.begin(), value.end(), ',') > 6) Notify(showMessage, kLayoutErrorMessage);
    if (value.find(',') == std::string_view::npos) {
        // With no comma the whole value becomes field 0, and fields 1-6 stay empty.
        f[0] = value;
        return entry;
    }
    // p and q are comma positions, npos standing for "before the value" as the
    // cursor start and for "no further comma" as a search result.
    constexpr auto none = std::string_view::npos;
    std::size_t p = none;
    // Worked trace for "a,b", one comma. Field 0 is "a". Field 1 finds no comma, so it is empty
    // and p becomes npos. Field 2 therefore starts again at 0 and is "a" again. Fields 3 and 5 are
    // empty and field 4 is "a". Field 6, with no sixth comma, is the whole value "a,b".
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t from = p == none ? 0 : p + 1;
        // When the last comma ends the value, `from` equals its size, and the search is skipped as
        // if no comma followed.
        const std::size_t q = from < value.size() ? value.find(',', from) : none;
        f[i] = q == none ? std::string() : std::string(value.substr(from, q - from));
        if (i == 5) f[6] = q == none ? std::string(value) : std::string(value.substr(q + 1));
        p = q;
    }
    return entry;
}

LayoutEntry ReadLayoutEntry(const ini::IniDocument& document, std::string_view section, int key,
                            const MessageSink& showMessage) {
    return SplitLayoutEntry(document.get(section, std::to_string(key), kLayoutValueBufferChars), showMessage);
}

LayoutReadResult ReadLayoutEntry(const std::filesystem::path& file, std::string_view section, int key,
                                 const LayoutHooks& hooks) {
    auto document = OpenLayoutFile(file, hooks);
    // Any failure to open the file, not only a missing one, sets fileMissing and gives empty
    // fields.
    if (!document) return {LayoutEntry{}, true};
    return {ReadLayoutEntry(*document, section, key, hooks.showMessage), false};
}

bool LoadMainLayout(SkinLayout& layout, const std::filesystem::path& skinFolder, std::uint8_t languageFlag,
                    const LayoutHooks& hooks) {
    const auto document = OpenLayoutFile(LayoutFilePath(skinFolder, LayoutFile::Main, languageFlag), hooks);
    if (!document) return false;
    ReadSpots(*document, layout.mainSpots, hooks);
    // Key 0 of "FUN_STRING" is never read, so functionNames[0] is never written by this loop.
    for (std::size_t k = 1; k < layout.functionNames.size(); ++k) {
        auto entry = ReadLayoutEntry(*document, kFunString, static_cast<int>(k), hooks.showMessage);
        layout.functionNames[k] = std::move(entry.fields[0]);
    }
    return true;
}

bool LoadColorLayout(SkinLayout& layout, const std::filesystem::path& skinFolder, std::uint8_t languageFlag,
                     const LayoutHooks& hooks) {
    const auto document = OpenLayoutFile(LayoutFilePath(skinFolder, LayoutFile::Color, languageFlag), hooks);
    if (!document) return false;
    ReadSpots(*document, layout.colorSpots, hooks);
    return true;
}

bool LoadAdvancedLayout(SkinLayout& layout, const std::filesystem::path& skinFolder,
                        std::uint8_t languageFlag, const LayoutHooks& hooks) {
    const auto document =
        OpenLayoutFile(LayoutFilePath(skinFolder, LayoutFile::Advanced, languageFlag), hooks);
    if (!document) return false;
    ReadSpots(*document, layout.advancedSpots, hooks);
    // Each control rectangle's section and key in the file, listed in the order of the
    // kLoopCountEditRect…kEventListRect indices.
    struct Source {
        std::string_view section;
        int key;
    };
    // In controlRects order.
    constexpr std::array<Source, kControlRectCount> sources{
        {{kEdit, 3}, {kEdit, 4}, {kMacroDisplay, 1}, {kMacroDisplay, 2}}};
    std::array<Rect, kControlRectCount> rects;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        rects[i] = RectOf(ReadLayoutEntry(*document, sources[i].section, sources[i].key, hooks.showMessage));
    }
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        // Width and height become right and bottom edges: x 10 and width 50 give right 60. The
        // wrapping add keeps values from the file that are near the int32 limits defined.
        layout.controlRects[i] = {r.x, r.y, WrappingAdd(r.x, r.width), WrappingAdd(r.y, r.height)};
    }
    return true;
}

bool LoadWarningLayout(SkinLayout& layout, const std::filesystem::path& skinFolder, std::uint8_t languageFlag,
                       const LayoutHooks& hooks) {
    const auto document =
        OpenLayoutFile(LayoutFilePath(skinFolder, LayoutFile::Warning, languageFlag), hooks);
    if (!document) return false;
    ReadSpots(*document, layout.warningSpots, hooks);
    return true;
}

bool LoadAllLayouts(SkinLayout& layout, const std::filesystem::path& skinFolder, std::uint8_t languageFlag,
                    const LayoutHooks& hooks) {
    // A later loader runs only if every earlier one succeeded. If colour fails, the main part has
    // already been replaced while the advanced and warning parts keep their old contents.
    return LoadMainLayout(layout, skinFolder, languageFlag, hooks) &&
           LoadColorLayout(layout, skinFolder, languageFlag, hooks) &&
           LoadAdvancedLayout(layout, skinFolder, languageFlag, hooks) &&
           LoadWarningLayout(layout, skinFolder, languageFlag, hooks);
}

} // namespace tq580
