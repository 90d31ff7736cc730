/*
 * Turns one constexpr row list into three byte-indexed lookup arrays at compile time, so each
 * conversion is a single array read. VkToUsage and UsageToVk pass any value without a mapping
 * through unchanged, and KeyName falls back to a fixed unknown name. A static_assert stops the
 * build if a usage appears in two rows, or if a nonzero virtual-key code does.
 */
#include "macros/key_table.h"

#include <array>

namespace tq580 {
namespace {

// Rows run in rising usage order with gaps (53, 88 and 100 have no row). Rows whose vk is 0
// (usages 118 and 240-242) take part only in the name lookup.
constexpr std::array kRows = std::to_array<KeyTableRow>({
    {4, 65, "A"},
    {5, 66, "B"},
    {6, 67, "C"},
    {7, 68, "D"},
    {8, 69, "E"},
    {9, 70, "F"},
    {10, 71, "G"},
    {11, 72, "H"},
    {12, 73, "I"},
    {13, 74, "J"},
    {14, 75, "K"},
    {15, 76, "L"},
    {16, 77, "M"},
    {17, 78, "N"},
    {18, 79, "O"},
    {19, 80, "P"},
    {20, 81, "Q"},
    {21, 82, "R"},
    {22, 83, "S"},
    {23, 84, "T"},
    {24, 85, "U"},
    {25, 86, "V"},
    {26, 87, "W"},
    {27, 88, "X"},
    {28, 89, "Y"},
    {29, 90, "Z"},
    {30, 49, "1"},
    {31, 50, "2"},
    {32, 51, "3"},
    {33, 52, "4"},
    {34, 53, "5"},
    {35, 54, "6"},
    {36, 55, "7"},
    {37, 56, "8"},
    {38, 57, "9"},
    {39, 48, "0"},
    {40, 13, "RETURN"},
    {41, 27, "ESCAPE"},
    {42, 8, "BACK"},
    {43, 9, "TAB"},
    {44, 32, "SPACE"},
    {45, 189, "-"},
    {46, 187, "+"},
    {47, 219, "[{"},
    {48, 221, "]}"},
    {49, 220, "\\|"},
    {50, 192, "`~"},
    {51, 186, ";:"},
    {52, 222, " ' "},
    {54, 188, ","},
    {55, 190, "."},
    {56, 191, "/?"},
    {57, 20, "CAPITAL"},
    {58, 112, "F1"},
    {59, 113, "F2"},
    {60, 114, "F3"},
    {61, 115, "F4"},
    {62, 116, "F5"},
    {63, 117, "F6"},
    {64, 118, "F7"},
    {65, 119, "F8"},
    {66, 120, "F9"},
    {67, 121, "F10"},
    {68, 122, "F11"},
    {69, 123, "F12"},
    {70, 44, "SNAPSHOT"},
    {71, 145, "SCROLL"},
    {72, 19, "PAUSE"},
    {73, 45, "INSERT"},
    {74, 36, "HOME"},
    {75, 33, "PRIOR"},
    {76, 46, "DELETE"},
    {77, 35, "END"},
    {78, 34, "NEXT"},
    {79, 39, "RIGHT"},
    {80, 37, "LEFT"},
    {81, 40, "DOWN"},
    {82, 38, "UP"},
    {83, 144, "NUMLOCK"},
    {84, 111, "DIVIDE"},
    {85, 106, "MULTIPLY"},
    {86, 109, "SUBTRACT"},
    {87, 107, "ADD"},
    {89, 97, "NUMPAD1"},
    {90, 98, "NUMPAD2"},
    {91, 99, "NUMPAD3"},
    {92, 100, "NUMPAD4"},
    {93, 101, "NUMPAD5"},
    {94, 102, "NUMPAD6"},
    {95, 103, "NUMPAD7"},
    {96, 104, "NUMPAD8"},
    {97, 105, "NUMPAD9"},
    {98, 96, "NUMPAD0"},
    {99, 110, "DECIMAL"},
    {101, 93, "APPS"},
    {104, 124, "F13"},
    {105, 125, "F14"},
    {106, 126, "F15"},
    {107, 127, "F16"},
    {108, 128, "F17"},
    {109, 129, "F18"},
    {110, 130, "F19"},
    {111, 131, "F20"},
    {112, 132, "F21"},
    {113, 133, "F22"},
    {114, 134, "F23"},
    {115, 135, "F24"},
    {116, 43, "EXECUTE"},
    {117, 47, "HELP"},
    {118, 0, "MENU"},
    {119, 41, "SELECT"},
    {156, 12, "CLEAR"},
    {159, 108, "SEPARATOR"},
    {224, 162, "LCONTROL"},
    {225, 160, "LSHIFT"},
    {226, 164, "LMENU"},
    {227, 91, "LWIN"},
    {228, 163, "RCONTROL"},
    {229, 161, "RSHIFT"},
    {230, 165, "RMENU"},
    {231, 92, "RWIN"},
    {240, 0, "L-KEY"},
    {241, 0, "R-KEY"},
    {242, 0, "M-KEY"},
});

// Returned by KeyName for any usage without a row, such as 0 or 53.
constexpr std::string_view kUnknownKeyName = "NON-AVAILABLE";

// Both directions are indexed by byte value; built once from kRows so the
// table above stays the only place a key is written down.
struct Lookup {
    // Indexed by virtual-key code; rows fill in their usage, and every other entry keeps its own
    // index.
    std::array<std::uint8_t, 256> vkToUsage{};
    std::array<std::uint8_t, 256> usageToVk{};
    // Index into kRows for each usage, or -1 when no row has that usage; a signed 16-bit type is
    // used so it can hold both.
    std::array<std::int16_t, 256> rowOfUsage{};
};

constexpr Lookup BuildLookup() {
    Lookup lookup{};
    // Starting from identity maps is what makes unmapped values pass through: VkToUsage(16)
    // returns 16 because no row has vk 16.
    for (int v = 0; v < 256; ++v) {
        lookup.vkToUsage[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
        lookup.usageToVk[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
        lookup.rowOfUsage[static_cast<std::size_t>(v)] = -1;
    }
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        const KeyTableRow& row = kRows[i];
        lookup.rowOfUsage[row.usage] = static_cast<std::int16_t>(i);
        // Without this skip, the four rows with vk 0 would overwrite vkToUsage[0] with 242 and set
        // UsageToVk(118) to 0 instead of leaving it 118.
        if (row.vk != 0) {
            lookup.vkToUsage[row.vk] = row.usage;
            lookup.usageToVk[row.usage] = row.vk;
        }
    }
    return lookup;
}

// Built once at compile time, so lookups need no startup step.
constexpr Lookup kLookup = BuildLookup();

constexpr bool RowsAreUnique() {
    std::array<bool, 256> usageSeen{};
    std::array<bool, 256> vkSeen{};
    for (const KeyTableRow& row : kRows) {
        // A second row with the same usage would overwrite rowOfUsage, and a repeated vk would
        // overwrite vkToUsage, so the two maps would stop being inverses. A repeated vk of 0 is
        // allowed.
        if (usageSeen[row.usage] || (row.vk != 0 && vkSeen[row.vk])) return false;
        usageSeen[row.usage] = true;
        if (row.vk != 0) vkSeen[row.vk] = true;
    }
    return true;
}
static_assert(RowsAreUnique(), "a usage or virtual-key code appears in two rows");

} // namespace

// The span views static storage, so it stays valid for the whole run.
std::span<const KeyTableRow> KeyTable() {
    return kRows;
}

std::uint8_t VkToUsage(std::uint8_t vk) {
    return kLookup.vkToUsage[vk];
}

std::uint8_t UsageToVk(std::uint8_t usage) {
    return kLookup.usageToVk[usage];
}

std::string_view KeyName(std::uint8_t usage) {
    const std::int16_t row = kLookup.rowOfUsage[usage];
    // KeyName(4) finds row 0 and gives "A"; KeyName(53) finds -1 and gives the unknown name.
    return row < 0 ? kUnknownKeyName : kRows[static_cast<std::size_t>(row)].name;
}

} // namespace tq580
