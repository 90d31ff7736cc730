// The popups on Wayland compositors (headless weston and sway at scale 1
// and 2, GNOME Shell's mutter at scale 1): the compositor, not the program, places them, and it must put the
// warning and the first level under button 1's field and the second level
// beside the first, level with its heading's group as on X11. Read off the
// compositor's screenshots of a client whose windows have solid colours.
// Skipped when a compositor, its screenshot tool or Qt's Wayland plugin is
// missing.
#include "skin/function_popups.h"
#include "skin/main_spots.h"
#include "skin/skin_files.h"
#include "skin/skin_layout.h"
#include "tests/common/gnome_shell_server.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tied_child.h"
#include "tests/common/wayland_compositors.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QLibraryInfo>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sys/wait.h>
#include <thread>

// Readable failures: gtest finds this by the argument's namespace.
inline void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace tq580 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kProgramDir = TQ580_PROGRAM_DIR;
const fs::path kClient = TQ580_WAYLAND_CLIENT;

const QColor kMain(255, 0, 0);
const QColor kMenu(0, 255, 0);
const QColor kSubMenu(0, 0, 255);
const QColor kWarning(255, 0, 255);

// The shipped skin with each popup's picture replaced by one colour of its
// size, at both densities.
void PaintSkin(const fs::path& folder) {
    fs::copy(kProgramDir / "skins", folder, fs::copy_options::recursive);
    const struct {
        std::string_view mask, normal;
        QColor colour;
    } pictures[] = {{skin_pictures::MenuMask, skin_pictures::MenuNormal, kMenu},
                    {skin_pictures::SubMenuMask, skin_pictures::SubMenuNormal, kSubMenu},
                    {skin_pictures::WarningMask, skin_pictures::WarningNormal, kWarning}};
    for (const auto& p : pictures) {
        const QImage mask(QString::fromStdString((folder / p.mask.substr(1)).string()));
        ASSERT_FALSE(mask.isNull()) << p.mask;
        QImage solid(mask.size(), QImage::Format_RGB32);
        solid.fill(p.colour);
        // Any format Qt reads will do; PNG keeps the colour exact.
        ASSERT_TRUE(solid.save(QString::fromStdString((folder / p.normal.substr(1)).string()), "PNG"));
        // And its version of twice the density, which a scaled screen shows.
        QImage dense(mask.size() * 2, QImage::Format_RGB32);
        dense.fill(p.colour);
        const std::string denseName = ScaledPictureName(p.normal, 2).substr(1);
        ASSERT_TRUE(dense.save(QString::fromStdString((folder / denseName).string()), "PNG"));
    }
}

class PopupsWaylandTest : public ::testing::TestWithParam<test::CompositorCase> {
  protected:
    void SetUp() override {
        if (!compositor_->skipReason().empty()) GTEST_SKIP() << compositor_->skipReason();
        skins_ = folder_.path() / "skins";
        PaintSkin(skins_);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(LoadAllLayouts(layout_, skins_, 1, {}));
    }
    void TearDown() override { test::HeadlessCompositor::Stop(client_); }

    // Starts the client in `mode` and takes the screen once it shows every
    // colour in `colours`: under load the compositor may present the committed
    // frames well after the client saw its windows exposed.
    QImage screenWith(const std::string& mode, std::initializer_list<QColor> colours) {
        const fs::path ready = folder_.path() / ("ready-" + mode);
        client_ = test::SpawnTiedChild({kClient.string(), skins_.string(), mode, ready.string()},
                                       compositor_->clientEnvironment(), {});
        EXPECT_GT(client_, 0);
        if (!test::HeadlessCompositor::WaitUntil([&] { return fs::exists(ready); })) {
            ADD_FAILURE() << "the client did not show its windows";
            return {};
        }
        QImage screen;
        const auto complete = [&] {
            screen = compositor_->screen();
            if (screen.isNull()) return false;
            for (const QColor& c : colours)
                if (!test::HeadlessCompositor::BoxOf(screen, c).isValid()) return false;
            // mutter may present a popup (whose texts may share the main
            // window's colour) before the main window's first frame.
            return test::HeadlessCompositor::BoxOf(screen, kMain).size() ==
                   QSize(800, 640) * GetParam().scale;
        };
        // A screen missing a colour is still returned: the test names what is missing.
        test::HeadlessCompositor::WaitUntil(complete);
        test::HeadlessCompositor::Stop(client_);
        return screen;
    }

