// The tray icon in a real XEmbed tray: a private Xvfb with trayer, the icon
// docked into it, and clicks on it through the X server (xdotool). Skipped
// when Xvfb, trayer or xdotool is not installed.
#include "gui/tray_icon.h"
#include "gui/zep_menu.h"
#include "tests/common/x_display.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>

#include <memory>

namespace tq580::gui {
namespace {

constexpr const char* kInstance = "tray_x11_tests"; // WM_CLASS of this program's windows

// A plain icon: the tray shows nothing without one.
QIcon TestIcon() {
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkCyan);
    return QIcon(pixmap);
}

// The display and the QApplication on it, for the whole program.
class X11Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        display_ = std::make_unique<test::PrivateXDisplay>(true);
        if (display_->ok() && test::PrivateXDisplay::findProgram("xdotool").empty())
            skip_ = "xdotool is not installed";
        if (!display_->ok()) skip_ = display_->skipReason();
        if (!skip_.empty()) return;
        display_->useInThisProcess();
        static int argc = 1;
        static char name[] = "tray_x11_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override {
        app_.reset();
        display_.reset();
    }
    const std::string& skipReason() const { return skip_; }
    test::PrivateXDisplay& display() { return *display_; }

  private:
    std::unique_ptr<test::PrivateXDisplay> display_;
    std::unique_ptr<QApplication> app_;
    std::string skip_;
};
X11Environment* const kX11 =
    static_cast<X11Environment*>(::testing::AddGlobalTestEnvironment(new X11Environment));

// Processes events until `condition` holds (at most `ms`: a bound on a broken
// build or a starved machine, not a timing check).
template <typename Condition> bool SpinUntil(Condition condition, int ms = 20'000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets time pass on the X server's clock while this program handles events.
void Settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

class TrayX11Test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!kX11->skipReason().empty()) GTEST_SKIP() << kX11->skipReason();
    }
    test::PrivateXDisplay& x() { return kX11->display(); }

    // Puts the pointer on the docked icon once it is docked, mapped and where
    // the tray finally placed it (the server has the pointer over it).
    bool pointAtIcon() {
        return SpinUntil([&] {
            const auto icons = x().dockedIcons(kInstance);
            return !icons.empty() && x().movePointerOnto(icons[0].id);
        });
    }

    // Puts the pointer on `action` once the menu is mapped on the server.
    bool pointAt(QMenu& menu, QAction* action) {
        const QRect item = menu.actionGeometry(action);
        const auto window = static_cast<std::uint32_t>(menu.winId());
        return SpinUntil([&] {
            return x().movePointerOnto(window, std::pair{item.center().x(), item.center().y()});
        });
    }
};

TEST_F(TrayX11Test, TheIconDocksIntoTheTrayAndLeavesItWhenRemoved) {
    ASSERT_TRUE(TrayIcon::available());
    TrayIcon tray(TestIcon(), TrayClicks::DoubleClick);
    tray.loadMenu(1);
    tray.addTrayIcon(1);
    ASSERT_TRUE(pointAtIcon());
    tray.removeTrayIcon();
    EXPECT_TRUE(SpinUntil([&] { return x().dockedIcons(kInstance).empty(); }));
}

TEST_F(TrayX11Test, ADoubleClickShowsTheWindowASingleClickDoesNothing) {
    TrayIcon tray(TestIcon(), TrayClicks::DoubleClick);
    tray.loadMenu(1);
    tray.addTrayIcon(1);
    ASSERT_TRUE(pointAtIcon());
    QSignalSpy shows(&tray, &TrayIcon::showWindowRequested);
    ASSERT_TRUE(x().click(1));
    Settle(QApplication::doubleClickInterval() + 300);
    EXPECT_EQ(shows.size(), 0);
    ASSERT_TRUE(x().click(1, 2));
    EXPECT_TRUE(SpinUntil([&] { return shows.size() > 0; }));
    EXPECT_EQ(shows.size(), 1);
    tray.removeTrayIcon();
}

TEST_F(TrayX11Test, ARightClickOpensTheMenuOfTheLanguageAndItsCommandsAct) {
    struct Case {
        LanguageFlag language;
        const char* exitText;
    };
    for (const Case c : {Case{1, "Exit Driver"}, Case{0, "关闭驱动"}}) {
        SCOPED_TRACE(int(c.language));
        TrayIcon tray(TestIcon(), TrayClicks::DoubleClick);
        tray.loadMenu(c.language);
        tray.addTrayIcon(c.language);
        ASSERT_TRUE(pointAtIcon());
        QSignalSpy exits(&tray, &TrayIcon::exitDriverRequested);
        ASSERT_TRUE(x().click(3));
        ASSERT_TRUE(SpinUntil([&] { return tray.menu().isVisible(); }));
        QAction* exit = tray.menu().actions().value(1);
        ASSERT_NE(exit, nullptr);
        EXPECT_EQ(exit->text(), QString::fromUtf8(c.exitText));
        const QRect item = tray.menu().actionGeometry(exit);
        // The tray lets the program draw the menu: the item not under the
        // pointer lies on the teal band (once the paint reached the server).
        const QPoint band = tray.menu().mapToGlobal(QPoint(item.right() - 2, item.center().y()));
        const QColor teal(0, 120, 153);
        QColor seen;
        SpinUntil([&] {
            seen = QApplication::primaryScreen()
                       ->grabWindow(0, band.x(), band.y(), 1, 1)
                       .toImage()
                       .pixelColor(0, 0);
            return seen == teal;
        });
        EXPECT_EQ(seen, teal);
        ASSERT_TRUE(pointAt(tray.menu(), exit));
        ASSERT_TRUE(x().click(1));
        EXPECT_TRUE(SpinUntil([&] { return exits.size() > 0; }));
        EXPECT_FALSE(tray.menu().isVisible());
        tray.removeTrayIcon();
        EXPECT_TRUE(SpinUntil([&] { return x().dockedIcons(kInstance).empty(); }));
    }
}

} // namespace
} // namespace tq580::gui
