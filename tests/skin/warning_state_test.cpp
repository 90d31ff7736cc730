// The left-click warning driven by the keyboard: the first key lands on the
// safe choice, the keys move between the two, Enter takes, Escape cancels.
#include "skin/warning_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tq580 {
namespace {

TEST(WarningDialogKeys, SequencesEndWithTheChoiceReached) {
    using enum NavKey;
    struct Case {
        std::vector<NavKey> keys;
        std::optional<int> result;
        int hover;
    };
    const Case cases[] = {
        {{Activate}, std::nullopt, NoHotSpot}, // nothing chosen yet: Enter does nothing
        {{Tab, Activate}, kWarningCancel, kWarningHoverCancel},
        {{Right, Activate}, kWarningCancel, kWarningHoverCancel},
        {{Left, Left, Activate}, kWarningConfirm, kWarningHoverConfirm},
        {{Tab, BackTab, Tab, Activate}, kWarningCancel, kWarningHoverCancel},
        {{Home, Activate}, kWarningConfirm, kWarningHoverConfirm},
        {{Home, End, Activate}, kWarningCancel, kWarningHoverCancel},
        {{Home, Escape}, kWarningCancel, kWarningHoverConfirm},
        {{Escape}, kWarningCancel, NoHotSpot},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        WarningDlgState state;
        WarningDlgState::KeyResult last;
        for (NavKey key : cases[i].keys)
            last = state.key(key);
        EXPECT_TRUE(last.handled) << "case " << i;
        EXPECT_EQ(last.result, cases[i].result) << "case " << i;
        EXPECT_EQ(state.hover(), cases[i].hover) << "case " << i;
    }
}

// The keys and the pointer share one hover: a key after the pointer moves
// from the spot the pointer lit, and a key that lands where the hover is
// already asks no repaint.
TEST(WarningDialogKeys, KeysMoveFromThePointersSpot) {
    const HotSpot spots[] = {{0, 0, 10, 10, "Continue"}, {20, 0, 10, 10, "Cancel"}};
    WarningDlgState state;
    ASSERT_TRUE(state.move(spots, 5, 5));
    EXPECT_EQ(state.hover(), kWarningHoverConfirm);
    EXPECT_FALSE(state.key(NavKey::Home).repaint);
    EXPECT_TRUE(state.key(NavKey::Right).repaint);
    EXPECT_EQ(state.hover(), kWarningHoverCancel);
    EXPECT_FALSE(state.move(spots, 25, 5));
}

} // namespace
} // namespace tq580
