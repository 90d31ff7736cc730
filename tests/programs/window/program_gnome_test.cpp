// The real tq580 program on a headless GNOME Shell 43 against tq580-emu, on
// Wayland and on Xorg (the shell as the window manager of an Xvfb). Without a
// tray (GNOME's own top bar has none) a closed window is hidden and a second
// start of tq580 brings it back. A dialog opens centred over the window. With
// the AppIndicator extension enabled (Wayland) the icon shows in the top bar:
// a double click on it brings the closed window back, its menu shows the
// window and ends the program. Skipped when gnome-shell, the extension, Qt's
// Wayland plugin or Xvfb is missing.
#include "skin/main_spots.h"
#include "skin/skin_layout.h"
#include "tests/common/gnome_shell_server.h"
#include "tests/common/program_on_desktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace tq580 {
namespace {

using test::Ended;
using test::GnomeShellServer;
using test::kHostExit;

const QColor kDesktop(0, 255, 0); // no colour of the skin

// A GNOME session: Wayland, or Xorg (where the shell names a window by its
// WM_CLASS class instead of its app id).
struct Session {
    std::string name;
    bool x11 = false;
    std::string wmClass;
};
void PrintTo(const Session& session, std::ostream* os) {
    *os << session.name;
}
const Session kSessions[] = {{"wayland", false, "io.github.tq580.tq580"}, {"xorg", true, "tq580"}};

class ProgramGnomeTest : public ::testing::TestWithParam<Session> {
  protected:
    virtual std::vector<std::string> extensions() const { return {}; }

    void SetUp() override {
        shell_ = std::make_unique<GnomeShellServer>(folder_.path() / "gnome",
                                                    GnomeShellServer::Options{.desktop = kDesktop,
                                                                              .extensions = extensions(),
                                                                              .x11 = GetParam().x11});
        if (!shell_->skipReason().empty()) GTEST_SKIP() << shell_->skipReason();
        rig_ = std::make_unique<test::ProgramOnDesktop>(folder_.path() / "program");
        ASSERT_TRUE(rig_->emulatorAnswers());
        program_ = startProgram();
        ASSERT_GT(program_, 0);
        ASSERT_TRUE(GnomeShellServer::WaitLong([&] { return windowShown(); }))
            << "no window of 800 x 640; the shell's log:\n"
            << shell_->logTail();
    }
    void TearDown() override {
        GnomeShellServer::Stop(program_);
        rig_.reset();
    }

    pid_t startProgram() { return rig_->start(shell_->clientEnvironment()); }
    // The main window (800 x 640 logical pixels) among the shell's windows.
    bool windowShown() {
        for (const auto& w : shell_->windowsOf(wmClass_))
            if (w.rect.size() == QSize(800, 640)) return true;
        return false;
    }
    // The main window once the shell has placed and shown it: before that
    // its frame stands where the shell puts every new window, not where the
    // window will show.
    std::optional<GnomeShellServer::Window> placedWindow() {
        std::optional<GnomeShellServer::Window> main;
        GnomeShellServer::WaitUntil([&] {
            for (const auto& w : shell_->windowsOf(wmClass_))
                if (w.rect.size() == QSize(800, 640) && w.shown) main = w;
            return main.has_value();
        });
        return main;
    }
    static int ends(pid_t& pid) { return test::ProgramOnDesktop::Ends(pid); }
    std::string emuLog() const { return rig_->emuLog(); }
    // A stop signal ends the program as Exit Driver does.
    void expectStopEndsIt() {
        ASSERT_EQ(::kill(program_, SIGTERM), 0);
        EXPECT_EQ(ends(program_), 0);
        EXPECT_NE(emuLog().find(kHostExit), std::string::npos);
    }

