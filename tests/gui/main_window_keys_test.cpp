// The real main window driven by the keyboard alone, offscreen, against
// tq580-emu: Tab reaches the spots, Enter opens a field's popup, the arrows
// and Enter choose in it, Escape gives the keyboard back to the field, the
// left-click warning answers to keys, and the focus mark shows only while the
// keyboard is used.
#include "gui/sub_menu_dlg.h"
#include "skin/qt/colour.h"
#include "tests/common/main_window_fixture.h"

#include <gtest/gtest.h>

namespace tq580 {
namespace {

class MainWindowKeysTest : public MainWindowTest {
  protected:
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(window.get(), k, modifiers); }
    // Tab until the keyboard is on `spot` (a bound of one round).
    bool tabTo(SpotRef spot) {
        for (int i = 0; i < 40; ++i) {
            if (window->page().uiState().keyFocus == spot) return true;
            key(Qt::Key_Tab);
        }
        return window->page().uiState().keyFocus == spot;
    }
    // Whether the window shows the mark's frame round `spot` (its top-left pixel).
    bool markShownOn(const HotSpot& spot) {
        return PixelAt(*window, QPoint(spot.x, spot.y)) == ToQColor(kFocusMarkColour).rgb();
    }
};

TEST_F(MainWindowKeysTest, TabEnterArrowsAndEscapeDriveTheFieldsAndTheirPopups) {
    skinnedMenus = true;
    start();
    const SpotRef field{SpotTable::Main, main_spot::FirstButton + 3};
    // Shift+Tab from nothing starts at the last stop, Apply; Tab goes round.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(window->page().uiState().keyFocus, (SpotRef{SpotTable::Main, main_spot::Apply}));
    ASSERT_TRUE(tabTo(field));

    // Enter opens button 4's popup; Down four times and Enter choose row 4 (Back).
    key(Qt::Key_Return);
    ASSERT_NE(openMenu(), nullptr);
    for (int i = 0; i < 4; ++i)
        key(Qt::Key_Down);
    EXPECT_EQ(openMenu()->hoveredRow(), 4);
    key(Qt::Key_Return);
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(controller->settings().buttonFunction[3].load(), 4);
    EXPECT_EQ(window->page().uiState().keyFocus, field);

    // Space opens it again; a group is entered with Right and chosen from:
    // the heading of the mouse functions is row 7, its second row code 12.
    key(Qt::Key_Space);
    ASSERT_NE(openMenu(), nullptr);
    key(Qt::Key_End);
    for (int i = 0; i < 3; ++i)
        key(Qt::Key_Up);
    key(Qt::Key_Right);
    ASSERT_NE(openMenu()->subMenu(), nullptr);
    EXPECT_TRUE(openMenu()->subMenu()->isVisible());
    key(Qt::Key_Down);
    EXPECT_EQ(openMenu()->subMenu()->hoveredRow(), 2);
    key(Qt::Key_Enter);
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(controller->settings().buttonFunction[3].load(), 12);

    // Escape closes the popup without a choice and the keyboard stays on the
    // field: the next Tab goes on to button 5.
    key(Qt::Key_Return);
    ASSERT_NE(openMenu(), nullptr);
    key(Qt::Key_Down);
    key(Qt::Key_Escape);
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(controller->settings().buttonFunction[3].load(), 12);
    EXPECT_EQ(window->page().uiState().keyFocus, field);
    key(Qt::Key_Tab);
    EXPECT_EQ(window->page().uiState().keyFocus, (SpotRef{SpotTable::Main, main_spot::FirstButton + 4}));

    // End reaches Apply: the mouse gets the new function, and the profile keeps it.
    const std::size_t before = FeatureReports(emu).size();
    key(Qt::Key_End);
    EXPECT_EQ(window->page().uiState().keyFocus, (SpotRef{SpotTable::Main, main_spot::Apply}));
    key(Qt::Key_Return);
    EXPECT_EQ(WaitForReports(emu, before + 15).size(), before + 15);
    EXPECT_EQ(savedProfile(controller->settings().currentProfile.load()).buttonFunction[3].load(), 12);
}

// The mark appears with the first key and goes with the mouse; a tab opened
// from the keyboard switches the page as a click does.
TEST_F(MainWindowKeysTest, TheMarkShowsForTheKeyboardOnlyAndTabsSwitchPages) {
    start();
    const HotSpot& english = main(main_spot::English);
    EXPECT_FALSE(markShownOn(english));
    key(Qt::Key_Tab);
    ASSERT_EQ(window->page().uiState().keyFocus, (SpotRef{SpotTable::Main, main_spot::English}));
    EXPECT_TRUE(markShownOn(english));

    click(main(main_spot::WheelOn));
    EXPECT_FALSE(window->page().uiState().focusMarkShown);
    EXPECT_FALSE(markShownOn(english));
    EXPECT_FALSE(markShownOn(main(main_spot::WheelOn)));
    // The keyboard goes on from the spot clicked.
    EXPECT_EQ(window->page().uiState().keyFocus, (SpotRef{SpotTable::Main, main_spot::WheelOn}));
    key(Qt::Key_Up);
    EXPECT_EQ(window->page().uiState().keyFocus, (SpotRef{SpotTable::Main, main_spot::WheelOff}));
    EXPECT_TRUE(markShownOn(main(main_spot::WheelOff)));
    key(Qt::Key_Space);
    EXPECT_EQ(controller->settings().wheelStatus, 0);

    ASSERT_TRUE(tabTo({SpotTable::Main, main_spot::MainTab}));
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    ASSERT_EQ(window->page().uiState().keyFocus, (SpotRef{SpotTable::Main, main_spot::ColorTab}));
    key(Qt::Key_Return);
    EXPECT_EQ(window->page().uiState().currentPage, SkinPage::Color);
    key(Qt::Key_Left);
    key(Qt::Key_Return);
    EXPECT_EQ(window->page().uiState().currentPage, SkinPage::Advanced);
    EXPECT_NE(window->advanced().controls(), nullptr); // made as a click makes them
}

// On the advanced page Tab goes from the last spot on to the page's own
// controls, in Qt's order, and from the last control back to the first spot,
// where the mark shows again.
TEST_F(MainWindowKeysTest, TabGoesOnToTheAdvancedPagesControlsAndBack) {
    start();
    click(main(main_spot::AdvancedTab));
    ASSERT_NE(window->advanced().controls(), nullptr);
    key(Qt::Key_End);
    ASSERT_EQ(window->page().uiState().keyFocus, (SpotRef{SpotTable::Main, main_spot::Apply}));
    key(Qt::Key_Tab);
    QWidget* control = window->focusWidget();
    ASSERT_NE(control, nullptr);
    EXPECT_NE(control, window.get());
    EXPECT_EQ(control->window(), window.get());
    EXPECT_FALSE(window->page().uiState().focusMarkShown);
    // Round the controls until the window has the keyboard again.
    for (int i = 0; i < 10 && window->focusWidget() != window.get(); ++i)
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(window->focusWidget(), window.get());
    EXPECT_TRUE(window->page().uiState().focusMarkShown);
    EXPECT_EQ(window->page().uiState().keyFocus, (SpotRef{SpotTable::Main, main_spot::Chinese + 1}));
}

// Button 1 holds the only left click: Enter on its field asks the warning,
// whose choices the keys reach; cancel leaves the field as it was, confirm
// opens the popup.
TEST_F(MainWindowKeysTest, TheLeftClickWarningAnswersToKeys) {
    gui::QtPrompts qtPrompts;
    startWithTheWarning(qtPrompts);
    ASSERT_TRUE(tabTo({SpotTable::Main, main_spot::FirstButton}));

    struct Case {
        std::vector<Qt::Key> keys;
        bool opens;
    };
    const Case cases[] = {
        {{Qt::Key_Tab, Qt::Key_Return}, false},                // lands on cancel
        {{Qt::Key_Escape}, false},                             // cancels
        {{Qt::Key_Right, Qt::Key_Left, Qt::Key_Return}, true}, // cancel, then continue
    };
    for (const auto& c : cases) {
        ModalAnswer answer([&](QWidget& dialog) {
            for (Qt::Key k : c.keys)
                QTest::keyClick(&dialog, k);
        });
        key(Qt::Key_Return);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return answer.shown && QApplication::activeModalWidget() == nullptr; }));
        EXPECT_EQ(openMenu() != nullptr, c.opens);
        EXPECT_EQ(window->page().uiState().keyFocus, (SpotRef{SpotTable::Main, main_spot::FirstButton}));
    }
    ASSERT_NE(openMenu(), nullptr);
    key(Qt::Key_Escape);
    EXPECT_EQ(openMenu(), nullptr);
    EXPECT_EQ(controller->settings().buttonFunction[0].load(), kLeftClickCode);
    window.reset(); // before the prompts it asks through
    controller.reset();
}

} // namespace
} // namespace tq580
