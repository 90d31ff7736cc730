// The real main window on the offscreen platform, driven at hot-spot centres
// read from the shipped layout files, against tq580-emu, a copy of the
// program folder and the scripted prompts.
#include "tests/common/main_window_fixture.h"

#include <gtest/gtest.h>

namespace tq580 {
namespace {

TEST_F(MainWindowTest, ReleaseOverCloseAfterPressOverApplyHidesWithoutApplying) {
    start();
    click(main(main_spot::FirstDpiGrid + 2 * 12)); // step 2, column 0: memory only
    EXPECT_EQ(controller->settings().dpiSet[2], 0);
    const auto config = test::ReadAll(folder.path() / "config.ini");

    pressMoveRelease(main(main_spot::Apply), main(main_spot::Close));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(WaitForReports(emu, 17).size(), 17u);
    EXPECT_EQ(test::ReadAll(folder.path() / "config.ini"), config);

    window->showMainWindow();
    click(main(main_spot::Apply));
    EXPECT_EQ(WaitForReports(emu, 32).size(), 32u);
    EXPECT_EQ(savedProfile(6).dpiSet[2], 0);
    EXPECT_EQ(savedProfile(1).dpiSet[2], 0);
}

// The profile buttons tell each profile's name: the shipped factory names in
// the interface language, a name given meanwhile at once, and markup in a
// name shown as written.
TEST_F(MainWindowTest, ProfileButtonsHaveTheirNamesAsTooltips) {
    start();
    const auto tipOfProfile = [&](int profile) {
        return window->toolTipAt(centre(main(main_spot::FirstProfile + profile - 1)));
    };
    EXPECT_EQ(tipOfProfile(1), QString::fromUtf8("<qt>Profile 1 · Standard</qt>"));
    EXPECT_EQ(tipOfProfile(2), QString::fromUtf8("<qt>Profile 2 · Office</qt>"));
    EXPECT_EQ(window->toolTipAt(centre(main(main_spot::Apply))), QString());
    ASSERT_TRUE(controller->profiles().setProfileName(3, "<b>R&D</b>").done());
    ASSERT_TRUE(controller->profiles().setProfileName(4, "").done());
    EXPECT_EQ(tipOfProfile(3), QString::fromUtf8("<qt>Profile 3 · &lt;b&gt;R&amp;D&lt;/b&gt;</qt>"));
    EXPECT_EQ(tipOfProfile(4), QString::fromUtf8("<qt>Profile 4</qt>"));
    // What the window shows on a tooltip event.
    const QPoint at = centre(main(main_spot::FirstProfile + 1));
    QHelpEvent help(QEvent::ToolTip, at, window->mapToGlobal(at));
    QApplication::sendEvent(window.get(), &help);
    EXPECT_EQ(QToolTip::text(), tipOfProfile(2));
    click(main(main_spot::Chinese));
    EXPECT_EQ(tipOfProfile(2), QString::fromUtf8("<qt>配置 2 · 办公</qt>"));
    EXPECT_EQ(tipOfProfile(3), QString::fromUtf8("<qt>配置 3 · &lt;b&gt;R&amp;D&lt;/b&gt;</qt>"));
}

TEST_F(MainWindowTest, HideRevertsUnappliedEditsAndProfilesSelectOnRelease) {
    start();
    click(main(main_spot::WheelOn));
    EXPECT_EQ(controller->settings().wheelStatus, 1);
    click(main(main_spot::HideToTray));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(controller->settings().wheelStatus, 0);

    window->showMainWindow();
    const auto config = test::ReadAll(folder.path() / "config.ini");
    click(main(main_spot::FirstProfile + 2));
    EXPECT_EQ(controller->currentProfile(), 3);
    EXPECT_EQ(controller->settings().buttonFunction[3].load(), savedProfile(3).buttonFunction[3].load());
    // Nothing sent or written until an apply (the start's push and release step).
    EXPECT_EQ(WaitForReports(emu, 17).size(), 17u);
    EXPECT_EQ(test::ReadAll(folder.path() / "config.ini"), config);
}

TEST_F(MainWindowTest, PagesMakeAndDestroyTheAdvancedControls) {
    start();
    EXPECT_EQ(window->findChild<QListWidget*>(QStringLiteral("MacroList")), nullptr);
    click(main(main_spot::AdvancedTab));
    EXPECT_EQ(window->page().uiState().currentPage, SkinPage::Advanced);
    auto* list = window->findChild<QListWidget*>(QStringLiteral("MacroList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->count(), controller->macros().store().userMacroCount);
    ASSERT_GT(list->count(), 0);
    EXPECT_EQ(list->item(0)->text().toStdString(), controller->macros().store().userMacros[0].name);
    for (const char* name : {"LoopCountEdit", "MacroNameEdit", "EventList"})
        EXPECT_NE(window->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    const ControlRect r = layout.controlRects[kMacroListRect];
    EXPECT_EQ(list->geometry(), QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    // Save and export are drawn here but act on the main page only: no hand over them.
    for (const auto& [spot, shape] : {std::pair{main_spot::SaveProfile, Qt::ArrowCursor},
                                      std::pair{main_spot::ExportSettings, Qt::ArrowCursor},
                                      std::pair{main_spot::Apply, Qt::PointingHandCursor}}) {
        QTest::mouseMove(window.get(), centre(main(spot)));
        EXPECT_EQ(window->cursor().shape(), shape) << spot;
    }

    // Fire-time bar: its left edge gives 0 ms.
    const HotSpot& bar = layout.advancedSpots[advanced_spot::FireTimeBar];
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(bar.x, bar.y + 1));
    EXPECT_EQ(controller->settings().fireTime, 0);

    click(main(main_spot::ColorTab));
    EXPECT_EQ(window->page().uiState().currentPage, SkinPage::Color);
    EXPECT_EQ(window->findChild<QListWidget*>(QStringLiteral("MacroList")), nullptr);
    click(layout.colorSpots[2]);
    EXPECT_EQ(controller->settings().ledStatus, 2);
    click(main(main_spot::MainTab));
    EXPECT_EQ(window->page().uiState().currentPage, SkinPage::Main);
}

TEST_F(MainWindowTest, ButtonSpotOpensThePopupWithTheLeftClickRule) {
    start();
    const HotSpot& spot = main(main_spot::FirstButton + 3);
    click(spot); // not the last left click: no question, the popup opens on the press
    EXPECT_TRUE(prompts.questions.empty());
    ASSERT_EQ(menus.opened.size(), 1u);
    EXPECT_EQ(menus.opened[0].first, 3);
    EXPECT_EQ(menus.opened[0].second, QRect(spot.x, spot.y, spot.width, spot.height));
    EXPECT_EQ(menus.lastContext.userMacroCount, controller->macros().store().userMacroCount);
    menus.lastContext.assign(3, 24);
    EXPECT_EQ(controller->settings().buttonFunction[3].load(), 24);
    // A press anywhere on the main page closes the popup.
    EXPECT_TRUE(menus.open);
    click(main(main_spot::WheelOff));
    EXPECT_FALSE(menus.open);

    // Button 0 holds the only left click of the profile: the controller asks
    // the question, and only a yes opens the popup.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "confirmed" : "cancelled");
        prompts.questions.clear();
        menus.opened.clear();
        prompts.answerYes(yes);
        click(main(main_spot::FirstButton));
        // The question follows the release.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.questions.empty(); }));
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(prompts.questions[0].kind, Question::Kind::ReassignLastLeftClick);
        EXPECT_EQ(prompts.questions[0].button, 0u);
        EXPECT_EQ(menus.opened.size(), yes ? 1u : 0u);
        EXPECT_FALSE(window->page().uiState().buttonHeld);
    }
}

TEST_F(MainWindowTest, AfterTheLeftClickWarningNoSpotKeepsItsPressedLook) {
    gui::QtPrompts qtPrompts;
    startWithTheWarning(qtPrompts);
    const HotSpot& save = main(main_spot::SaveProfile);
    SpotProbe saveLook; // first: pressed, second: hovered
    ASSERT_NO_FATAL_FAILURE(probeSpot(save, skin_pictures::MainDown, skin_pictures::MainOver, saveLook));

    SkinLayout warningLayout;
    ASSERT_TRUE(LoadAllLayouts(warningLayout, MakeSkinFolder(folder.path()), 1, {}));
    const HotSpot& cancel = warningLayout.warningSpots[1];
    QPoint shownAt;
    ModalAnswer answer([&](QWidget& dialog) {
        shownAt = dialog.pos();
        // A release while the dialog is up goes nowhere, as the window system's would.
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, centre(main(main_spot::FirstButton)));
        QTest::mouseClick(&dialog, Qt::LeftButton, {}, centre(cancel));
    });
    const QPoint field = centre(main(main_spot::FirstButton));
    QTest::mouseMove(window.get(), field);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, field);
    if (!answer.shown) QTest::mouseRelease(window.get(), Qt::LeftButton, {}, field);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return answer.shown && QApplication::activeModalWidget() == nullptr; }));
    EXPECT_EQ(shownAt, window->popups().functionMenuPoint(0));
    EXPECT_EQ(controller->settings().buttonFunction[0].load(), kLeftClickCode);
    EXPECT_FALSE(window->page().uiState().buttonHeld);
    QTest::mouseMove(window.get(), centre(save));
    EXPECT_EQ(PixelAt(*window, saveLook.at), saveLook.second);
    window.reset(); // before the prompts it asks through
    controller.reset();
}