    // Button 1's field, in the main window's pixels.
    QRect buttonSpot() const {
        const HotSpot& s = layout_.mainSpots[main_spot::FirstButton];
        return {s.x, s.y, s.width, s.height};
    }

    test::TempFolder folder_;
    std::unique_ptr<test::HeadlessCompositor> compositor_ =
        GetParam().name == "gnome" ? std::make_unique<test::GnomeShellServer>(
                                         folder_.path(), test::GnomeShellServer::Options{.panel = false})
                                   : test::StartCompositor(GetParam(), folder_.path(), QColor(0, 0, 0));
    fs::path skins_;
    SkinLayout layout_;
    pid_t client_ = -1;
};

TEST_P(PopupsWaylandTest, TheCompositorOpensThemUnderTheFieldAndBesideEachOther) {
    const int scale = GetParam().scale;
    const QRect spot = buttonSpot();
    const QPoint underField(spot.left(), spot.top() + spot.height());
    const QImage menuMask(
        QString::fromStdString((skins_ / std::string(skin_pictures::MenuMask).substr(1)).string()));
    const RowGeometry rows = MenuRowGeometry({menuMask.width(), menuMask.height()});
    const auto heading8 = GroupOfHeading(8, 3);
    ASSERT_TRUE(heading8.has_value());
    const PopupOffset beside = SubMenuOffset(rows, *heading8);

    const struct {
        const char* mode;
        QColor colour;
        QColor parent;
        QPoint offset;      // from the parent's top-left, in the main window's pixels
        bool cornerCutAway; // the outline leaves out the top-left corner
    } cases[] = {
        {"warning", kWarning, kMain, underField, true},
        {"menu", kMenu, kMain, underField, false},
        {"sub", kSubMenu, kMenu, QPoint(beside.dx, beside.dy), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const QImage screen = screenWith(c.mode, {kMain, c.colour, c.parent});
        ASSERT_FALSE(screen.isNull());
        const QRect main = test::HeadlessCompositor::BoxOf(screen, kMain);
        const QRect popup = test::HeadlessCompositor::BoxOf(screen, c.colour);
        const QRect parent = test::HeadlessCompositor::BoxOf(screen, c.parent);
        ASSERT_TRUE(main.isValid() && popup.isValid() && parent.isValid())
            << "on a screen of " << screen.width() << "x" << screen.height() << ": main " << main.width()
            << "x" << main.height() << ", popup " << popup.width() << "x" << popup.height() << ", parent "
            << parent.width() << "x" << parent.height();
        EXPECT_EQ(main.size(), QSize(800, 640) * scale);
        EXPECT_EQ(popup.topLeft() - parent.topLeft(), c.offset * scale)
            << "popup at " << popup.x() << "," << popup.y() << "; parent at " << parent.x() << ","
            << parent.y();
        // Outside its outline the parent shows through.
        if (c.cornerCutAway) {
            EXPECT_TRUE(test::HeadlessCompositor::Shows(screen.pixel(popup.topLeft()), c.parent));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Compositors, PopupsWaylandTest, ::testing::ValuesIn(test::AllCompositors()),
                         [](const auto& p) { return test::CompositorCaseName(p.param); });
INSTANTIATE_TEST_SUITE_P(Gnome, PopupsWaylandTest, ::testing::Values(test::CompositorCase{"gnome", 1}),
                         [](const auto& p) { return test::CompositorCaseName(p.param); });

// With the window at the screen's right edge the second level has no room
// beside the first on the right: the compositor flips it (sway and mutter
// each by their own rules), and it must lie left of the first level,
// touching it and covering none of its rows. sway places the window by a
// rule of its configuration; GNOME Shell's is moved there as a drag would.
class PopupsAtTheEdgeTest : public ::testing::TestWithParam<test::CompositorCase> {
  protected:
    static constexpr const char* kAppId = "wayland_popup_client";

    void SetUp() override {
        const fs::path skins = folder_.path() / "skins";
        PaintSkin(skins);
        if (HasFatalFailure()) return;
        SkinLayout layout;
        ASSERT_TRUE(LoadAllLayouts(layout, skins, 1, {}));
        const HotSpot& field = layout.mainSpots[main_spot::FirstButton];
        const QImage menuMask(
            QString::fromStdString((skins / std::string(skin_pictures::MenuMask).substr(1)).string()));
        const QImage subMask(
            QString::fromStdString((skins / std::string(skin_pictures::SubMenuMask).substr(1)).string()));
        menuWidth_ = menuMask.width();
        if (GetParam().name == "gnome") {
            gnome_ =
                new test::GnomeShellServer(folder_.path(), test::GnomeShellServer::Options{.panel = false});
            compositor_.reset(gnome_);
            output_ = {1920, 1200};
        }
        // Half the second level would reach past the screen's right edge.
        x_ = output_.width() - (field.x + menuMask.width() + subMask.width() / 2);
        if (!compositor_)
            compositor_ =
                std::make_unique<test::SwayServer>(folder_.path(), GetParam().scale, QColor(0, 0, 0), output_,
                                                   std::string("for_window [app_id=\"") + kAppId +
                                                       "\"] move position " + std::to_string(x_) + " 0");
        if (!compositor_->skipReason().empty()) GTEST_SKIP() << compositor_->skipReason();
        skins_ = skins;
    }
    void TearDown() override { test::HeadlessCompositor::Stop(client_); }

    test::TempFolder folder_;
    std::unique_ptr<test::HeadlessCompositor> compositor_;
    test::GnomeShellServer* gnome_ = nullptr; // compositor_ on GNOME
    QSize output_{1024, 768};                 // logical pixels
    int x_ = 0;                               // of the window's left edge
    fs::path skins_;
    int menuWidth_ = 0;
    pid_t client_ = -1;
};

TEST_P(PopupsAtTheEdgeTest, TheSecondLevelFlipsBesideTheFirstNotOverIt) {
    const fs::path ready = folder_.path() / "ready";
    const fs::path go = folder_.path() / "go";
    client_ = test::SpawnTiedChild({kClient.string(), skins_.string(), "sub", ready.string(), go.string()},
                                   compositor_->clientEnvironment(), {});
    ASSERT_GT(client_, 0);
    if (gnome_ != nullptr) {
        // mutter places a new window when it first shows it, over any move
        // made before.
        ASSERT_TRUE(test::HeadlessCompositor::WaitUntil([&] {
            const auto windows = gnome_->windowsOf(kAppId);
            return !windows.empty() && windows.front().shown;
        })) << "the client's window never showed";
        ASSERT_TRUE(gnome_->move(kAppId, {x_, 0}));
        QRect placed;
        ASSERT_TRUE(test::HeadlessCompositor::WaitUntil([&] {
            const auto windows = gnome_->windowsOf(kAppId);
            if (!windows.empty()) placed = windows.front().rect;
            return placed.topLeft() == QPoint(x_, 0);
        })) << "the window is at "
            << placed.x() << "," << placed.y();
    }
    std::ofstream{go};
    ASSERT_TRUE(test::HeadlessCompositor::WaitUntil([&] { return fs::exists(ready); }));
    QImage screen;
    QRect menu, sub;
    test::HeadlessCompositor::WaitUntil([&] {
        screen = compositor_->screen();
        menu = test::HeadlessCompositor::BoxOf(screen, kMenu);
        sub = test::HeadlessCompositor::BoxOf(screen, kSubMenu);
        return menu.isValid() && sub.isValid();
    });
    ASSERT_TRUE(menu.isValid() && sub.isValid()) << "the popups are not on the screen";
    const int scale = GetParam().scale;
    EXPECT_EQ(test::HeadlessCompositor::BoxOf(screen, kMain).left(), x_ * scale)
        << "the window left the edge";
    EXPECT_EQ(menu.width(), menuWidth_ * scale);
    EXPECT_FALSE(sub.intersects(menu)) << "the second level covers the first: menu " << menu.x() << "-"
                                       << menu.right() << ", second level " << sub.x() << "-" << sub.right();
    EXPECT_EQ(sub.right() + 1, menu.left()) << "the second level lies left of the first, touching it";
    EXPECT_LE(menu.right(), output_.width() * scale);
}

INSTANTIATE_TEST_SUITE_P(Sway, PopupsAtTheEdgeTest,
                         ::testing::Values(test::CompositorCase{"sway", 1}, test::CompositorCase{"sway", 2}),
                         [](const auto& p) { return test::CompositorCaseName(p.param); });
INSTANTIATE_TEST_SUITE_P(Gnome, PopupsAtTheEdgeTest, ::testing::Values(test::CompositorCase{"gnome", 1}),
                         [](const auto& p) { return test::CompositorCaseName(p.param); });

} // namespace
} // namespace tq580
