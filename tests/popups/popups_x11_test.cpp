// The popups on a real X server (a private Xvfb): the shapes cut from the
// skin's masks let clicks through where a mask is light, and the pointer moved
// by the X server (xdotool) hovers, opens a group and chooses a row.
// Skipped when Xvfb or xdotool is not installed.
#include "gui/function_menu.h"
#include "gui/menu_dlg.h"
#include "gui/sub_menu_dlg.h"
#include "gui/warning_dlg.h"
#include "skin/qt/mask_region.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tq580::gui {
namespace {

const std::filesystem::path kSkinFolder = MakeSkinFolder(std::filesystem::path(TQ580_SOURCE_DIR) / "data");

// One Xvfb for the whole program, started before the QApplication.
struct XServer {
    pid_t pid = -1;
    std::string skipReason;

    XServer() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            skipReason = "Xvfb is not installed";
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            skipReason = "xdotool is not installed";
            return;
        }
        // Xvfb picks a free display itself and writes its number to the pipe,
        // so tests running side by side never share a server.
        int fds[2];
        if (pipe(fds) != 0) {
            skipReason = "no pipe for Xvfb";
            return;
        }
        const std::string program = xvfb.toStdString();
        const std::string fd = std::to_string(fds[1]);
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            execl(program.c_str(), program.c_str(), "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen",
                  "0", "1024x768x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        // At most 10 s for the server to come up.
        while (pid > 0 && poll(&wait, 1, 10'000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (pid < 0 || number.empty()) {
            skipReason = "Xvfb did not start";
            return;
        }
        const std::string name = ":" + number;
        setenv("DISPLAY", name.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }

    ~XServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Starts the server before the first test and makes the QApplication on it;
// both go after the last test, while Qt's globals still exist.
class X11Environment : public ::testing::Environment {
  public:
    void SetUp() override {
        server_ = std::make_unique<XServer>();
        if (!server_->skipReason.empty()) return;
        static int argc = 1;
        static char name[] = "popups_x11_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override {
        app_.reset();
        server_.reset();
    }
    std::string skipReason() const { return server_ ? server_->skipReason : "no X server"; }

  private:
    std::unique_ptr<XServer> server_;
    std::unique_ptr<QApplication> app_;
};

X11Environment* const kX11 =
    static_cast<X11Environment*>(::testing::AddGlobalTestEnvironment(new X11Environment));

// Moves the X pointer to a global point and optionally clicks button 1.
bool Pointer(QPoint global, bool click) {
    QStringList args = {QStringLiteral("mousemove"), QString::number(global.x()),
                        QString::number(global.y())};
    if (click) args << QStringLiteral("click") << QStringLiteral("1");
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

class PressCounter : public QWidget {
  public:
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class PopupsX11Test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string reason = kX11->skipReason(); !reason.empty()) GTEST_SKIP() << reason;
        ASSERT_TRUE(LoadAllLayouts(layout_, kSkinFolder, 1, {}));
        main_ = std::make_unique<PressCounter>();
        main_->setWindowFlags(Qt::FramelessWindowHint);
        main_->setGeometry(0, 0, 800, 640);
        main_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main_.get()));
        ctx_ = PopupContext{kSkinFolder,
                            &pictures_,
                            &layout_,
                            1,
                            3,
                            [](int) { return false; },
                            [this](int button, int code) { assigned_.emplace_back(button, code); }};
    }

    void TearDown() override { main_.reset(); }

    SkinLayout layout_;
    SkinPictureCache pictures_;
    PopupContext ctx_;
    std::unique_ptr<PressCounter> main_;
    std::vector<std::pair<int, int>> assigned_;
};

TEST_F(PopupsX11Test, TheWarningsShapeLetsClicksThroughWhereItsMaskIsLight) {
    const auto mask = pictures_.load(kSkinFolder, skin_pictures::WarningMask);
    ASSERT_TRUE(mask);
    const QRegion outline = BuildMaskRegion(*mask);
    QPoint cut(-1, -1);
    for (int y = 0; y < mask->height() && cut.x() < 0; ++y) {
        for (int x = 0; x < mask->width(); ++x) {
            if (!outline.contains(QPoint(x, y))) {
                cut = {x, y};
                break;
            }
        }
    }
    ASSERT_GE(cut.x(), 0) << "the shipped warning mask has light pixels";

    const QPoint at(100, 120);
    WarningDlg dialog(main_.get(), ctx_, at);
    int result = 0;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(100);

    ASSERT_TRUE(Pointer(at + cut, true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return main_->presses == 1; }, 3000)) << "the click went through";
    EXPECT_TRUE(dialog.isVisible());

    const HotSpot& cancel = layout_.warningSpots[1];
    ASSERT_TRUE(Pointer(at + QPoint(cancel.x + cancel.width / 2, cancel.y + cancel.height / 2), true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return result == kWarningCancel; }, 3000));
    EXPECT_EQ(main_->presses, 1);
}

TEST_F(PopupsX11Test, ThePointerHoversAHeadingAndChoosesInItsGroup) {
    FunctionMenuHost host(main_.get(), ctx_);
    const HotSpot& spot = layout_.mainSpots[kFirstButtonSpot + 2];
    ASSERT_TRUE(host.open(2, QRect(spot.x, spot.y, spot.width, spot.height)));
    CMenuDlg* menu = host.menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const RowGeometry g = menu->rowGeometry();

    // Through row 8 to heading 9: the user-macro group opens beside it.
    ASSERT_TRUE(Pointer(menu->mapToGlobal(QPoint(20, 7 * g.itemHeight + 5)), false));
    ASSERT_TRUE(Pointer(menu->mapToGlobal(QPoint(20, 8 * g.itemHeight + 5)), false));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return menu->subMenu() != nullptr && menu->subMenu()->isVisible(); }, 3000));
    CSubMenuDlg* sub = menu->subMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));

    const QPoint row2 = sub->mapToGlobal(QPoint(20, g.itemHeight + g.itemHeight / 2));
    ASSERT_TRUE(Pointer(row2, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.state().subMenuHover() == 2; }, 3000));
    ASSERT_TRUE(Pointer(row2, true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !assigned_.empty(); }, 3000));
    EXPECT_EQ(assigned_, (std::vector<std::pair<int, int>>{{2, 42}}));
    EXPECT_FALSE(host.isOpen());
}

} // namespace
} // namespace tq580::gui
