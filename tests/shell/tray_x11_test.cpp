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
// build, not a timing check).
template <typename Condition> bool SpinUntil(Condition condition, int ms = 10'000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Lets the X server's answers to what was just done arrive.
void Settle(int ms = 300) {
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

    // The docked icon's centre on the screen, once it is docked.
    std::optional<std::pair<int, int>> dockedCentre() {
        std::vector<test::XWindow> icons;
        if (!SpinUntil([&] { return !(icons = x().dockedIcons(kInstance)).empty(); })) return std::nullopt;
        const auto at = x().rootPosition(icons[0].id);
        if (!at) return std::nullopt;
        return std::pair{at->first + icons[0].width / 2, at->second + icons[0].height / 2};
    }

    bool clickAt(std::pair<int, int> at, int button, int count) {
        return x().xdotool({"mousemove", std::to_string(at.first), std::to_string(at.second), "click",
                            "--repeat", std::to_string(count), "--delay", "60", std::to_string(button)});
    }
};

TEST_F(TrayX11Test, TheIconDocksIntoTheTrayAndLeavesItWhenRemoved) {
    ASSERT_TRUE(TrayIcon::available());
    TrayIcon tray(TestIcon(), TrayClicks::DoubleClick);
    tray.loadMenu(1);
    tray.addTrayIcon(1);
    ASSERT_TRUE(dockedCentre().has_value());
    tray.removeTrayIcon();
    EXPECT_TRUE(SpinUntil([&] { return x().dockedIcons(kInstance).empty(); }));
}

TEST_F(TrayX11Test, ADoubleClickShowsTheWindowASingleClickDoesNothing) {
    TrayIcon tray(TestIcon(), TrayClicks::DoubleClick);
    tray.loadMenu(1);
    tray.addTrayIcon(1);
    const auto centre = dockedCentre();
    ASSERT_TRUE(centre.has_value());
    QSignalSpy shows(&tray, &TrayIcon::showWindowRequested);
    ASSERT_TRUE(clickAt(*centre, 1, 1));
    Settle(QApplication::doubleClickInterval() + 300);
    EXPECT_EQ(shows.size(), 0);
    ASSERT_TRUE(clickAt(*centre, 1, 2));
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
        const auto centre = dockedCentre();
        ASSERT_TRUE(centre.has_value());
        QSignalSpy exits(&tray, &TrayIcon::exitDriverRequested);
        ASSERT_TRUE(clickAt(*centre, 3, 1));
        ASSERT_TRUE(SpinUntil([&] { return tray.menu().isVisible(); }));
        QAction* exit = tray.menu().actions().value(1);
        ASSERT_NE(exit, nullptr);
        EXPECT_EQ(exit->text(), QString::fromUtf8(c.exitText));
        const QRect item = tray.menu().actionGeometry(exit);
        const QPoint global = tray.menu().mapToGlobal(item.center());
        Settle();
        // The tray lets the program draw the menu: the item not under the
        // pointer lies on the teal band.
        const QPoint band = tray.menu().mapToGlobal(QPoint(item.right() - 2, item.center().y()));
        const QImage shot = QApplication::primaryScreen()->grabWindow(0, band.x(), band.y(), 1, 1).toImage();
        EXPECT_EQ(shot.pixelColor(0, 0), QColor(0, 120, 153));
        ASSERT_TRUE(clickAt({global.x(), global.y()}, 1, 1));
        EXPECT_TRUE(SpinUntil([&] { return exits.size() > 0; }));
        EXPECT_FALSE(tray.menu().isVisible());
        tray.removeTrayIcon();
        EXPECT_TRUE(SpinUntil([&] { return x().dockedIcons(kInstance).empty(); }));
    }
}

} // namespace
} // namespace tq580::gui
