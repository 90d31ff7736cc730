// The function popups driven by the keyboard: the rows wrap, Enter chooses,
// the headings open their groups, Escape steps back one level at a time.
#include "skin/function_popups.h"

#include <gtest/gtest.h>

#include <vector>

namespace tq580 {
namespace {

// What the window does after each key: the second level follows the hovered
// heading, as it does for the pointer.
void FollowHeading(FunctionPopupState& state) {
    const auto wanted = state.wantedGroup();
    if (state.subMenuOpen() && (!wanted || *wanted != state.subMenuGroup())) state.subMenuClosed();
    if (wanted && !state.subMenuOpen()) state.subMenuOpened(*wanted);
}

FunctionPopupState::KeyResult Press(FunctionPopupState& state, NavKey key) {
    const auto result = state.key(key);
    if (result.repaint) FollowHeading(state);
    return result;
}

// Each sequence of keys from a fresh popup, with two user macros: the code it
// chooses, or none and whether the popups close.
TEST(FunctionPopupKeys, SequencesChooseTheRowsTheyReach) {
    using enum NavKey;
    struct Case {
        std::vector<NavKey> keys;
        std::optional<int> chosen; // after the last key
        bool close;
        int menuHover;
        bool inSubMenu;
    };
    const Case cases[] = {
        {{Down, Activate}, 1, false, 1, false},                   // first row
        {{Up, Activate}, std::nullopt, false, 10, true},          // the last row: a heading, entered
        {{Up, Up, Up, Up, Up, Up, Activate}, 5, false, 5, false}, // wraps from none to 10, then up to 5
        {{Down, Up}, std::nullopt, false, 10, false},             // wraps from 1 to 10
        {{End, Down, Activate}, 1, false, 1, false},              // wraps from 10 to 1
        {{Home, Down, Down, Activate}, 3, false, 3, false},
        {{End, Up, Up, Up, Right}, std::nullopt, false, 7, true},         // mouse functions entered
        {{End, Up, Up, Up, Right, Down, Activate}, 12, false, 7, true},   // second row: code 12
        {{End, Up, Up, Up, Activate, End, Activate}, 16, false, 7, true}, // last of 11-16
        {{End, Up, Up, Activate, Activate}, 21, false, 8, true},          // media keys' first row
        {{End, Up, Activate, Up, Activate}, 42, false, 9, true},          // user macros: wraps to the second
        {{End, Activate, Activate}, 31, false, 10, true},                 // constant macros
        {{End, Up, Up, Up, Right, Left}, std::nullopt, false, 7, false},  // back to the heading
        {{End, Up, Up, Up, Right, Escape}, std::nullopt, false, 7, false},
        {{Down, Escape}, std::nullopt, true, 1, false},
        {{Down, Right}, std::nullopt, false, 1, false}, // a plain row opens nothing
        {{Down, Left}, std::nullopt, false, 1, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        FunctionPopupState state;
        state.open(kFirstButtonSpot + 2, 2);
        FunctionPopupState::KeyResult last;
        for (NavKey key : c.keys)
            last = Press(state, key);
        EXPECT_EQ(last.chosen, c.chosen) << "case " << i;
        EXPECT_EQ(last.close, c.close) << "case " << i;
        EXPECT_EQ(state.menuHover(), c.menuHover) << "case " << i;
        EXPECT_EQ(state.keyInSubMenu(), c.inSubMenu) << "case " << i;
    }
}

// The user-macro heading without macros opens a group of no rows: Enter and
// Right stay on the heading and choose nothing.
TEST(FunctionPopupKeys, AnEmptyGroupCannotBeEntered) {
    FunctionPopupState state;
    state.open(kFirstButtonSpot, 0);
    for (NavKey key : {NavKey::End, NavKey::Up})
        (void)Press(state, key);
    ASSERT_EQ(state.menuHover(), 9);
    ASSERT_TRUE(state.subMenuOpen());
    for (NavKey key : {NavKey::Right, NavKey::Activate}) {
        const auto result = Press(state, key);
        EXPECT_FALSE(result.chosen);
        EXPECT_FALSE(state.keyInSubMenu());
    }
    (void)Press(state, NavKey::Down); // moves on in the first level
    EXPECT_EQ(state.menuHover(), 10);
}

// Keys move the hover the pointer moves: a key after the pointer continues
// from the pointer's row, and Tab is not the popups' (the window's own).
TEST(FunctionPopupKeys, KeysContinueFromThePointersRow) {
    const RowGeometry menu{192, 32};
    FunctionPopupState state;
    state.open(kFirstButtonSpot, 1);
    ASSERT_TRUE(state.menuMove(menu, 10, 3 * 32 + 5)); // row 4
    EXPECT_TRUE(Press(state, NavKey::Down).repaint);
    EXPECT_EQ(state.menuHover(), 5);
    EXPECT_FALSE(state.menuMove(menu, 10, 4 * 32 + 5)); // the pointer on row 5 too: nothing new
    EXPECT_FALSE(state.key(NavKey::Tab).handled);
    EXPECT_EQ(Press(state, NavKey::Activate).chosen, 5);

    FunctionPopupState closed;
    EXPECT_FALSE(closed.key(NavKey::Down).handled);
}

// Rows reached without the pointer or keys (an assistive technology's
// action): a first-level row is hovered, so a heading opens its group, and a
// second-level row of the open group chooses its code; others do nothing.
TEST(FunctionPopupKeys, RowsOperatedDirectly) {
    FunctionPopupState state;
    EXPECT_FALSE(state.hoverMenuRow(3)); // nothing open
    state.open(kFirstButtonSpot, 2);
    EXPECT_FALSE(state.hoverMenuRow(0));
    EXPECT_FALSE(state.hoverMenuRow(kMenuRows + 1));
    EXPECT_FALSE(state.chooseSubMenuRow(1)); // no group open
    EXPECT_TRUE(state.hoverMenuRow(8));
    EXPECT_FALSE(state.hoverMenuRow(8)); // already there
    FollowHeading(state);
    ASSERT_TRUE(state.subMenuOpen());
    EXPECT_EQ(state.chooseSubMenuRow(3), 23);
    EXPECT_EQ(state.lastSubMenuCode(), 23);
    EXPECT_FALSE(state.chooseSubMenuRow(0));
    EXPECT_FALSE(state.chooseSubMenuRow(state.subMenuRows() + 1));
}

} // namespace
} // namespace tq580
