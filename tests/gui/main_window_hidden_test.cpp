// The window hidden to the tray lets go of its decoded pictures and shows
// the same frame once shown again: the real window offscreen against
// tq580-emu.
#include "tests/common/main_window_fixture.h"

#include <gtest/gtest.h>

namespace tq580 {
namespace {

struct HiddenPageCase {
    const char* name;
    int tab;         // the main-page tab clicked before hiding
    bool hoverAfter; // the pointer left on a spot (its hover look must come back)
};

class MainWindowHiddenTest : public MainWindowTest, public ::testing::WithParamInterface<HiddenPageCase> {};

// Hides the window to the tray and lets it stay hidden past its (shortened) delay.
void HideAndWait(gui::CZEP_VIdedaDlg& window) {
    window.setHiddenDropDelay(std::chrono::milliseconds(1));
    window.shell().hideToTray();
    ASSERT_FALSE(window.isVisible());
    QTest::qWait(50);
}

TEST_P(MainWindowHiddenTest, DropsThePicturesAndShowsTheSameFrameAgain) {
    const HiddenPageCase& c = GetParam();
    start();
    click(main(c.tab));
    if (!c.hoverAfter) QTest::mouseMove(window.get(), QPoint(2, 2));
    const QImage before = window->grab().toImage();
    ASSERT_GT(window->page().pictures().size(), 0u);

    HideAndWait(*window);
    EXPECT_EQ(window->page().pictures().size(), 0u);

    window->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QImage after = window->grab().toImage();
    EXPECT_GT(window->page().pictures().size(), 0u);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before) << "the frame after the show differs from the one before the hide";
}

INSTANTIATE_TEST_SUITE_P(Pages, MainWindowHiddenTest,
                         ::testing::Values(HiddenPageCase{"Main", main_spot::MainTab, false},
                                           HiddenPageCase{"MainHovered", main_spot::MainTab, true},
                                           HiddenPageCase{"Advanced", main_spot::AdvancedTab, false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The advanced page's controls go while the window is hidden and come back
// with what the user had typed: the Add and the save after the show use it.
TEST_F(MainWindowTest, TheAdvancedControlsComeBackWithWhatWasTyped) {
    start();
    click(main(main_spot::AdvancedTab));
    const auto controls = [&] { return window->advanced().controls(); };
    ASSERT_NE(controls(), nullptr);
    // The first macro, looping: its count can be typed.
    QListWidget* list = controls()->macroList();
    ASSERT_GT(list->count(), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    ASSERT_EQ(list->currentRow(), 0);
    if (!controls()->loopCountEdit()->isEnabled()) click(advanced(advanced_spot::Looping));
    ASSERT_TRUE(controls()->loopCountEdit()->isEnabled());
    controls()->loopCountEdit()->clear();
    QTest::keyClicks(controls()->loopCountEdit(), QStringLiteral("7"));
    controls()->macroNameEdit()->clear();
    QTest::keyClicks(controls()->macroNameEdit(), QStringLiteral("Kept"));
    const int macros = controller->macros().store().userMacroCount;

    HideAndWait(*window);
    EXPECT_EQ(controls(), nullptr);
    EXPECT_EQ(window->findChild<QListWidget*>(QStringLiteral("MacroList")), nullptr);

    window->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_NE(controls(), nullptr);
    EXPECT_EQ(controls()->macroNameEdit()->text(), QStringLiteral("Kept"));
    EXPECT_EQ(controls()->loopCountEdit()->text(), QStringLiteral("7"));
    EXPECT_EQ(controls()->macroList()->currentRow(), 0);
    click(advanced(advanced_spot::SaveMacroSettings));
    EXPECT_EQ(controller->macros().store().userMacros[0].loopCount, 7);
    click(advanced(advanced_spot::AddMacro));
    ASSERT_EQ(controller->macros().store().userMacroCount, macros + 1);
    EXPECT_EQ(controller->macros().store().userMacros[static_cast<std::size_t>(macros)].name, "Kept");
}

// A show before the delay keeps the pictures, a hide and a show in one turn
// (a new toplevel on Wayland) too: nothing is decoded again for a window that
// was hidden only for a moment.
TEST_F(MainWindowTest, AShowBeforeTheDelayKeepsThePictures) {
    start();
    window->grab();
    const std::size_t held = window->page().pictures().size();
    ASSERT_GT(held, 0u);
    window->setHiddenDropDelay(std::chrono::milliseconds(30));
    window->hide();
    window->show();
    QTest::qWait(60);
    EXPECT_EQ(window->page().pictures().size(), held);
    window->shell().hideToTray();
    QTest::qWait(5);
    window->showMainWindow();
    QTest::qWait(60);
    EXPECT_EQ(window->page().pictures().size(), held);
}

} // namespace
} // namespace tq580
