// The window on screens smaller than itself (offscreen screens of a
// laptop, 960 x 600 logical pixels at twice the density, and of a desk,
// 1920 x 1080): drawn smaller to fit, the hot spots, controls and popups at
// the same scale, and drawn again at full size once on the larger screen.
#include "gui/advanced_page_controls.h"
#include "gui/main_window.h"
#include "gui/menu_dlg.h"
#include "gui/sub_menu_dlg.h"
#include "skin/main_spots.h"
#include "skin/window_fit.h"
#include "tests/common/window_rig.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <string>

namespace tq580 {
namespace {

// Before the application is made: the two screens, the laptop's first.
class SmallScreens : public ::testing::Environment {
  public:
    void SetUp() override {
        const std::string platform =
            std::string("offscreen:configfile=") + TQ580_SOURCE_DIR + "/tests/gui/small_screens.json";
        ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    }
};
[[maybe_unused]] ::testing::Environment* const kScreens =
    ::testing::AddGlobalTestEnvironment(new SmallScreens);

using test::WaitForReports;

constexpr WindowScale kLaptopScale{30}; // 600 of 640 pixels high

QScreen* ScreenNamed(const char* name) {
    for (QScreen* screen : QGuiApplication::screens())
        if (screen->name() == QLatin1String(name)) return screen;
    return nullptr;
}

class WindowFitTest : public test::WindowRig {
  protected:
    QPoint scaledCentre(const HotSpot& spot, WindowScale scale) const {
        const ScaledRect r = ScaleRect(scale, spot.x, spot.y, spot.width, spot.height);
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    void clickScaled(const HotSpot& spot, WindowScale scale) {
        QTest::mouseMove(window.get(), scaledCentre(spot, scale));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, scaledCentre(spot, scale));
    }
    void moveTo(const char* screen) {
        QScreen* to = ScreenNamed(screen);
        ASSERT_NE(to, nullptr) << screen;
        window->windowHandle()->setScreen(to);
        QCoreApplication::processEvents();
    }
};

TEST_F(WindowFitTest, OnALaptopScreenTheWholeWindowIsDrawnSmallerAndItsSpotsAct) {
    start();
    EXPECT_EQ(window->screen()->name(), QStringLiteral("laptop"));
    EXPECT_EQ(window->windowShell().scale(), kLaptopScale);
    EXPECT_EQ(window->size(), QSize(750, 600));
    // The outline follows: its box is the window's.
    EXPECT_EQ(window->mask().boundingRect(), QRect(0, 0, 750, 600));

    // Clicks at the drawn places act: the spots' own effects, each one.
    clickScaled(main(main_spot::WheelOn), kLaptopScale);
    EXPECT_EQ(controller->settings().wheelStatus, 1);
    clickScaled(main(main_spot::Apply), kLaptopScale);
    // After the start's push and release step.
    EXPECT_EQ(WaitForReports(emu, 32).size(), 32u) << "Apply sent no fifteen reports";
    clickScaled(main(main_spot::FirstProfile + 2), kLaptopScale);
    EXPECT_EQ(controller->currentProfile(), 3);

    // The advanced page's controls lie where the page draws them, in a smaller font.
    clickScaled(main(main_spot::AdvancedTab), kLaptopScale);
    ASSERT_EQ(window->page().uiState().currentPage, SkinPage::Advanced);
    auto* list = window->findChild<QListWidget*>(QStringLiteral("MacroList"));
    ASSERT_NE(list, nullptr);
    const ControlRect r = layout.controlRects[kMacroListRect];
    const ScaledRect drawn = ScaleRect(kLaptopScale, r.left, r.top, r.right - r.left, r.bottom - r.top);
    EXPECT_EQ(list->geometry(), QRect(drawn.x, drawn.y, drawn.width, drawn.height));
    EXPECT_LT(list->font().pixelSize(), window->page().font().pixelSize());
}

TEST_F(WindowFitTest, TheScaleFollowsTheScreenTheWindowIsOn) {
    start();
    clickScaled(main(main_spot::AdvancedTab), kLaptopScale);
    auto* list = window->findChild<QListWidget*>(QStringLiteral("MacroList"));
    ASSERT_NE(list, nullptr);
    const ControlRect r = layout.controlRects[kMacroListRect];
    const QRect full(r.left, r.top, r.right - r.left, r.bottom - r.top);

    moveTo("desk");
    EXPECT_TRUE(window->windowShell().scale().whole());
    EXPECT_EQ(window->size(), QSize(800, 640));
    EXPECT_EQ(list->geometry(), full);
    EXPECT_EQ(list->font().pixelSize(), window->page().font().pixelSize());
    // At full size the spots are where the skin has them.
    click(main(main_spot::MainTab));
    EXPECT_EQ(window->page().uiState().currentPage, SkinPage::Main);

    moveTo("laptop");
    EXPECT_EQ(window->windowShell().scale(), kLaptopScale);
    EXPECT_EQ(window->size(), QSize(750, 600));
    clickScaled(main(main_spot::ColorTab), kLaptopScale);
    EXPECT_EQ(window->page().uiState().currentPage, SkinPage::Color);
}

// Hidden long enough to let go of its pictures, its scaled frame and the
// files' pages, the window drawn smaller at twice the density shows the same
// frame again, its spots still acting where they are drawn.
TEST_F(WindowFitTest, AfterAHideThatDroppedThePicturesTheScaledFrameComesBackTheSame) {
    start();
    ASSERT_EQ(window->windowShell().scale(), kLaptopScale);
    ASSERT_EQ(window->devicePixelRatio(), 2.0);
    const QImage before = window->grab().toImage();
    // What the window put on the screen (the offscreen screen reads its backing store).
    const auto flushed = [&] { return window->screen()->grabWindow(window->winId()).toImage(); };
    QCoreApplication::processEvents();
    const QImage onScreen = flushed();
    window->setHiddenDropDelay(std::chrono::milliseconds(1));
    window->setHiddenTrimDelay(std::chrono::milliseconds(1));
    window->hide();
    QTest::qWait(50);
    EXPECT_EQ(window->page().pictures().size(), 0u);

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->windowShell().scale(), kLaptopScale);
    const QImage after = window->grab().toImage();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(after == before) << "the scaled frame after the show differs from the one before the hide";
    QCoreApplication::processEvents();
    EXPECT_TRUE(flushed() == onScreen) << "the screen after the show differs from the one before the hide";
    clickScaled(main(main_spot::ColorTab), kLaptopScale);
    EXPECT_EQ(window->page().uiState().currentPage, SkinPage::Color);
}

TEST_F(WindowFitTest, ThePopupsAreDrawnAtTheWindowsScaleAndTheirRowsActThere) {
    start(gui::SkinnedFunctionMenus());
    const int button = 3; // not the last left click: no warning
    const HotSpot& field = main(main_spot::FirstButton + button);
    const auto openMenu = [&]() -> gui::CMenuDlg* {
        clickScaled(field, kLaptopScale);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<gui::CMenuDlg*>(w); m != nullptr && m->isVisible()) return m;
        return nullptr;
    };
    const auto clickAt = [](QWidget* popup, QPoint at) {
        QTest::mouseMove(popup, at);
        QTest::mouseClick(popup, Qt::LeftButton, {}, at);
    };

