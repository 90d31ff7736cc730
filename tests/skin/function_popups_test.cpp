/*
 * Exercises the pointer side of the function popups and the warning dialog with no window: row
 * sizes come from mask heights, a heading row of the first level maps to a group of codes shown in
 * a second level, and presses and releases over either level turn into codes. A popup is driven in
 * a fixed order: open for a button with a user-macro count, menuMove over a row, wantedGroup for
 * the heading's group, subMenuOpened with that group, then subMenuMove, subMenuPress and
 * subMenuRelease. The left-click warning and the warning dialog's hover, result and size are
 * checked in the same table style.
 */
#include "skin/function_popups.h"
#include "skin/warning_state.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

namespace tq580 {
namespace {

// The shipped popups: 192 x 321 (10 rows of 32) and 192 x 385 (12 rows of 32).
const RowGeometry kMenu = MenuRowGeometry({192, 321});
// Both heights leave one pixel over their rows: 321 / 10 and 385 / 12 both give 32, and that extra
// pixel becomes a strip below the last row that chooses nothing (y 320 in the first level, 6 * 32
// under a six-row group).
const RowGeometry kSub = SubMenuRowGeometry({192, 385});

// A point in the middle of row r.
std::int32_t RowY(RowGeometry g, int row) {
    // Rows count from 1 and row r covers y from (r - 1) * h to r * h - 1, so row 9 of 32-pixel
    // rows gives 8 * 32 + 16 = 272.
    return (row - 1) * g.itemHeight + g.itemHeight / 2;
}

TEST(FunctionPopups, RowGeometryComesFromTheMasks) {
    EXPECT_EQ(kMenu, (RowGeometry{192, 32}));
    EXPECT_EQ(kSub, (RowGeometry{192, 32}));
    EXPECT_EQ(MenuRowGeometry({100, 55}), (RowGeometry{100, 5})); // integer division
    EXPECT_EQ(MenuRowGeometry({0, 0}), RowGeometry{});
    // Rows are 1-based here too: row 3 starts at (3 - 1) * 32 = 64 and spans the full width.
    EXPECT_EQ(RowRect(kMenu, 3), (HotSpot{0, 64, 192, 32, ""}));
    // A popup is its rows plus the one-pixel strip: 10 * 32 + 1 = 321 and 3 * 32 + 1 = 97, while
    // no rows give 0, not 1.
    EXPECT_EQ(PopupHeight(kMenu, 10), 321);
    EXPECT_EQ(PopupHeight(kSub, 3), 97);
    EXPECT_EQ(PopupHeight(kSub, 0), 0);
}

TEST(FunctionPopups, GeometryFallsBackWhenPicturesAreMissing) {
    // The first size is taken when it is usable, whatever the second is; 321 / 10 gives 32.
    EXPECT_EQ(ChooseRowGeometry(SkinSize{192, 321}, SkinSize{10, 10}, 10), (RowGeometry{192, 32}));
    // Without the first size the second is divided by the given count: 385 / 12 = 32.
    EXPECT_EQ(ChooseRowGeometry(std::nullopt, SkinSize{192, 385}, 12), (RowGeometry{192, 32}));
    // A mask too low for one row per item counts as missing.
    EXPECT_EQ(ChooseRowGeometry(SkinSize{192, 9}, SkinSize{192, 385}, 12), (RowGeometry{192, 32}));
    EXPECT_EQ(ChooseRowGeometry(std::nullopt, std::nullopt, 10), kFallbackRowGeometry);
}

// Only headings 7 to 10 have groups, and the user-macro heading 9 sizes its group by the macro
// count clamped to 0..12 (40 gives 12, -1 gives 0). In each group the second value plus the row
// gives the code, as row 2 of heading 9 gives 42, and the last value is the heading minus the
// rows, as 8 - 10 = -2.
TEST(FunctionPopups, GroupTable) {
    struct Case {
        int heading;
        int macros;
        std::optional<SubMenuGroup> group;
    };
    const Case cases[] = {
        {7, 3, SubMenuGroup{7, 10, 6, 1}},
        {8, 3, SubMenuGroup{8, 20, 10, -2}},
        {9, 3, SubMenuGroup{9, 40, 3, 6}},
        {9, 0, SubMenuGroup{9, 40, 0, 9}},
        {9, 12, SubMenuGroup{9, 40, 12, -3}},
        {9, 40, SubMenuGroup{9, 40, 12, -3}},
        {9, -1, SubMenuGroup{9, 40, 0, 9}},
        {10, 3, SubMenuGroup{10, 30, 8, 2}},
        {1, 3, std::nullopt},
        {6, 3, std::nullopt},
        {11, 3, std::nullopt},
        {NoHotSpot, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GroupOfHeading(c.heading, c.macros), c.group) << c.heading << " " << c.macros;
    }
    // The second level sits one popup width to the right and the last value times the row height
    // up: (8 - 10) * 32 = -64.
    EXPECT_EQ(SubMenuOffset(kMenu, *GroupOfHeading(8, 0)), (PopupOffset{192, -64}));
}

TEST(FunctionPopups, EveryGroupEndsLevelWithItsHeading) {
    for (int macros = 1; macros <= 12; ++macros) {
        for (int heading = 7; heading <= 10; ++heading) {
            const auto g = GroupOfHeading(heading, macros);
            ASSERT_TRUE(g);
            // Heading 8 with ten rows: -64 + 9 * 32 = 224, the top of row 8 at 7 * 32.
            const std::int32_t lastRowTop = SubMenuOffset(kMenu, *g).dy + (g->rows - 1) * kSub.itemHeight;
            EXPECT_EQ(lastRowTop, RowRect(kMenu, heading).y) << heading << " " << macros;
        }
    }
}

TEST(FunctionPopups, Labels) {
    std::vector<std::string> names(55);
    for (int k = 1; k < 55; ++k)
        names[k] = "F" + std::to_string(k);
    const std::vector<std::string> macros = {"Copy all", "Combo", "Spray"};
    // Names are indexed by code with slot 0 left empty; code 0 and codes past the end give an
    // empty label.
    EXPECT_EQ(MenuRowLabel(names, 7), "F7");
    EXPECT_EQ(MenuRowLabel(names, 0), "");
    EXPECT_EQ(MenuRowLabel(names, 99), "");
    // Row 10 of heading 8's group is code 20 + 10 = 30, so it takes the function name at 30, while
    // heading 9's rows take the macro names in order.
    EXPECT_EQ(SubMenuRowLabel(*GroupOfHeading(8, 3), 10, names, macros), "F30");
    EXPECT_EQ(SubMenuRowLabel(*GroupOfHeading(9, 3), 2, names, macros), "Combo");
    // A slot without a name given falls back to the function's name.
    EXPECT_EQ(SubMenuRowLabel(*GroupOfHeading(9, 5), 5, names, macros), "F45");
}

// Row 2 of the user-macro group is 40 + 2 = 42, and a release over the pressed row both returns
// that code and records it as the last one chosen.
TEST(FunctionPopups, UserMacroGroupOfThreeAssigns42ForRowTwo) {
    FunctionPopupState s;
    s.open(kFirstButtonSpot + 2, 3);
    EXPECT_EQ(s.button(), 2);
    EXPECT_TRUE(s.menuMove(kMenu, 50, RowY(kMenu, 9)));
    const auto group = s.wantedGroup();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->rows, 3);
    s.subMenuOpened(*group);
    EXPECT_TRUE(s.subMenuMove(kSub, 10, RowY(kSub, 2)));
    EXPECT_EQ(s.subMenuHover(), 2);
    s.subMenuPress();
    EXPECT_TRUE(s.subMenuHeld());
    EXPECT_EQ(s.subMenuRelease(kSub, 10, RowY(kSub, 2)), 42);
    EXPECT_FALSE(s.subMenuHeld());
    EXPECT_EQ(s.lastSubMenuCode(), 42);
}

TEST(FunctionPopups, FirstLevelReleases) {
    struct Case {
        std::int32_t x, y;
        std::optional<int> code;
    };
    // Only rows 1 to 6 give a code, equal to their row; x is half-open so 191 is in and 192 out,
    // and 6 * 32 - 1 = 191 is the last pixel of row 6.
    const Case cases[] = {
        {5, RowY(kMenu, 1), 1},
        {191, RowY(kMenu, 3), 3},
        {5, 6 * 32 - 1, 6},
        {5, RowY(kMenu, 7), std::nullopt}, // headings open groups, choose nothing
        {5, RowY(kMenu, 9), std::nullopt},
        {5, RowY(kMenu, 10), std::nullopt},
        {5, 320, std::nullopt},              // the strip below row 10
        {192, RowY(kMenu, 3), std::nullopt}, // outside, right
        {-1, RowY(kMenu, 3), std::nullopt},
        {5, -1, std::nullopt},
        {5, 2000, std::nullopt},
    };
    for (const Case& c : cases) {
        FunctionPopupState s;
        s.open(kFirstButtonSpot, 0);
        s.menuMove(kMenu, c.x, c.y);
        s.menuPress();
        EXPECT_EQ(s.menuRelease(kMenu, c.x, c.y), c.code) << c.x << "," << c.y;
        // The held look ends on every release, whether it chose a code or not.
        EXPECT_FALSE(s.menuHeld());
    }
}

TEST(FunctionPopups, SecondLevelReleases) {
    struct Case {
        int heading;
        std::int32_t x, y;
        std::optional<int> code;
    };
    // Codes are the group's base plus the row: heading 7 gives 10 + 1 = 11 and 10 + 6 = 16,
    // heading 10 gives 30 + 8 = 38, and its row 9 lies past its eight rows.
    const Case cases[] = {
        {7, 5, RowY(kSub, 1), 11},
        {7, 5, RowY(kSub, 6), 16},
        {7, 5, 6 * 32, std::nullopt}, // the strip below the last row
        {8, 5, RowY(kSub, 10), 30},
        {10, 5, RowY(kSub, 8), 38},
        {10, 5, RowY(kSub, 9), std::nullopt}, // beyond the group's rows
        {10, 200, RowY(kSub, 2), std::nullopt},
        {10, 5, -3, std::nullopt},
    };
    for (const Case& c : cases) {
        FunctionPopupState s;
        s.open(kFirstButtonSpot, 2);
        s.menuMove(kMenu, 5, RowY(kMenu, c.heading));
        s.subMenuOpened(*s.wantedGroup());
        s.subMenuMove(kSub, c.x, c.y);
        s.subMenuPress();
        EXPECT_EQ(s.subMenuRelease(kSub, c.x, c.y), c.code) << c.heading << " " << c.x << "," << c.y;
        EXPECT_FALSE(s.subMenuHeld());
    }
}

TEST(FunctionPopups, NoUserMacrosGiveAnEmptyGroupThatChoosesNothing) {
    FunctionPopupState s;
    s.open(kFirstButtonSpot, 0);
    s.menuMove(kMenu, 5, RowY(kMenu, 9));
    s.subMenuOpened(*s.wantedGroup());
    // A group of no rows still opens, but no pointer position maps to a row, so a release at its
    // top chooses nothing.
    EXPECT_EQ(s.subMenuRows(), 0);
    EXPECT_FALSE(s.subMenuMove(kSub, 5, 0));
    EXPECT_EQ(s.subMenuRelease(kSub, 5, 0), std::nullopt);
}

TEST(FunctionPopups, HoverChangesRepaintOnceAndLeavingAHeadingDropsTheGroup) {
    FunctionPopupState s;
    s.open(kFirstButtonSpot, 0);
    EXPECT_TRUE(s.menuMove(kMenu, 5, RowY(kMenu, 7)));
    // A repaint is reported only when the hovered row changes; x plays no part once inside the
    // width.
    EXPECT_FALSE(s.menuMove(kMenu, 100, RowY(kMenu, 7) + 3)); // same row
    EXPECT_EQ(s.wantedGroup()->headingRow, 7);
    EXPECT_TRUE(s.menuMove(kMenu, 5, RowY(kMenu, 6)));
    EXPECT_FALSE(s.wantedGroup());
    // Row 11 is the strip below row 10: hovering it repaints, yet it is neither a choice nor a
    // heading.
    EXPECT_TRUE(s.menuMove(kMenu, 5, 320)); // row 11: the one-pixel strip
    EXPECT_EQ(s.menuHover(), 11);
    s.close();
    EXPECT_FALSE(s.menuOpen());
    EXPECT_FALSE(s.wantedGroup());
}

TEST(FunctionPopups, ANewPopupStartsWithoutStaleHoverOrHeldState) {
    FunctionPopupState s;
    s.open(kFirstButtonSpot, 3);
    s.menuMove(kMenu, 5, RowY(kMenu, 9));
    s.subMenuOpened(*s.wantedGroup());
    s.subMenuMove(kSub, 5, RowY(kSub, 1));
    s.menuPress(); // closed while held: the release never comes
    s.close();

    // Reopening resets hover and held state, so the same row 9 hovered before reports a change
    // again.
    s.open(kFirstButtonSpot + 1, 3);
    EXPECT_FALSE(s.menuHeld());
    EXPECT_EQ(s.menuHover(), NoHotSpot);
    // The row hovered last time lights at once and its group opens.
    EXPECT_TRUE(s.menuMove(kMenu, 5, RowY(kMenu, 9)));
    ASSERT_TRUE(s.wantedGroup());
    s.subMenuOpened(*s.wantedGroup());
    EXPECT_TRUE(s.subMenuMove(kSub, 5, RowY(kSub, 1)));
}

TEST(FunctionPopups, AReleaseOutsideEndsTheHeldLook) {
    FunctionPopupState s;
    s.open(kFirstButtonSpot, 0);
    s.menuMove(kMenu, 5, RowY(kMenu, 2));
    s.menuPress();
    s.menuMove(kMenu, 500, 500);
    // A release far outside both popups returns no code and still clears the held look set by the
    // press.
    EXPECT_EQ(s.menuRelease(kMenu, 500, 500), std::nullopt);
    EXPECT_FALSE(s.menuHeld());
}

// The warning is due when the button being reassigned holds code 1, the left click in these rows,
// and no other button does, or when no button holds it at all; a second holder, as buttons 0 and 7
// in the third and fourth rows, silences it.
TEST(FunctionPopups, LeftClickWarning) {
    struct Case {
        std::array<std::int32_t, 8> codes;
        int button;
        bool warn;
    };
    const Case cases[] = {
        {{1, 2, 3, 15, 16, 5, 4, 13}, 0, true}, // the only left click is reassigned
        {{1, 2, 3, 5, 16, 5, 4, 13}, 3, false}, // another button keeps it
        {{1, 2, 3, 15, 16, 5, 4, 1}, 0, false},
        {{1, 2, 3, 15, 16, 5, 4, 1}, 7, false},
        {{2, 2, 3, 15, 16, 5, 4, 13}, 0, true}, // nobody holds it: every button warns
        {{2, 2, 3, 15, 16, 5, 4, 13}, 5, true},
        {{2, 1, 3, 15, 16, 5, 4, 13}, 1, true}, // b holds it, nobody else
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NeedsLeftClickWarning(c.codes, c.button), c.warn) << c.button;
    }
}

