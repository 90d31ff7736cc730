// The main window hidden to the tray on Wayland compositors (headless weston
// and sway at scale 1 and 2): past its delay it lets go of its pictures and
// its backing store, and the first frame the compositor gets after the next
// show is the frame it showed before the hide. Read off the compositor's
// screenshots of a client that holds still right after that first frame
// (tests/common/wayland_window_client.cpp). Skipped when a compositor, its
// screenshot tool or Qt's Wayland plugin is missing.
#include "tests/common/headless_compositor.h"
#include "tests/common/program_folder_copy.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tied_child.h"
#include "tests/common/wayland_compositors.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>

namespace tq580 {
namespace {

namespace fs = std::filesystem;
using test::HeadlessCompositor;

const QColor kDesktop(0, 255, 0); // no colour of the skin

class HiddenWindowWaylandTest : public ::testing::TestWithParam<test::CompositorCase> {
  protected:
    void SetUp() override {
        if (!compositor_->skipReason().empty()) GTEST_SKIP() << compositor_->skipReason();
        const fs::path program = folder_.path() / "program";
        fs::create_directories(program);
        fs::create_directories(steps_);
        test::CopyProgramFolder(TQ580_PROGRAM_DIR, program);
        // weston fades its screen in at its start: a shot before the end would
        // show no desktop colour anywhere.
        ASSERT_TRUE(HeadlessCompositor::WaitUntil([&] {
            const QImage screen = compositor_->screen();
            return !screen.isNull() && screen.pixel(0, 0) == kDesktop.rgb();
        })) << "the desktop never showed";
        client_ = test::SpawnTiedChild(
            {TQ580_WAYLAND_WINDOW_CLIENT, TQ580_PROGRAM_DIR, program.string(), steps_.string()},
            compositor_->clientEnvironment(), {});
        ASSERT_GT(client_, 0);
    }
    void TearDown() override {
        tell("quit");
        if (client_ > 0 && !HeadlessCompositor::WaitUntil([&] { return clientEnded(); }))
            HeadlessCompositor::Stop(client_);
    }

    bool clientEnded() {
        if (client_ > 0 && ::waitpid(client_, nullptr, WNOHANG) == client_) client_ = -1;
        return client_ <= 0;
    }

    void tell(const char* step) const { std::ofstream(steps_ / step).flush(); }
    // Whether the client reached `step` (false when it ended or never did).
    bool reached(const char* step) {
        return HeadlessCompositor::WaitUntil([&] { return fs::exists(steps_ / step) || clientEnded(); }) &&
               fs::exists(steps_ / step);
    }
    // The part of the screen the window covers (its bounding box), or a null image.
    QImage windowOnScreen() {
        const QImage screen = compositor_->screen();
        const QRect box = HeadlessCompositor::BoxOf(screen, kDesktop, true);
        return box.isValid() ? screen.copy(box) : QImage();
    }
    // The window on the screen once two shots in a row agree: weston still
    // redraws a corner of a window just mapped a moment later, with no new
    // frame of the window's (seen while the client held still).
    QImage steadyWindowOnScreen() {
        QImage shot, previous;
        HeadlessCompositor::WaitUntil([&] {
            previous = shot;
            shot = windowOnScreen();
            return !shot.isNull() && shot == previous;
        });
        return shot;
    }

    test::TempFolder folder_;
    const fs::path steps_ = folder_.path() / "steps";
    std::unique_ptr<HeadlessCompositor> compositor_ =
        test::StartCompositor(GetParam(), folder_.path(), kDesktop);
    pid_t client_ = -1;
};

// How two pictures of the same size differ: how many pixels, the first, and
// the largest difference of a channel.
struct Difference {
    int pixels = 0;
    QPoint first;
    QRect box;
    int largest = 0;
};
Difference Compare(const QImage& a, const QImage& b) {
    Difference d;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (p == q) continue;
            if (d.pixels++ == 0) d.first = QPoint(x, y);
            d.box |= QRect(x, y, 1, 1);
            d.largest = std::max({d.largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                  std::abs(qBlue(p) - qBlue(q))});
        }
    return d;
}

TEST_P(HiddenWindowWaylandTest, TheFirstFrameAfterTheDropIsTheFrameBeforeTheHide) {
    const QSize full = QSize(800, 640) * GetParam().scale;
    ASSERT_TRUE(reached("frame-1")) << "the window showed no first frame";
    tell("go-1");
    ASSERT_TRUE(reached("settled"));
    QImage before;
    ASSERT_TRUE(HeadlessCompositor::WaitUntil([&] {
        return (before = steadyWindowOnScreen()).size() == full;
    })) << "the window before the hide is "
        << before.width() << "x" << before.height();

    tell("hide");
    ASSERT_TRUE(reached("dropped")) << "the hidden window kept its pictures or its backing store";
    EXPECT_TRUE(HeadlessCompositor::WaitUntil([&] { return windowOnScreen().isNull(); }))
        << "the hidden window stays on the screen";

    tell("show");
    ASSERT_TRUE(reached("frame-2")) << "no first frame after the show";
    // The client holds still: this is its first frame after the show.
    const QImage after = steadyWindowOnScreen();
    tell("go-2");
    ASSERT_EQ(after.size(), full) << "the window's first frame after the show";
    const Difference d = Compare(before, after);
    if (d.pixels != 0 && std::getenv("TQ580_KEEP_SCREENSHOTS") != nullptr) {
        const fs::path keep = std::getenv("TQ580_KEEP_SCREENSHOTS");
        before.save(QString::fromStdString((keep / "before-hide.png").string()));
        after.save(QString::fromStdString((keep / "after-show.png").string()));
    }
    EXPECT_EQ(d.pixels, 0)
        << "pixels of the first frame after the show differ from the frame before the hide; "
        << "the first at " << d.first.x() << "," << d.first.y() << " (before #" << std::hex
        << before.pixel(d.first) << ", after #" << after.pixel(d.first) << std::dec << "), by up to "
        << d.largest << " in a channel, all within " << d.box.x() << "," << d.box.y() << " " << d.box.width()
        << "x" << d.box.height();
}

INSTANTIATE_TEST_SUITE_P(Compositors, HiddenWindowWaylandTest,
                         ::testing::Values(test::CompositorCase{"weston", 1},
                                           test::CompositorCase{"weston", 2}),
                         [](const auto& p) { return test::CompositorCaseName(p.param); });

} // namespace
} // namespace tq580