    gui::CMenuDlg* menu = openMenu();
    ASSERT_NE(menu, nullptr);
    const RowGeometry rows = menu->rowGeometry();
    const SkinSize drawn = ScaleSize(kLaptopScale, {rows.itemWidth, PopupHeight(rows, kMenuRows)});
    EXPECT_EQ(menu->size(), QSize(drawn.width, drawn.height));

    // A plain row chosen where it is drawn gives its function.
    for (int row = 1; row <= 6; ++row) {
        SCOPED_TRACE(row);
        if (menu == nullptr) menu = openMenu();
        ASSERT_NE(menu, nullptr);
        clickAt(menu, scaledCentre(RowRect(rows, row), kLaptopScale));
        EXPECT_EQ(controller->settings().buttonFunction[button].load(), row);
        menu = nullptr;
    }

    // A heading opens its group beside the first level, at the same scale,
    // and a row of it chosen where it is drawn gives its function.
    menu = openMenu();
    ASSERT_NE(menu, nullptr);
    const QPoint heading = scaledCentre(RowRect(rows, 8), kLaptopScale);
    QTest::mouseMove(menu, heading);
    QMouseEvent move(QEvent::MouseMove, QPointF(heading), menu->mapToGlobal(QPointF(heading)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(menu, &move);
    gui::CSubMenuDlg* sub = menu->subMenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->x(), menu->x() + menu->width());
    const RowGeometry subRows = sub->rowGeometry();
    EXPECT_EQ(sub->width(), ScaleLength(kLaptopScale, subRows.itemWidth));
    const auto group = GroupOfHeading(8, controller->macros().store().userMacroCount);
    ASSERT_TRUE(group.has_value());
    clickAt(sub, scaledCentre(RowRect(subRows, 2), kLaptopScale));
    EXPECT_EQ(controller->settings().buttonFunction[button].load(), group->codeBase + 2);
}

} // namespace
} // namespace tq580
