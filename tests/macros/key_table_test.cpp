/*
 * Checks the key table that maps one-byte usage codes to virtual-key codes and key names. Sampled
 * rows must convert both ways and give their names, and the table must hold 124 rows. Usages
 * without a row must be named "NON-AVAILABLE", codes without a row must come back unchanged in
 * either direction, and every nonzero virtual-key code must round-trip through the table.
 */
#include "macros/key_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tq580 {
namespace {

// The fields are int so that -1 can mark a row with no virtual-key code; each value is cast to
// std::uint8_t before it reaches the table functions.
struct KeyCase {
    int usage;
    int vk; // -1: no virtual-key code
    const char* name;
};

// Rows from each range and each kind of irregular row.
constexpr KeyCase kKeys[] = {
    {4, 65, "A"},        {29, 90, "Z"},        {30, 49, "1"},           {38, 57, "9"},
    {39, 48, "0"},       {58, 112, "F1"},      {69, 123, "F12"},        {104, 124, "F13"},
    {115, 135, "F24"},   {89, 97, "NUMPAD1"},  {97, 105, "NUMPAD9"},    {98, 96, "NUMPAD0"},
    {40, 13, "RETURN"},  {41, 27, "ESCAPE"},   {45, 189, "-"},          {49, 220, "\\|"},
    {50, 192, "`~"},     {52, 222, " ' "},     {56, 191, "/?"},         {99, 110, "DECIMAL"},
    {101, 93, "APPS"},   {116, 43, "EXECUTE"}, {117, 47, "HELP"},       {118, -1, "MENU"},
    {119, 41, "SELECT"}, {156, 12, "CLEAR"},   {159, 108, "SEPARATOR"}, {224, 162, "LCONTROL"},
    {231, 92, "RWIN"},   {240, -1, "L-KEY"},   {241, -1, "R-KEY"},      {242, -1, "M-KEY"},
};

TEST(KeyTable, RowsConvertBothWaysAndGiveTheirNames) {
    for (const KeyCase& c : kKeys) {
        SCOPED_TRACE(c.name);
        const auto usage = static_cast<std::uint8_t>(c.usage);
        EXPECT_EQ(KeyName(usage), c.name);
        if (c.vk < 0) {
            // A row with no virtual-key code only checks that UsageToVk hands the usage back,
            // since there is no code to convert the other way.
            EXPECT_EQ(UsageToVk(usage), usage) << "a usage without a virtual-key code passes through";
        } else {
            EXPECT_EQ(UsageToVk(usage), c.vk);
            EXPECT_EQ(VkToUsage(static_cast<std::uint8_t>(c.vk)), usage);
        }
    }
}

TEST(KeyTable, HasEveryRowAndNamesTheRestNonAvailable) {
    // With 124 rows, 132 of the 256 usages have no row; the loop checks that KeyName gives
    // "NON-AVAILABLE" exactly for those, and the fixed set spot-checks gaps inside and between
    // ranges.
    EXPECT_EQ(KeyTable().size(), 124u);
    std::set<int> named;
    for (const KeyTableRow& row : KeyTable())
        named.insert(row.usage);
    const std::set<int> unnamed = {0,   1,   2,   3,   53,  88,  100, 102, 103, 120,
                                   155, 157, 158, 160, 223, 232, 239, 243, 255};
    for (int u = 0; u < 256; ++u) {
        const bool isNamed = named.count(u) != 0;
        EXPECT_EQ(KeyName(static_cast<std::uint8_t>(u)) == "NON-AVAILABLE", !isNamed) << u;
    }
    for (int u : unnamed)
        EXPECT_EQ(named.count(u), 0u) << u;
}

// Unlike usages 240-242, which are mouse rows, virtual-key values 240-242 are among the codes
// VkToUsage returns unchanged.
TEST(KeyTable, CodesWithoutRowPassThrough) {
    // Side-neutral Shift, Control, Alt and the mouse button codes have no row.
    for (int v : {16, 17, 18, 240, 241, 242, 0, 255})
        EXPECT_EQ(VkToUsage(static_cast<std::uint8_t>(v)), v) << v;
    for (int u : {0, 53, 118, 200, 255})
        EXPECT_EQ(UsageToVk(static_cast<std::uint8_t>(u)), u) << u;
}

TEST(KeyTable, EveryVirtualKeyRoundTrips) {
    for (const KeyTableRow& row : KeyTable()) {
        // A zero vk is skipped because VkToUsage(0) returns 0 unchanged, so it cannot lead back to
        // the row.
        if (row.vk == 0) continue;
        EXPECT_EQ(UsageToVk(VkToUsage(row.vk)), row.vk) << std::string(row.name);
    }
}

} // namespace
} // namespace tq580
