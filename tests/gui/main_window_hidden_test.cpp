// The window hidden to the tray lets go of its decoded pictures and shows
// the same frame once shown again: the real window offscreen against
// tq580-emu.
#include "tests/common/main_window_fixture.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QScreen>

#include <fstream>
#include <string>

namespace tq580 {
namespace {

struct HiddenPageCase {
    const char* name;
    int tab;         // the main-page tab clicked before hiding
    bool hoverAfter; // the pointer left on a spot (its hover look must come back)
    bool trim;       // hidden long enough for the trim of the files' pages too
};

class MainWindowHiddenTest : public MainWindowTest, public ::testing::WithParamInterface<HiddenPageCase> {};

// The resident kB of this process's mapped files (/proc/self/status RssFile).
long ResidentFileKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("RssFile:")) return std::stol(line.substr(8));
    return -1;
}

// Hides the window to the tray and lets it stay hidden past its (shortened)
// delay, and past the trim's too with `trim` (the trim's is kept long otherwise).
void HideAndWait(gui::CZEP_VIdedaDlg& window, bool trim = false) {
    window.setHiddenDropDelay(std::chrono::milliseconds(1));
    window.setHiddenTrimDelay(trim ? std::chrono::milliseconds(1) : std::chrono::hours(1));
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
    // What the window put on the screen (the offscreen screen reads its backing store).
    const auto flushed = [&] { return window->screen()->grabWindow(window->winId()).toImage(); };
    QCoreApplication::processEvents();
    const QImage onScreen = flushed();
    ASSERT_EQ(onScreen.size(), window->size());
    const long filesShown = ResidentFileKb();

    HideAndWait(*window, c.trim);
    EXPECT_EQ(window->page().pictures().size(), 0u);
    // The window's pixels go too.
    ASSERT_NE(window->backingStore(), nullptr);
    EXPECT_LT(window->backingStore()->size().width() * window->backingStore()->size().height(),
              window->width() * window->height() / 100);
    // The libraries' and fonts' pages leave the resident set only with the trim.
    const long filesHidden = ResidentFileKb();
    if (c.trim)
        EXPECT_LT(filesHidden, filesShown / 2)
            << "mapped files resident: " << filesShown << " kB shown, " << filesHidden << " kB hidden";
    else
        EXPECT_GT(filesHidden, filesShown / 2) << "trimmed before its delay";

    window->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QImage after = window->grab().toImage();
    EXPECT_GT(window->page().pictures().size(), 0u);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before) << "the frame after the show differs from the one before the hide";
    QCoreApplication::processEvents();
    EXPECT_TRUE(flushed() == onScreen) << "the screen after the show differs from the one before the hide";
}

INSTANTIATE_TEST_SUITE_P(Pages, MainWindowHiddenTest,
                         ::testing::Values(HiddenPageCase{"Main", main_spot::MainTab, false, false},
                                           HiddenPageCase{"MainHovered", main_spot::MainTab, true, false},
                                           HiddenPageCase{"Advanced", main_spot::AdvancedTab, false, false},
                                           HiddenPageCase{"MainTrimmed", main_spot::MainTab, true, true},
                                           HiddenPageCase{"AdvancedTrimmed", main_spot::AdvancedTab, false,
                                                          true}),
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

// The language switched while the window is hidden (from the tray's menu or
// the bus) decodes nothing unseen, and the show draws the other language's
// pages as a window switched while shown does.
TEST_F(MainWindowTest, ALanguageSwitchedWhileHiddenShowsThatLanguagesFrame) {
    start();
    const LanguageFlag english = controller->language();
    ASSERT_TRUE(IsEnglish(english));
    ASSERT_TRUE(controller->profiles().switchLanguage(0));
    const QImage chinese = window->grab().toImage();
    ASSERT_TRUE(controller->profiles().switchLanguage(english));
    const QImage before = window->grab().toImage();
    ASSERT_FALSE(before == chinese) << "the two languages' frames should differ";

    HideAndWait(*window, true);
    ASSERT_EQ(window->page().pictures().size(), 0u);
    ASSERT_TRUE(controller->profiles().switchLanguage(0));
    QTest::qWait(20);
    EXPECT_EQ(window->page().pictures().size(), 0u) << "pictures decoded for a hidden window";

    window->showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->grab().toImage() == chinese) << "the frame after the show is not the Chinese one";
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