TEST_F(MainWindowTest, TheSkinnedPopupOpensUnderTheButtonAndAPressClosesIt) {
    skinnedMenus = true;
    start();
    const auto openMenus = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<gui::CMenuDlg*>(w) != nullptr && w->isVisible()) ++n;
        return n;
    };
    const HotSpot& spot = main(main_spot::FirstButton + 3); // not the last left click: no warning
    click(spot);
    ASSERT_EQ(openMenus(), 1);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<gui::CMenuDlg*>(w) != nullptr && w->isVisible()) {
            EXPECT_EQ(w->pos(), window->mapToGlobal(QPoint(spot.x, spot.y + spot.height)));
        }
    }
    click(main(main_spot::WheelOff));
    EXPECT_EQ(openMenus(), 0);
}

TEST_F(MainWindowTest, DpiBarsHaveTheStepColoursAndHoverComesFromTheOverPicture) {
    start();
    for (std::size_t step = 0; step < DpiStepCount; ++step) {
        const HotSpot& cell = main(main_spot::FirstDpiGrid + static_cast<int>(12 * step));
        EXPECT_EQ(PixelAt(*window, QPoint(cell.x + 2, cell.y + 2)) & 0xFFFFFF, DpiStepColor[step].packed())
            << step;
    }
    const HotSpot& apply = main(main_spot::Apply);
    SpotProbe applyLook; // first: hovered, second: plain
    ASSERT_NO_FATAL_FAILURE(probeSpot(apply, skin_pictures::MainOver, skin_pictures::MainNormal, applyLook));
    QTest::mouseMove(window.get(), centre(main(main_spot::SaveProfile)));
    EXPECT_EQ(PixelAt(*window, applyLook.at), applyLook.second);
    QTest::mouseMove(window.get(), centre(apply));
    EXPECT_EQ(PixelAt(*window, applyLook.at), applyLook.first);
}

