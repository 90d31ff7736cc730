// The real tq580 program on headless weston and sway (scale 1 and 2) against
// tq580-emu: outside its outline the window lets the desktop show through, a
// stop signal ends it as Exit Driver does, a compositor that dies takes it
// with it only after it let go of the mouse, and without a tray a closed
// window comes back by starting tq580 again; on sway a dialog opens over the
// window's middle. Skipped when a compositor or
// Qt's Wayland plugin is not installed.
#include "skin/main_spots.h"
#include "skin/skin_layout.h"
#include "skin/window_fit.h"
#include "tests/common/program_on_desktop.h"
#include "tests/common/wayland_compositors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq580 {
namespace {

using test::Ended;
using test::HeadlessCompositor;
using test::kHostExit;

const QColor kDesktop(0, 255, 0); // no colour of the skin

class ProgramWaylandTest : public ::testing::TestWithParam<test::CompositorCase> {
  protected:
    void SetUp() override {
        if (!compositor_->skipReason().empty()) GTEST_SKIP() << compositor_->skipReason();
        rig_ = std::make_unique<test::ProgramOnDesktop>(folder_.path() / "program");
        ASSERT_TRUE(rig_->emulatorAnswers());
        program_ = startProgram();
        ASSERT_GT(program_, 0);
        // Shown once the window covers part of the desktop.
        const QSize full = QSize(800, 640) * GetParam().scale;
        ASSERT_TRUE(HeadlessCompositor::WaitUntil([&] {
            screen_ = compositor_->screen();
            return HeadlessCompositor::BoxOf(screen_, kDesktop, true).size() == full;
        })) << "no window of 800 x 640 on the screen";
    }
    void TearDown() override {
        HeadlessCompositor::Stop(program_);
        rig_.reset();
    }

    pid_t startProgram() { return rig_->start(compositor_->clientEnvironment()); }

    // Waits for the program to end; its exit status, -1 when killed or still running.
    int programEnds() { return ends(program_); }
    static int ends(pid_t& pid) { return test::ProgramOnDesktop::Ends(pid); }
    std::string emuLog() const { return rig_->emuLog(); }