TEST(WarningDialog, HoverAndResult) {
    // Spots 0 and 1 overlap in x 20..29; spot 2 is the message.
    const std::array<HotSpot, 3> spots = {HotSpot{0, 0, 30, 10, "Continue"}, HotSpot{20, 0, 30, 10, "Cancel"},
                                          HotSpot{0, 20, 50, 10, "Message"}};
    struct Case {
        std::int32_t x, y;
        int hover;
        std::optional<int> result;
    };
    // Spot 0 hovers and confirms, spot 1 hovers and cancels, the third spot is never hit-tested,
    // and edges are half-open so x 50 and y 10 fall outside.
    const Case cases[] = {
        {0, 0, kWarningHoverConfirm, kWarningConfirm},
        {25, 5, kWarningHoverConfirm, kWarningConfirm}, // spot 0 wins the overlap
        {30, 5, kWarningHoverCancel, kWarningCancel},
        {49, 9, kWarningHoverCancel, kWarningCancel},
        {50, 5, NoHotSpot, std::nullopt},  // right edge is outside
        {10, 10, NoHotSpot, std::nullopt}, // bottom edge is outside
        {10, 25, NoHotSpot, std::nullopt}, // the message takes no clicks
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WarningHoverAt(spots, c.x, c.y), c.hover) << c.x << "," << c.y;
        WarningDlgState s;
        EXPECT_EQ(s.release(spots, c.x, c.y), c.result) << c.x << "," << c.y;
    }
    EXPECT_EQ(WarningHoverAt(std::span<const HotSpot>{}, 0, 0), NoHotSpot);
    // The cancel hover maps back to the dialog's second spot, index 1; no hover has no spot.
    EXPECT_EQ(WarningSpotOfHover(kWarningHoverCancel), 1u);
    EXPECT_EQ(WarningSpotOfHover(NoHotSpot), std::nullopt);
}