// The first user macro's name in a macro file.
std::string FirstMacroName(const fs::path& file) {
    MacroStore store;
    LoadUserMacros(store, file, [](std::string_view) {});
    return store.userMacros[0].name;
}

TEST_F(MainWindowTest, LanguageSpotsSwitchEverythingButTheTooltipAndTheChoiceSurvivesARestart) {
    // Different first macros in the two files tell which one was read.
    MacroStore chinese;
    SetMacroName(chinese.userMacros[0], "中文宏");
    chinese.userMacroCount = 1;
    ASSERT_TRUE(SaveUserMacros(chinese, folder.path() / "Macro_CN.dat"));
    SkinLayout chineseLayout;
    ASSERT_TRUE(LoadAllLayouts(chineseLayout, MakeSkinFolder(folder.path()), 0, {}));
    const int labelled = main_spot::Apply;
    ASSERT_NE(chineseLayout.mainSpots[labelled].label, layout.mainSpots[labelled].label);

    start();
    const QString tooltip = tray->toolTip();
    EXPECT_EQ(tooltip, QStringLiteral("TQ580 GAMING MOUSE"));
    EXPECT_EQ(tray->menu().actions().value(0)->text(), QStringLiteral("Show Window"));
    const auto cancelButton = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
    EXPECT_EQ(cancelButton(), QStringLiteral("Cancel"));
    click(main(main_spot::Chinese));
    EXPECT_EQ(ReadLanguageSetting(folder.path() / "config.ini"), 0);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("TQ580 宏编程电竞鼠标"));
    // Qt's own dialogs (the file choices) speak the language too.
    EXPECT_EQ(cancelButton(), QString::fromUtf8("取消"));
    EXPECT_EQ(window->page().layout().mainSpots[labelled].label, chineseLayout.mainSpots[labelled].label);
    EXPECT_EQ(controller->macros().store().userMacros[0].name, "中文宏");
    EXPECT_EQ(tray->menu().actions().value(0)->text(), QString::fromUtf8("显示窗口   "));
    click(main(main_spot::HideToTray));
    EXPECT_EQ(tray->toolTip(), tooltip);

    // A restart comes up in Chinese, with its tooltip.
    window.reset();
    tray.reset();
    controller.reset();
    makeWindow();
    ASSERT_EQ(window->initialise(), std::nullopt);
    ASSERT_EQ(WaitForReports(emu, 34).size(), 34u); // two starts, each a push and a release step
    window->showMainWindow();
    window->shell().addTrayIcon();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("TQ580 宏编程电竞鼠标"));
    EXPECT_EQ(controller->macros().store().userMacros[0].name, "中文宏");
    EXPECT_EQ(tray->toolTip(), QString::fromUtf8("TQ580 宏编程电竞鼠标"));
    EXPECT_EQ(tray->menu().actions().value(1)->text(), QString::fromUtf8("关闭驱动"));

    // Choosing the language in force reads its macro file again from disk.
    SetMacroName(chinese.userMacros[0], "changed on disk");
    ASSERT_TRUE(SaveUserMacros(chinese, folder.path() / "Macro_CN.dat"));
    click(main(main_spot::Chinese));
    EXPECT_EQ(controller->macros().store().userMacros[0].name, "changed on disk");

    click(main(main_spot::English));
    EXPECT_EQ(ReadLanguageSetting(folder.path() / "config.ini"), 1);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("TQ580 GAMING MOUSE"));
    EXPECT_EQ(window->page().layout().mainSpots[labelled].label, layout.mainSpots[labelled].label);
    EXPECT_EQ(controller->macros().store().userMacros[0].name,
              FirstMacroName(folder.path() / "Macro_EN.dat"));
    EXPECT_EQ(tray->menu().actions().value(1)->text(), QStringLiteral("Exit Driver"));
    EXPECT_EQ(tray->toolTip(), QString::fromUtf8("TQ580 宏编程电竞鼠标"));
    EXPECT_EQ(cancelButton(), QStringLiteral("Cancel"));
}

