// The popups on a Wayland compositor (headless weston), at scale 1 and 2: the
// compositor, not the program, places them, and it must put the warning and
// the first level under button 1's field and the second level beside the
// first, level with its heading's group as on X11. Read off weston's
// screenshots of a client whose windows have solid colours. Skipped when
// weston, its screenshooter or Qt's Wayland plugin is missing.
#include "skin/function_popups.h"
#include "skin/main_spots.h"
#include "skin/skin_files.h"
#include "skin/skin_layout.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tied_child.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QLibraryInfo>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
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
constexpr auto kLimit = 20s; // bounds a broken build, not a timing check

const QColor kMain(255, 0, 0);
const QColor kMenu(0, 255, 0);
const QColor kSubMenu(0, 0, 255);
const QColor kWarning(255, 0, 255);

std::string Find(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/usr/local/bin"})
        if (fs::exists(fs::path(dir) / name)) return (fs::path(dir) / name).string();
    return {};
}

template <typename Ready> bool WaitUntil(Ready ready) {
    for (const auto giveUp = std::chrono::steady_clock::now() + kLimit; !ready();) {
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

void Stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// The bounding box of the pixels of `colour` (the screenshot may shift each
// channel a little).
QRect BoxOf(const QImage& image, QColor colour) {
    const auto near = [](int a, int b) { return std::abs(a - b) <= 24; };
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (near(qRed(p), colour.red()) && near(qGreen(p), colour.green()) && near(qBlue(p), colour.blue())) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The shipped skin with each popup's picture replaced by one colour of its size.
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
    }
}

class PopupsWaylandTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        weston_ = Find("weston");
        shooter_ = Find("weston-screenshooter");
        if (weston_.empty() || shooter_.empty()) GTEST_SKIP() << "weston is not installed";
        const fs::path plugin = fs::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) /
                                "platforms/libqwayland-generic.so";
        if (!fs::exists(plugin)) GTEST_SKIP() << "Qt's Wayland plugin (qt6-wayland) is not installed";
        runtime_ = folder_.path() / "run";
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
        skins_ = folder_.path() / "skins";
        PaintSkin(skins_);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(LoadAllLayouts(layout_, skins_, 1, {}));
        // A black desktop without a panel: only the client's windows have colour.
        std::ofstream(folder_.path() / "weston.ini") << "[shell]\nbackground-color=0xff000000\npanel-position=none\n";
        const int scale = GetParam();
        env_ = test::CurrentEnvironment();
        std::erase_if(env_, [](const std::string& e) {
            return e.starts_with("XDG_RUNTIME_DIR=") || e.starts_with("WAYLAND_DISPLAY=") ||
                   e.starts_with("DISPLAY=") || e.starts_with("QT_");
        });
        env_.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
        compositor_ = test::SpawnTiedChild(
            {weston_, "--backend=headless-backend.so", "--use-pixman", "--socket=wl-test", "--debug",
             "--idle-time=0", "--width=" + std::to_string(1024 * scale),
             "--height=" + std::to_string(768 * scale), "--scale=" + std::to_string(scale),
             "--config=" + (folder_.path() / "weston.ini").string()},
            env_, {.quiet = true});
        ASSERT_GT(compositor_, 0);
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(runtime_ / "wl-test"); })) << "weston did not come up";
        env_.push_back("WAYLAND_DISPLAY=wl-test");
        env_.push_back("QT_QPA_PLATFORM=wayland");
    }
    void TearDown() override {
        Stop(client_);
        Stop(compositor_);
    }

    // Starts the client in `mode` and takes the screen once it is ready.
    QImage screenWith(const std::string& mode) {
        const fs::path ready = folder_.path() / ("ready-" + mode);
        client_ = test::SpawnTiedChild({kClient.string(), skins_.string(), mode, ready.string()}, env_, {});
        EXPECT_GT(client_, 0);
        if (!WaitUntil([&] { return fs::exists(ready); })) {
            ADD_FAILURE() << "the client did not show its windows";
            return {};
        }
        const fs::path shots = folder_.path() / ("shot-" + mode);
        fs::create_directories(shots);
        const std::string command = "cd '" + shots.string() + "' && XDG_RUNTIME_DIR='" + runtime_.string() +
                                    "' WAYLAND_DISPLAY=wl-test '" + shooter_ + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        Stop(client_);
        for (const auto& entry : fs::directory_iterator(shots)) {
            if (const char* keep = std::getenv("TQ580_KEEP_SCREENSHOTS")) fs::copy(entry.path(), fs::path(keep) / entry.path().filename(), fs::copy_options::overwrite_existing);
            return QImage(QString::fromStdString(entry.path().string())).convertToFormat(QImage::Format_RGB32);
        }
        ADD_FAILURE() << "no screenshot";
        return {};
    }

    // Button 1's field, in the main window's pixels.
    QRect buttonSpot() const {
        const HotSpot& s = layout_.mainSpots[main_spot::FirstButton];
        return {s.x, s.y, s.width, s.height};
    }

    test::TempFolder folder_;
    fs::path runtime_, skins_;
    std::string weston_, shooter_;
    std::vector<std::string> env_;
    SkinLayout layout_;
    pid_t compositor_ = -1;
    pid_t client_ = -1;
};

TEST_P(PopupsWaylandTest, TheCompositorOpensThemUnderTheFieldAndBesideEachOther) {
    const int scale = GetParam();
    const QRect spot = buttonSpot();
    const QPoint underField(spot.left(), spot.top() + spot.height());
    const QImage menuMask(QString::fromStdString((skins_ / std::string(skin_pictures::MenuMask).substr(1)).string()));
    const RowGeometry rows = MenuRowGeometry({menuMask.width(), menuMask.height()});
    const auto heading8 = GroupOfHeading(8, 3);
    ASSERT_TRUE(heading8.has_value());
    const PopupOffset beside = SubMenuOffset(rows, *heading8);

    const struct {
        const char* mode;
        QColor colour;
        QColor parent;
        QPoint offset; // from the parent's top-left, in the main window's pixels
    } cases[] = {
        {"warning", kWarning, kMain, underField},
        {"menu", kMenu, kMain, underField},
        {"sub", kSubMenu, kMenu, QPoint(beside.dx, beside.dy)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const QImage screen = screenWith(c.mode);
        ASSERT_FALSE(screen.isNull());
        const QRect main = BoxOf(screen, kMain);
        const QRect popup = BoxOf(screen, c.colour);
        const QRect parent = BoxOf(screen, c.parent);
        ASSERT_TRUE(main.isValid() && popup.isValid() && parent.isValid())
            << "on a screen of " << screen.width() << "x" << screen.height() << ": main " << main.width() << "x"
            << main.height() << ", popup " << popup.width() << "x" << popup.height() << ", parent "
            << parent.width() << "x" << parent.height();
        EXPECT_EQ(main.size(), QSize(800, 640) * scale);
        EXPECT_EQ(popup.topLeft() - parent.topLeft(), c.offset * scale)
            << "popup at " << popup.x() << "," << popup.y() << "; parent at " << parent.x() << "," << parent.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, PopupsWaylandTest, ::testing::Values(1, 2),
                         [](const auto& p) { return "x" + std::to_string(p.param); });

} // namespace
} // namespace tq580