// The mask's size is taken when usable, then the picture's, and a zero mask counts as missing.
// Without either, the size is the spots' furthest right and bottom edges plus 16: max(352, 416) +
// 16 = 432 and max(160, 112) + 16 = 176.
TEST(WarningDialog, SizeComesFromTheMaskOrFallsBack) {
    const std::array<HotSpot, 3> spots = {HotSpot{80, 128, 128, 32, ""}, HotSpot{224, 128, 128, 32, ""},
                                          HotSpot{16, 72, 400, 40, ""}};
    EXPECT_EQ(WarningDialogSize(SkinSize{432, 192}, SkinSize{1, 1}, spots), (SkinSize{432, 192}));
    EXPECT_EQ(WarningDialogSize(std::nullopt, SkinSize{300, 100}, spots), (SkinSize{300, 100}));
    EXPECT_EQ(WarningDialogSize(SkinSize{0, 0}, std::nullopt, spots), (SkinSize{432, 176}));
    EXPECT_EQ(WarningDialogSize(std::nullopt, std::nullopt, {}), (SkinSize{16, 16}));
    const std::array<HotSpot, 1> huge = {HotSpot{INT32_MAX - 1, 0, INT32_MAX, 10, ""}};
    // The width is capped at 4096 while the height stays 10 + 16 = 26, so a right edge past 32
    // bits does not wrap.
    EXPECT_EQ(WarningDialogSize(std::nullopt, std::nullopt, huge), (SkinSize{4096, 26}));
}

TEST(WarningDialog, RepaintsOncePerChangeOfSpot) {
    const std::array<HotSpot, 3> spots = {HotSpot{0, 0, 30, 10, ""}, HotSpot{40, 0, 30, 10, ""}, HotSpot{}};
    WarningDlgState s;
    EXPECT_EQ(s.hover(), NoHotSpot);
    int repaints = 0;
    // Sweeping x from 0 to 69 at y 5 crosses spot 0 (x 0..29), the gap (30..39) and spot 1
    // (40..69); the empty third spot is never hit, so only three changes repaint.
    for (std::int32_t x = 0; x < 70; ++x)
        repaints += s.move(spots, x, 5) ? 1 : 0;
    EXPECT_EQ(repaints, 3); // spot 0, the gap, spot 1
    EXPECT_EQ(s.hover(), kWarningHoverCancel);
}

} // namespace
} // namespace tq580