    test::TempFolder folder_;
    std::unique_ptr<HeadlessCompositor> compositor_ =
        test::StartCompositor(GetParam(), folder_.path(), kDesktop);
    std::unique_ptr<test::ProgramOnDesktop> rig_;
    pid_t program_ = -1;
    QImage screen_;
};

TEST_P(ProgramWaylandTest, TheDesktopShowsThroughOutsideTheOutline) {
    const QRect window = HeadlessCompositor::BoxOf(screen_, kDesktop, true);
    for (const QPoint corner :
         {window.topLeft(), window.topRight(), window.bottomLeft(), window.bottomRight()})
        EXPECT_TRUE(HeadlessCompositor::Shows(screen_.pixel(corner), kDesktop))
            << corner.x() << "," << corner.y();
    EXPECT_FALSE(HeadlessCompositor::Shows(screen_.pixel(window.center()), kDesktop));
}

TEST_P(ProgramWaylandTest, AStopSignalEndsItAsExitDriverDoes) {
    ASSERT_EQ(::kill(program_, SIGTERM), 0);
    EXPECT_EQ(programEnds(), 0);
    EXPECT_NE(emuLog().find(kHostExit), std::string::npos);
}

TEST_P(ProgramWaylandTest, ADeadCompositorLetsGoOfTheMouseBeforeTheProgramEnds) {
    compositor_->kill();
    EXPECT_NE(programEnds(), -1) << "the program was killed or still runs";
    EXPECT_NE(emuLog().find(kHostExit), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Compositors, ProgramWaylandTest, ::testing::ValuesIn(test::AllCompositors()),
                         [](const auto& p) { return test::CompositorCaseName(p.param); });

// sway has no tray host and ignores minimise requests: a closed window must be
// unmapped, and only a second start brings it back.
class ProgramWithoutTrayTest : public ProgramWaylandTest {
  protected:
    // The main window (800 x 640 logical pixels) among sway's windows.
    bool windowShown() const {
        const auto& sway = static_cast<const test::SwayServer&>(*compositor_);
        for (const auto& w : sway.windows())
            if (w.appId == kAppId && w.rect.size() == QSize(800, 640)) return true;
        return false;
    }
    static constexpr const char* kAppId = "io.github.tq580.tq580";
};

TEST_P(ProgramWithoutTrayTest, CloseHidesTheWindowAndStartingAgainBringsItBack) {
    const auto& sway = static_cast<const test::SwayServer&>(*compositor_);
    ASSERT_TRUE(HeadlessCompositor::WaitUntil([&] { return windowShown(); }));
    ASSERT_TRUE(sway.command(std::string("[app_id=\"") + kAppId + "\"] kill"));
    EXPECT_TRUE(HeadlessCompositor::WaitUntil([&] { return !windowShown(); }));
    // The note saying how to get the window back is a window of its own.
    EXPECT_TRUE(HeadlessCompositor::WaitUntil([&] {
        for (const auto& w : sway.windows())
            if (w.appId == kAppId) return true;
        return false;
    }));
    EXPECT_FALSE(Ended(program_).has_value()) << "the program ended with its window";

    pid_t second = startProgram();
    ASSERT_GT(second, 0);
    EXPECT_EQ(ends(second), 0) << "the second start did not hand over to the first";
    EXPECT_TRUE(HeadlessCompositor::WaitUntil([&] { return windowShown(); }));

    ASSERT_EQ(::kill(program_, SIGTERM), 0);
    EXPECT_EQ(programEnds(), 0);
    EXPECT_NE(emuLog().find(kHostExit), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sway, ProgramWithoutTrayTest,
                         ::testing::Values(test::CompositorCase{"sway", 1}, test::CompositorCase{"sway", 2}),
                         [](const auto& p) { return test::CompositorCaseName(p.param); });

// sway places every new floating window, a dialog too, in the middle of the
// screen, never over its parent: the window it starts with is there, so a
// dialog of that window opens over the window's middle.
class ProgramDialogOnSwayTest : public ProgramWithoutTrayTest {};

TEST_P(ProgramDialogOnSwayTest, ADialogOpensOverTheMiddleOfTheWindow) {
    const auto& sway = static_cast<const test::SwayServer&>(*compositor_);
    SkinLayout layout;
    ASSERT_TRUE(LoadAllLayouts(layout, rig_->folder() / "skins", 1, {}));
    QRect window;
    ASSERT_TRUE(HeadlessCompositor::WaitUntil([&] {
        for (const auto& w : sway.windows())
            if (w.appId == kAppId && w.rect.size() == QSize(800, 640)) window = w.rect;
        return window.isValid();
    }));
    // Export's file dialog, hovered first as a hand moving to it does, then clicked.
    const HotSpot& spot = layout.mainSpots[main_spot::ExportSettings];
    const QPoint centre = window.topLeft() + QPoint(spot.x + spot.width / 2, spot.y + spot.height / 2);
    const auto step = [](QPoint p, const char* what) {
        return std::to_string(p.x()) + "," + std::to_string(p.y()) + what;
    };
    pid_t pointer = test::SpawnTiedChild(
        {TQ580_WAYLAND_POINTER, "1024", "768", step(centre - QPoint(3, 3), ""), step(centre, ",click")},
        compositor_->clientEnvironment(), {});
    ASSERT_GT(pointer, 0);
    std::optional<int> moved;
    ASSERT_TRUE(HeadlessCompositor::WaitUntil([&] { return (moved = Ended(pointer)).has_value(); }));
    ASSERT_EQ(moved, 0) << "the pointer could not be moved";
    QRect dialog;
    ASSERT_TRUE(HeadlessCompositor::WaitUntil([&] {
        for (const auto& w : sway.windows())
            if (w.appId == kAppId && w.rect != window && w.rect.isValid()) dialog = w.rect;
        return dialog.isValid();
    })) << "no dialog";
    EXPECT_LE((dialog.center() - window.center()).manhattanLength(), 2)
        << "the dialog " << dialog.x() << "," << dialog.y() << " " << dialog.width() << "x" << dialog.height()
        << " is not over the middle of the window " << window.x() << "," << window.y();
    EXPECT_TRUE(window.contains(dialog));
}

INSTANTIATE_TEST_SUITE_P(Sway, ProgramDialogOnSwayTest,
                         ::testing::Values(test::CompositorCase{"sway", 1}, test::CompositorCase{"sway", 2}),
                         [](const auto& p) { return test::CompositorCaseName(p.param); });

// A laptop's 1920 x 1200 screen at 200 %: 960 x 600 logical pixels, less
// than the window's 640 in height. The whole window shows, smaller, and
// the Apply under the pointer applies.
class ProgramOnALaptopScreenTest : public ::testing::Test {
  protected:
    static constexpr const char* kAppId = "io.github.tq580.tq580";

    void SetUp() override {
        if (!sway_.skipReason().empty()) GTEST_SKIP() << sway_.skipReason();
        rig_ = std::make_unique<test::ProgramOnDesktop>(folder_.path() / "program");
        ASSERT_TRUE(LoadAllLayouts(layout_, rig_->folder() / "skins", 1, {}));
        ASSERT_TRUE(rig_->emulatorAnswers());
        program_ = rig_->start(sway_.clientEnvironment());
        ASSERT_GT(program_, 0);
    }
    void TearDown() override {
        HeadlessCompositor::Stop(program_);
        rig_.reset();
    }
    std::vector<std::string> featureReports() const { return rig_->featureReports(); }

    test::TempFolder folder_;
    test::SwayServer sway_{folder_.path(), 2, kDesktop, QSize(960, 600)};
    SkinLayout layout_;
    std::unique_ptr<test::ProgramOnDesktop> rig_;
    pid_t program_ = -1;
};

TEST_F(ProgramOnALaptopScreenTest, TheWholeWindowShowsAndItsApplyApplies) {
    // 600 of 640 pixels high: drawn at 30/32.
    const WindowScale scale{30};
    const QSize drawn(ScaleLength(scale, 800), ScaleLength(scale, 640));
    QRect window;
    ASSERT_TRUE(HeadlessCompositor::WaitUntil([&] {
        for (const auto& w : sway_.windows())
            if (w.appId == kAppId) window = w.rect;
        return window.size() == drawn;
    })) << "the window is "
        << window.width() << "x" << window.height();
    EXPECT_TRUE(QRect(0, 0, 960, 600).contains(window)) << window.x() << "," << window.y();
    // The screen shows all of it: the bottom row is no longer below the edge.
    QImage screen;
    ASSERT_TRUE(HeadlessCompositor::WaitUntil([&] {
        screen = sway_.screen();
        return HeadlessCompositor::BoxOf(screen, kDesktop, true).size() == drawn * 2;
    }));
    // The start's push of the fifteen settings, then its release step.
    ASSERT_TRUE(HeadlessCompositor::WaitUntil([&] { return featureReports().size() == 17; }))
        << featureReports().size() << " reports at the start";
    auto pushed = featureReports();
    pushed.resize(15);

    const HotSpot& apply = layout_.mainSpots[main_spot::Apply];
    const ScaledRect spot = ScaleRect(scale, apply.x, apply.y, apply.width, apply.height);
    const QPoint centre = window.topLeft() + QPoint(spot.x + spot.width / 2, spot.y + spot.height / 2);
    // Hovered first, as a hand moving to the button does; then clicked.
    const auto step = [](QPoint p, const char* what) {
        return std::to_string(p.x()) + "," + std::to_string(p.y()) + what;
    };
    pid_t pointer = test::SpawnTiedChild(
        {TQ580_WAYLAND_POINTER, "960", "600", step(centre - QPoint(3, 3), ""), step(centre, ",click")},
        sway_.clientEnvironment(), {});
    ASSERT_GT(pointer, 0);
    std::optional<int> moved;
    ASSERT_TRUE(HeadlessCompositor::WaitUntil([&] { return (moved = Ended(pointer)).has_value(); }));
    ASSERT_EQ(moved, 0) << "the pointer could not be moved";
    // Apply sends the same fifteen settings again, and nothing else.
    ASSERT_TRUE(HeadlessCompositor::WaitUntil([&] { return featureReports().size() == 32; }))
        << featureReports().size() - 17 << " reports after the click";
    const auto reports = featureReports();
    EXPECT_EQ(std::vector<std::string>(reports.begin() + 17, reports.end()), pushed);
}

} // namespace
} // namespace tq580
