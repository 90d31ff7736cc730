// The real tq580 program on headless weston (scale 1 and 2) against
// tq580-emu: the tray icon and the window's icon in every size are made only
// after the window's first frame is on the compositor's screen, once, and a
// start hidden in the tray makes them at once and shows with them later;
// the program takes its name on the session bus only after them.
// Watched through a library preloaded into the program
// (tests/common/window_icon_watch.cpp) that logs each window icon set and
// each show of the tray icon, and holds the program still at the first of
// them, while the test reads the screen. Skipped when a compositor or Qt's Wayland plugin is
// not installed.
#include "common/identity.h"
#include "platform/dbus/bus_client.h"
#include "tests/common/private_bus.h"
#include "tests/common/program_on_desktop.h"
#include "tests/common/wayland_compositors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tq580 {
namespace {

namespace fs = std::filesystem;
using test::HeadlessCompositor;

const QColor kDesktop(0, 255, 0); // no colour of the skin
constexpr const char* kEverySize = "sizes=16,22,24,32,48,64,128,256";
constexpr const char* kWindowIcon = "icon tq580::gui::CZEP_VIdedaDlg ";
constexpr const char* kTrayShown = "tray shown=1 ";

class ProgramIconWaylandTest : public ::testing::TestWithParam<test::CompositorCase> {
  protected:
    void SetUp() override {
        if (!compositor_->skipReason().empty()) GTEST_SKIP() << compositor_->skipReason();
        rig_ = std::make_unique<test::ProgramOnDesktop>(folder_.path() / "program");
        ASSERT_TRUE(rig_->emulatorAnswers());
        // weston fades its screen in at its start: a shot before the end would
        // show no desktop colour anywhere.
        ASSERT_TRUE(HeadlessCompositor::WaitUntil([&] {
            const QImage screen = compositor_->screen();
            return !screen.isNull() && screen.pixel(0, 0) == kDesktop.rgb();
        })) << "the desktop never showed";
    }
    void TearDown() override {
        HeadlessCompositor::Stop(program_);
        rig_.reset();
    }