    const std::string wmClass_ = GetParam().wmClass; // how the shell names the program's windows
    test::TempFolder folder_;
    std::unique_ptr<GnomeShellServer> shell_;
    std::unique_ptr<test::ProgramOnDesktop> rig_;
    pid_t program_ = -1;
};

TEST_P(ProgramGnomeTest, TheWindowShowsTheSkinOverTheDesktop) {
    const auto main = placedWindow();
    ASSERT_TRUE(main.has_value()) << "the shell never placed and showed the window";
    const QRect window = main->rect;
    QImage screen;
    // The shell may present the first frame a little after it maps the window.
    EXPECT_TRUE(GnomeShellServer::WaitUntil([&] {
        screen = shell_->screen();
        return !screen.isNull() && !GnomeShellServer::Shows(screen.pixel(window.center()), kDesktop);
    })) << "the window's middle shows the desktop";
    // Outside its outline the desktop shows through.
    EXPECT_TRUE(GnomeShellServer::Shows(screen.pixel(window.topLeft()), kDesktop));
    expectStopEndsIt();
}

// A dialog belongs to the window: the shell knows it as a modal dialog of
// the window (mutter 43 centres only those over their parent, and a Wayland
// client says so through GTK's own protocol, which Qt does not speak) and
// opens it centred over the window, away from where the window first was.
TEST_P(ProgramGnomeTest, ADialogBelongsToTheWindow) {
    SkinLayout layout;
    ASSERT_TRUE(LoadAllLayouts(layout, rig_->folder() / "skins", 1, {}));
    // Placed and shown first: mutter's placing would undo an earlier move.
    const auto placed = placedWindow();
    ASSERT_TRUE(placed.has_value());
    GnomeShellServer::Window main = *placed;
    const QPoint to(60, 90);
    ASSERT_TRUE(shell_->move(wmClass_, to));
    ASSERT_TRUE(GnomeShellServer::WaitUntil([&] {
        for (const auto& w : shell_->windowsOf(wmClass_))
            if (w.id == main.id) main = w;
        return main.rect.topLeft() == to;
    })) << "the window is at "
        << main.rect.x() << "," << main.rect.y();
    // Export's file dialog: the button hovered first, as a hand moving to it does; then clicked.
    const HotSpot& spot = layout.mainSpots[main_spot::ExportSettings];
    const QPoint centre = to + QPoint(spot.x + spot.width / 2, spot.y + spot.height / 2);
    ASSERT_TRUE(shell_->click(centre - QPoint(3, 3), 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(shell_->click(centre));
    std::optional<GnomeShellServer::Window> dialog;
    ASSERT_TRUE(GnomeShellServer::WaitUntil([&] {
        for (const auto& w : shell_->windowsOf(wmClass_))
            if (w.id != main.id && w.shown) dialog = w;
        return dialog.has_value();
    })) << "no dialog";
    EXPECT_EQ(dialog->parent, main.id) << "the dialog is not transient for the window";
    EXPECT_EQ(dialog->type, "modal_dialog");
    // Centred over the window (what each draws: on Xorg the shell adds a title
    // bar and borders to the dialog), and on it.
    // (mutter on Xorg counts the dialog's invisible resize borders, 10 pixels
    // each side, into its width when it places it: up to 10 pixels left.)
    EXPECT_LE(std::abs(dialog->client.center().x() - main.client.center().x()), GetParam().x11 ? 10 : 1)
        << "the dialog's middle is at x " << dialog->client.center().x() << ", the window's at "
        << main.client.center().x() << " (frames " << dialog->rect.x() << "," << dialog->rect.y() << " "
        << dialog->rect.width() << "x" << dialog->rect.height() << ")";
    EXPECT_TRUE(main.rect.contains(dialog->rect))
        << dialog->rect.x() << "," << dialog->rect.y() << " " << dialog->rect.width() << "x"
        << dialog->rect.height() << " is not on the window at " << main.rect.x() << "," << main.rect.y();
    expectStopEndsIt();
}

// GNOME's top bar has no tray: a closed window must go, and only a second
// start brings it back.
TEST_P(ProgramGnomeTest, WithoutATrayCloseHidesTheWindowAndStartingAgainBringsItBack) {
    ASSERT_TRUE(shell_->close(wmClass_));
    EXPECT_TRUE(GnomeShellServer::WaitUntil([&] { return !windowShown(); }));
    // The note saying how to get the window back is a window of its own.
    EXPECT_TRUE(GnomeShellServer::WaitUntil([&] { return !shell_->windowsOf(wmClass_).empty(); }));
    EXPECT_FALSE(Ended(program_).has_value()) << "the program ended with its window";

    pid_t second = startProgram();
    ASSERT_GT(second, 0);
    EXPECT_EQ(ends(second), 0) << "the second start did not hand over to the first";
    EXPECT_TRUE(GnomeShellServer::WaitUntil([&] { return windowShown(); }));
    expectStopEndsIt();
}

class ProgramGnomeTrayTest : public ProgramGnomeTest {
  protected:
    std::vector<std::string> extensions() const override { return {GnomeShellServer::kAppIndicator}; }

    // The program's icon in the top bar, once the extension shows it with its menu.
    std::optional<GnomeShellServer::Indicator> icon() {
        std::optional<GnomeShellServer::Indicator> found;
        GnomeShellServer::WaitLong([&] {
            for (const auto& i : shell_->indicators())
                if (i.visible && !i.menu.empty()) found = i;
            return found.has_value();
        });
        return found;
    }
};

TEST_P(ProgramGnomeTrayTest, TheIconShowsTheClosedWindowAndItsMenuEndsTheProgram) {
    const auto tray = icon();
    ASSERT_TRUE(tray.has_value()) << "no icon in the top bar; the shell's log:\n" << shell_->logTail();
    EXPECT_EQ(tray->menu, (std::vector<std::string>{"Show Window", "Exit Driver"}));

    // With a tray a closed window goes to it, without a note.
    ASSERT_TRUE(shell_->close(wmClass_));
    EXPECT_TRUE(GnomeShellServer::WaitUntil([&] { return shell_->windowsOf(wmClass_).empty(); }));
    // The extension activates the icon on a double click (a single one opens
    // its menu), which brings the window back.
    ASSERT_TRUE(shell_->click(tray->rect.center(), 2));
    EXPECT_TRUE(GnomeShellServer::WaitUntil([&] { return windowShown(); })) << "a double click on the icon";

    // So does the menu's Show Window.
    ASSERT_TRUE(shell_->close(wmClass_));
    EXPECT_TRUE(GnomeShellServer::WaitUntil([&] { return shell_->windowsOf(wmClass_).empty(); }));
    ASSERT_TRUE(shell_->activateIndicatorItem(tray->busName, "Show Window"));
    EXPECT_TRUE(GnomeShellServer::WaitUntil([&] { return windowShown(); })) << "Show Window";

    // Exit Driver ends it, letting go of the mouse.
    ASSERT_TRUE(shell_->activateIndicatorItem(tray->busName, "Exit Driver"));
    EXPECT_EQ(ends(program_), 0);
    EXPECT_NE(emuLog().find(kHostExit), std::string::npos);
    EXPECT_TRUE(GnomeShellServer::WaitUntil([&] { return shell_->indicators().empty(); }))
        << "the icon outlived the program";
}

const auto kSessionName = [](const auto& p) { return p.param.name; };
INSTANTIATE_TEST_SUITE_P(Gnome, ProgramGnomeTest, ::testing::ValuesIn(kSessions), kSessionName);
// Wayland only: on Xorg a double click through the X server's test extension
// has not yet been seen to reach the icon in this test (by hand it does).
INSTANTIATE_TEST_SUITE_P(Gnome, ProgramGnomeTrayTest, ::testing::Values(kSessions[0]), kSessionName);

} // namespace
} // namespace tq580