TEST_F(MainWindowTest, AShortMessageLeavesRoomForTheCaptionInATitleBar) {
    gui::QtPrompts qtPrompts;
    int width = 0;
    ModalAnswer answer([&](QWidget& box) {
        width = box.width();
        QTest::keyClick(&box, Qt::Key_Return);
    });
    qtPrompts.showMessage("找不到配置文件");
    ASSERT_TRUE(answer.shown);
    // A window manager's title: bold, beside at least three buttons.
    QFont bold = QApplication::font();
    bold.setBold(true);
    EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(QStringLiteral("TQ580 GAMING MOUSE")) + 3 * 24);
}

TEST_F(MainWindowTest, ADragOnTheFreeAreaMovesTheWindowOnlyOnceThePointerMoved) {
    start();
    int systemMoves = 0;
    bool windowManager = false; // whether the window system takes the move over
    window->windowShell().setSystemMove([&](QWindow&) {
        ++systemMoves;
        return windowManager;
    });
    const QPoint free(window->width() / 2, 2);
    QTest::mouseMove(window.get(), free);
    ASSERT_EQ(window->page().uiState().mainHover, NoHotSpot);
    // Events with the pointer `delta` away from where the press was, in global pixels.
    QPoint pressGlobal;
    const auto send = [&](QEvent::Type type, QPoint delta, Qt::MouseButtons held) {
        const QPoint global = pressGlobal + delta;
        QMouseEvent event(type, window->mapFromGlobal(global), global,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &event);
    };
    const auto press = [&] {
        pressGlobal = window->mapToGlobal(free);
        send(QEvent::MouseButtonPress, {}, Qt::LeftButton);
    };
    const QPoint start = window->pos();

    // A click in place, press and release back to back: nothing moves.
    press();
    send(QEvent::MouseButtonRelease, {}, Qt::NoButton);
    EXPECT_EQ(systemMoves, 0);
    EXPECT_EQ(window->pos(), start);

    // Without a window manager the window follows the pointer itself.
    press();
    send(QEvent::MouseMove, {2, 1}, Qt::LeftButton); // within the drag distance
    EXPECT_EQ(systemMoves, 0);
    send(QEvent::MouseMove, {40, 25}, Qt::LeftButton);
    EXPECT_EQ(systemMoves, 1);
    EXPECT_EQ(window->pos(), start + QPoint(40, 25));
    send(QEvent::MouseMove, {60, 30}, Qt::LeftButton);
    EXPECT_EQ(window->pos(), start + QPoint(60, 30));
    send(QEvent::MouseButtonRelease, {60, 30}, Qt::NoButton);
    send(QEvent::MouseMove, {90, 90}, Qt::NoButton); // released: the window stays
    EXPECT_EQ(window->pos(), start + QPoint(60, 30));

    // With one, the window system drags it from the first move past the distance.
    windowManager = true;
    press();
    send(QEvent::MouseMove, {40, 25}, Qt::LeftButton);
    send(QEvent::MouseMove, {50, 25}, Qt::LeftButton);
    EXPECT_EQ(systemMoves, 2);
    EXPECT_EQ(window->pos(), start + QPoint(60, 30));
}