    // Starts tq580 with the watch preloaded, held at its first window icon.
    void start(const std::vector<std::string>& options) {
        auto env = compositor_->clientEnvironment();
        std::erase_if(env, [](const std::string& e) { return e.starts_with("DBUS_SESSION_BUS_ADDRESS="); });
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_.address());
        env.push_back(std::string("LD_PRELOAD=") + TQ580_WINDOW_ICON_WATCH);
        env.push_back("TQ580_ICON_WATCH=" + log_.string());
        env.push_back("TQ580_ICON_GO=" + go_.string());
        program_ = rig_->start(env, options);
        ASSERT_GT(program_, 0);
    }
    void letGo() const { std::ofstream(go_).flush(); }
    std::vector<std::string> logged() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // The lines that start with `prefix`: the window's icons, the tray icon's shows.
    std::vector<std::string> linesOf(const char* prefix) const {
        auto lines = logged();
        std::erase_if(lines, [prefix](const std::string& l) { return !l.starts_with(prefix); });
        return lines;
    }
    std::vector<std::string> windowIcons() const { return linesOf(kWindowIcon); }
    // Waits for the first watched call, where the program is held, and
    // returns the window's box on the screen then; lets the program go on.
    QRect boxAtTheFirstIcon() {
        EXPECT_TRUE(HeadlessCompositor::WaitUntil([&] { return !logged().empty(); }))
            << "the program made neither icon";
        const QRect box = windowBox();
        EXPECT_FALSE(onTheBus()) << "the program took its bus name before its first icon";
        letGo();
        EXPECT_TRUE(HeadlessCompositor::WaitUntil([&] { return onTheBus(); }))
            << "the program never took its bus name";
        EXPECT_TRUE(HeadlessCompositor::WaitUntil([&] {
            return !windowIcons().empty() && !linesOf(kTrayShown).empty();
        })) << "the window's icon or the tray icon never came";
        return box;
    }
    std::size_t paints() const {
        const auto lines = logged();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), "paint"));
    }
    QRect windowBox() { return HeadlessCompositor::BoxOf(compositor_->screen(), kDesktop, true); }
    QSize fullSize() const { return QSize(800, 640) * GetParam().scale; }

    // A second start hands over to the first, which shows its window (on
    // Wayland as a new toplevel, whose first paint is a first frame again);
    // then the program ends: the window icon was made only once.
    void aSecondStartShowsTheWindowAndNoIconFollows() {
        const std::size_t paintedBefore = paints();
        pid_t second = rig_->start(compositor_->clientEnvironment());
        ASSERT_GT(second, 0);
        EXPECT_EQ(test::ProgramOnDesktop::Ends(second), 0) << "the second start did not hand over";
        EXPECT_TRUE(HeadlessCompositor::WaitUntil([&] { return windowBox().size() == fullSize(); }))
            << "no window after the second start";
        EXPECT_TRUE(HeadlessCompositor::WaitUntil([&] { return paints() > paintedBefore; }))
            << "the window did not paint after the second start";
        ASSERT_EQ(::kill(program_, SIGTERM), 0);
        EXPECT_EQ(test::ProgramOnDesktop::Ends(program_), 0);
        EXPECT_EQ(windowIcons().size(), 1u) << "the window's icon was made again";
        EXPECT_EQ(linesOf(kTrayShown).size(), 1u) << "the tray icon was shown again";
    }

    // Whether the program answers under its name on the test's bus.
    bool onTheBus() const {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
        return platform::BusClient::ConnectToRunning(
                   {std::string(kApplicationId), std::string(kBusObjectPath), std::string(kBusInterface)}) !=
               nullptr;
    }

    test::TempFolder folder_;
    test::PrivateBus bus_{folder_.path()};
    const fs::path log_ = folder_.path() / "icons.log";
    const fs::path go_ = folder_.path() / "go";
    std::unique_ptr<HeadlessCompositor> compositor_ =
        test::StartCompositor(GetParam(), folder_.path(), kDesktop);
    std::unique_ptr<test::ProgramOnDesktop> rig_;
    pid_t program_ = -1;
};

TEST_P(ProgramIconWaylandTest, TheTrayIconAndTheIconInEverySizeFollowTheFirstFrameOnce) {
    start({});
    // Held at the first of the two: the whole first frame is already on the screen.
    const QRect box = boxAtTheFirstIcon();
    EXPECT_EQ(box.size(), fullSize())
        << "an icon was made before the window's first frame reached the screen (" << box.width() << "x"
        << box.height() << " shown)";
    const std::string icon = windowIcons().front();
    EXPECT_NE(icon.find("visible=1 exposed=1"), std::string::npos) << icon;
    EXPECT_NE(icon.find(kEverySize), std::string::npos) << icon;
    EXPECT_EQ(linesOf(kTrayShown).front(), "tray shown=1 window visible=1 exposed=1");
    aSecondStartShowsTheWindowAndNoIconFollows();
}

TEST_P(ProgramIconWaylandTest, AStartInTheTrayMakesBothIconsAtOnceAndShowsWithThemLater) {
    start({"--tray"});
    const QRect box = boxAtTheFirstIcon();
    EXPECT_FALSE(box.isValid()) << "a start in the tray showed its window";
    const std::string icon = windowIcons().front();
    EXPECT_NE(icon.find("visible=0"), std::string::npos) << icon;
    EXPECT_NE(icon.find(kEverySize), std::string::npos) << icon;
    EXPECT_EQ(linesOf(kTrayShown).front(), "tray shown=1 window visible=0 exposed=0");
    aSecondStartShowsTheWindowAndNoIconFollows();
}

INSTANTIATE_TEST_SUITE_P(Compositors, ProgramIconWaylandTest,
                         ::testing::Values(test::CompositorCase{"weston", 1},
                                           test::CompositorCase{"weston", 2}),
                         [](const auto& p) { return test::CompositorCaseName(p.param); });

} // namespace
} // namespace tq580