TEST_F(MainWindowTest, KeysNeverEndTheProgramAltF4HidesAndTheSystemMenuHasAbout) {
    start();
    QTimer limit; // a bound on a broken build: nothing else ends this loop
    bool ended = false;
    QTimer::singleShot(0, [&] {
        for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter})
            QTest::keyClick(window.get(), static_cast<Qt::Key>(key));
        QTimer::singleShot(100, [] { QCoreApplication::exit(5); });
    });
    QObject::connect(&limit, &QTimer::timeout, [&] {
        ended = true;
        QCoreApplication::exit(-1);
    });
    limit.start(10'000);
    EXPECT_EQ(QApplication::exec(), 5);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->shell().exiting());

    QTest::keyClick(window.get(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(tray->present());
    tray->activate(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window->isVisible());

    // A right click where no hot spot is opens the system menu.
    const QPoint free(window->width() / 2, 2);
    QTest::mouseMove(window.get(), free);
    ASSERT_EQ(window->page().uiState().mainHover, NoHotSpot);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, free, window->mapToGlobal(free));
    QApplication::sendEvent(window.get(), &rightClick);
    QMenu& menu = window->shell().systemMenu();
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.actions().value(0)->text(), QStringLiteral("&About ZEP_VIdeda..."));
    menu.close();
}

// Every dialog the window opens belongs to it (transient for it): the window
// manager or compositor keeps it over the window and, on GNOME and sway,
// places it there instead of at a corner of the screen.
TEST_F(MainWindowTest, EveryDialogIsTransientForTheWindow) {
    start();
    gui::QtPrompts qtPrompts;
    qtPrompts.setParentWindow(window.get());
    const struct {
        const char* dialog;
        std::function<void()> open;
    } cases[] = {
        {"message", [&] { qtPrompts.showMessage("a message"); }},
        {"file choice",
         [&] {
             FileChoice choice;
             choice.filterText = "All Files(*.ini)";
             choice.pattern = "*.ini";
             choice.startFolder = folder.path();
             (void)qtPrompts.chooseFile(choice);
         }},
        {"About", [&] { window->shell().showAbout(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        QWindow* parent = nullptr;
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || modal->windowHandle() == nullptr) return;
            seen = true;
            parent = modal->windowHandle()->transientParent();
            modal->close();
        });
        poll.start(10);
        c.open();
        poll.stop();
        EXPECT_TRUE(seen);
        EXPECT_EQ(parent, window->windowHandle());
    }
}

} // namespace
} // namespace tq580
