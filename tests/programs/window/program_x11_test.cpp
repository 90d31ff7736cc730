// The real tq580 program in a private Xvfb with trayer as its tray, against
// tq580-emu: its icon docks at start, "Exit Driver" and unplugging the mouse
// end it with status 0, closing the window hides it, and a double click on
// the icon or a second start brings it back in its normal size. Skipped when
// Xvfb, trayer or xdotool is not installed.
#include "app/controller_bus_port.h"
#include "platform/dbus/bus_client.h"
#include "tests/common/emu_process.h"
#include "tests/common/private_bus.h"
#include "tests/common/program_folder_copy.h"
#include "tests/common/temp_folder.h"
#include "tests/common/x_display.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>

namespace tq580 {
namespace {

namespace fs = std::filesystem;
using test::PrivateXDisplay;
using test::XWindow;

const fs::path kProgramDir = TQ580_PROGRAM_DIR;
constexpr const char* kInstance = "tq580";           // WM_CLASS of the program's windows
constexpr const char* kTitle = "TQ580 GAMING MOUSE"; // config.ini of the build says English
constexpr auto kLimit = std::chrono::seconds(20);    // bounds a broken build, not a timing check
constexpr const char* kHostExit = "\"hex\":\"07 20 00 00";

class ProgramX11Test : public ::testing::Test {
  protected:
    void SetUp() override {
        x_ = std::make_unique<PrivateXDisplay>(withTray_);
        if (!x_->ok()) GTEST_SKIP() << x_->skipReason();
        if (PrivateXDisplay::findProgram("xdotool").empty()) GTEST_SKIP() << "xdotool is not installed";
        test::CopyProgramFolder(kProgramDir, folder_.path());
        emu_ = std::make_unique<test::EmulatorProcess>((kProgramDir / "tq580-emu").string());
        ASSERT_NE(emu_->connect(), nullptr);
        // The single-instance lock and socket of a session of its own.
        char runtime[] = "/tmp/tq580-x11-run-XXXXXX";
        ASSERT_NE(::mkdtemp(runtime), nullptr);
        runtime_ = runtime;
        env_ = x_->childEnvironment();
        std::erase_if(env_, [](const std::string& e) { return e.starts_with("XDG_RUNTIME_DIR="); });
        env_.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
    }
    void TearDown() override {
        if (program_ > 0) PrivateXDisplay::stop(program_);
        emu_.reset();
        x_.reset();
        std::error_code ignored;
        if (!runtime_.empty()) fs::remove_all(runtime_, ignored);
    }

    pid_t startProgram(const std::vector<std::string>& moreEnv = {}) {
        auto env = env_;
        env.insert(env.end(), moreEnv.begin(), moreEnv.end());
        return PrivateXDisplay::spawn({(kProgramDir / "tq580").string(), "--dir", folder_.path().string(),
                                       "--emulator", emu_->socket()},
                                      env);
    }

    // Starts the program and waits for its docked icon, then for its window
    // shown. In that order: until the tray takes it, the icon is a top-level
    // window of the program's name too, which would pass for the window.
    void start() {
        program_ = startProgram();
        ASSERT_GT(program_, 0);
        ASSERT_TRUE(PrivateXDisplay::waitUntil([&] { return icon().has_value(); }, kLimit))
            << "no tray icon; the program's windows:\n"
            << x_->describe(kInstance);
        ASSERT_TRUE(PrivateXDisplay::waitUntil([&] { return shown(); }, kLimit))
            << "no window titled " << kTitle << " shown; the program's windows:\n"
            << x_->describe(kInstance);
    }

    // The program's window: its largest top-level window with its title
    // (mapped or not; its menus carry the same name).
    std::optional<XWindow> mainWindow() {
        std::optional<XWindow> found;
        for (const XWindow& w : x_->windowsOf(kInstance))
            if (w.parentIsRoot && w.name == kTitle &&
                (!found || w.width * w.height > found->width * found->height))
                found = w;
        return found;
    }
    bool shown() {
        const auto w = mainWindow();
        return w && w->mapped;
    }
    std::optional<XWindow> icon() {
        const auto icons = x_->dockedIcons(kInstance);
        if (icons.empty()) return std::nullopt;
        return icons[0];
    }
    // Clicks the icon once the server has the pointer over it (docked,
    // mapped and where the tray finally placed it).
    bool clickIcon(int button, int count) {
        return PrivateXDisplay::waitUntil(
                   [&] {
                       const auto i = icon();
                       return i && x_->movePointerOnto(i->id);
                   },
                   kLimit) &&
               x_->click(button, count);
    }

    // Waits for the program to end; its exit status (-1: killed, or still
    // running after the limit).
    int programEnds() {
        const auto status = PrivateXDisplay::waitExit(program_, kLimit);
        if (!status) return -1;
        program_ = -1;
        return *status;
    }

    // The server drops a dead client's windows once it notices the closed
    // connection, a moment after the process ended.
    bool iconGone() {
        return PrivateXDisplay::waitUntil([&] { return !icon().has_value(); }, kLimit);
    }

    std::string emuLog() const { return test::ReadAll(emu_->logFile()); }

    // Clicks the second item of a two-item menu, Exit Driver: the program ends
    // with 0 after sending HostExit.
    void exitDriverFrom(const XWindow& menu) {
        ASSERT_TRUE(PrivateXDisplay::waitUntil(
            [&] {
                return x_->movePointerOnto(menu.id, std::pair{menu.width / 2, menu.height * 3 / 4});
            },
            kLimit));
        ASSERT_TRUE(x_->click(1));
        EXPECT_EQ(programEnds(), 0);
        EXPECT_NE(emuLog().find(kHostExit), std::string::npos);
    }

    bool withTray_ = true;
    std::unique_ptr<PrivateXDisplay> x_;
    test::TempFolder folder_;
    std::unique_ptr<test::EmulatorProcess> emu_;
    fs::path runtime_;
    std::vector<std::string> env_;
    pid_t program_ = -1;
};

TEST_F(ProgramX11Test, ExitDriverFromTheIconsMenuRemovesItAndSendsHostExit) {
    start();
    ASSERT_TRUE(clickIcon(3, 1));
    // The menu: another top-level window of the program, two items high.
    const std::uint32_t window = mainWindow()->id;
    std::optional<XWindow> menu;
    ASSERT_TRUE(PrivateXDisplay::waitUntil(
        [&] {
            for (const XWindow& w : x_->windowsOf(kInstance))
                if (w.parentIsRoot && w.mapped && w.id != window && w.height >= 20 && w.height < 100)
                    menu = w;
            return menu.has_value();
        },
        kLimit));
    exitDriverFrom(*menu);
    EXPECT_TRUE(iconGone());
}

TEST_F(ProgramX11Test, CloseHidesADoubleClickOrASecondStartBringsItBack) {
    start();
    const auto shownAtStart = mainWindow();
    ASSERT_TRUE(shownAtStart.has_value());
    const XWindow before = *shownAtStart;
    for (const bool secondStart : {false, true}) {
        SCOPED_TRACE(secondStart ? "second start" : "double click");
        ASSERT_TRUE(x_->askToClose(before.id));
        ASSERT_TRUE(PrivateXDisplay::waitUntil([&] { return !shown(); }, kLimit))
            << "close did not hide " << before.id << "; the program's windows:\n"
            << x_->describe(kInstance);
        EXPECT_TRUE(icon().has_value());
        EXPECT_FALSE(PrivateXDisplay::waitExit(program_, std::chrono::milliseconds(200)).has_value());
        if (secondStart) {
            pid_t second = startProgram();
            ASSERT_GT(second, 0);
            EXPECT_EQ(PrivateXDisplay::waitExit(second, kLimit), std::optional<int>(0));
        } else {
            ASSERT_TRUE(clickIcon(1, 2));
        }
        ASSERT_TRUE(PrivateXDisplay::waitUntil([&] { return shown(); }, kLimit)) << "not shown again";
        const XWindow after = *mainWindow();
        EXPECT_EQ(after.width, before.width) << x_->describe(kInstance);
        EXPECT_EQ(after.height, before.height);
    }
    EXPECT_EQ(emuLog().find(kHostExit), std::string::npos);
}

// The headless service (started before the desktop was there) holds the
// mouse; opening the window makes it step aside: it lets go of the mouse and
// ends with status 0, and the window applies the settings again and runs.
TEST_F(ProgramX11Test, OpeningTheWindowTakesTheMouseFromTheHeadlessService) {
    pid_t service =
        PrivateXDisplay::spawn({(kProgramDir / "tq580ctl").string(), "--dir", folder_.path().string(),
                                "--emulator", emu_->socket(), "--no-desktop", "run"},
                               env_);
    ASSERT_GT(service, 0);
    // Its push and release step.
    ASSERT_TRUE(PrivateXDisplay::waitUntil([&] { return emu_->featureReports().size() >= 17; }, kLimit))
        << "the service did not apply the settings";
    auto applied = emu_->featureReports();
    applied.resize(15);

    start();
    const auto ended = PrivateXDisplay::waitExit(service, kLimit);
    if (!ended) PrivateXDisplay::stop(service);
    EXPECT_EQ(ended, std::optional<int>(0)) << "the service did not step aside";
    // The service's HostExit, then the window's own fifteen reports and release step.
    ASSERT_TRUE(PrivateXDisplay::waitUntil([&] { return emu_->featureReports().size() >= 35; }, kLimit));
    const auto reports = emu_->featureReports();
    EXPECT_EQ(reports[17].substr(0, 11), "07 20 00 00");
    EXPECT_EQ(std::vector<std::string>(reports.begin() + 18, reports.begin() + 33), applied);
    EXPECT_FALSE(PrivateXDisplay::waitExit(program_, std::chrono::milliseconds(200)).has_value())
        << "the window ended";
}

// The program's name on a private session bus: `tq580ctl run` has it, the
// window that takes the mouse over takes the name too and answers it
// (SelectProfile 2 and Apply send profile 2 as tq580ctl's own apply does),
// and the name leaves with the window.
TEST_F(ProgramX11Test, TheBusNameGoesFromTheServiceToTheWindowWhichAnswersIt) {
    if (!test::PrivateBus::Installed()) GTEST_SKIP() << "dbus-daemon is not installed";
    test::PrivateBus bus(runtime_);
    ASSERT_TRUE(bus.running());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address());
    // Which program owns the name, and its process.
    const auto owner = []() -> std::optional<std::pair<std::string, std::int64_t>> {
        auto client = platform::BusClient::ConnectToRunning(ProgramBusAddress());
        BusProperties p;
        if (!client || client->properties(p)) return std::nullopt;
        return std::pair{p.program, client->ownerPid()};
    };
    const std::vector<std::string> ctl = {(kProgramDir / "tq580ctl").string(),
                                          "--dir",
                                          folder_.path().string(),
                                          "--emulator",
                                          emu_->socket(),
                                          "--no-desktop"};
    auto command = [&ctl](const std::string& word) {
        auto args = ctl;
        args.push_back(word);
        return args;
    };

    pid_t service = PrivateXDisplay::spawn(command("run"), env_);
    ASSERT_GT(service, 0);
    ASSERT_TRUE(PrivateXDisplay::waitUntil(
        [&] {
            return owner() == std::pair{std::string("service"), std::int64_t{service}};
        },
        kLimit))
        << "tq580ctl run is not on the bus";
    start();
    const auto ended = PrivateXDisplay::waitExit(service, kLimit);
    if (!ended) PrivateXDisplay::stop(service);
    EXPECT_EQ(ended, std::optional<int>(0));
    ASSERT_TRUE(PrivateXDisplay::waitUntil(
        [&] {
            return owner() == std::pair{std::string("window"), std::int64_t{program_}};
        },
        kLimit))
        << "the window did not take the name over";

    const auto client = platform::BusClient::ConnectToRunning(ProgramBusAddress());
    ASSERT_NE(client, nullptr);
    // Each start's push and release step, and the service's HostExit.
    ASSERT_TRUE(PrivateXDisplay::waitUntil([&] { return emu_->featureReports().size() >= 35; }, kLimit));
    const std::size_t before = emu_->featureReports().size();
    const auto profileOne = emu_->featureReports();
    ASSERT_FALSE(client->selectProfile(2));
    ASSERT_FALSE(client->apply());
    ASSERT_TRUE(
        PrivateXDisplay::waitUntil([&] { return emu_->featureReports().size() >= before + 15; }, kLimit));
    auto reports = emu_->featureReports();
    const std::vector<std::string> sent(reports.begin() + before, reports.begin() + before + 15);
    EXPECT_NE(sent, std::vector<std::string>(profileOne.end() - 17, profileOne.end() - 2))
        << "profile 1 again";

    ASSERT_EQ(::kill(program_, SIGTERM), 0);
    EXPECT_EQ(programEnds(), 0);
    EXPECT_EQ(owner(), std::nullopt) << "the name outlived the window";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // tq580ctl alone, from the file the window's Apply saved (CurConfig=2).
    const pid_t apply = PrivateXDisplay::spawn(command("apply"), env_);
    ASSERT_EQ(PrivateXDisplay::waitExit(apply, kLimit), std::optional<int>(0));
    reports = emu_->featureReports();
    ASSERT_GE(reports.size(), 15u);
    EXPECT_EQ(std::vector<std::string>(reports.end() - 15, reports.end()), sent);
}

// What logout, `systemctl --user stop`, Ctrl+C and a closed terminal send end
// the program as Exit Driver does: the mouse let go, status 0.
class StopSignalX11Test : public ProgramX11Test, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalX11Test, AStopSignalEndsTheProgramLikeExitDriver) {
    start();
    ASSERT_EQ(emuLog().find(kHostExit), std::string::npos);
    ASSERT_EQ(::kill(program_, GetParam()), 0);
    EXPECT_EQ(programEnds(), 0);
    EXPECT_TRUE(iconGone());
    EXPECT_NE(emuLog().find(kHostExit), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(Signals, StopSignalX11Test, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& p) { return std::string(::sigabbrev_np(p.param)); });

// A display server that dies takes the program with it, but not before it let
// go of the mouse.
TEST_F(ProgramX11Test, ALostDisplayLetsGoOfTheMouseBeforeTheProgramEnds) {
    start();
    x_->killServer();
    EXPECT_NE(programEnds(), -1) << "the program was killed or still runs";
    EXPECT_NE(emuLog().find(kHostExit), std::string::npos);
}

// A desktop without a tray (no trayer here): closing unmaps the window and
// says once how to get it back, a second start maps it again, and the
// window's own menu (right click on a free area) ends the program.
class NoTrayX11Test : public ProgramX11Test {
  protected:
    NoTrayX11Test() { withTray_ = false; }
    // The program's mapped windows other than the main window.
    std::vector<XWindow> otherShown(std::uint32_t window) {
        std::vector<XWindow> found;
        for (const XWindow& w : x_->windowsOf(kInstance))
            if (w.parentIsRoot && w.mapped && w.id != window) found.push_back(w);
        return found;
    }
};

TEST_F(NoTrayX11Test, CloseHidesASecondStartShowsItAndTheWindowsMenuEndsIt) {
    program_ = startProgram();
    ASSERT_GT(program_, 0);
    ASSERT_TRUE(PrivateXDisplay::waitUntil([&] { return shown(); }, kLimit)) << x_->describe(kInstance);
    const XWindow window = *mainWindow();
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first close" : "second close");
        ASSERT_TRUE(x_->askToClose(window.id));
        ASSERT_TRUE(PrivateXDisplay::waitUntil([&] { return !shown(); }, kLimit)) << x_->describe(kInstance);
        // The notice, once: a small window of the program's own.
        const bool notice = PrivateXDisplay::waitUntil([&] { return !otherShown(window.id).empty(); },
                                                       std::chrono::seconds(2));
        EXPECT_EQ(notice, first) << x_->describe(kInstance);
        for (const XWindow& w : otherShown(window.id))
            x_->askToClose(w.id);
        const pid_t second = startProgram({"XDG_ACTIVATION_TOKEN=from-the-launcher"});
        ASSERT_GT(second, 0);
        EXPECT_EQ(PrivateXDisplay::waitExit(second, kLimit), std::optional<int>(0));
        ASSERT_TRUE(PrivateXDisplay::waitUntil([&] { return shown(); }, kLimit)) << x_->describe(kInstance);
    }
    // A free spot at the top of the outline; the menu's second item is Exit Driver.
    ASSERT_TRUE(PrivateXDisplay::waitUntil(
        [&] {
            return x_->movePointerOnto(window.id, std::pair{window.width / 2, 2});
        },
        kLimit));
    ASSERT_TRUE(x_->click(3));
    std::optional<XWindow> menu;
    ASSERT_TRUE(PrivateXDisplay::waitUntil(
        [&] {
            for (const XWindow& w : otherShown(window.id))
                if (w.height >= 20 && w.height < 100) menu = w;
            return menu.has_value();
        },
        kLimit))
        << x_->describe(kInstance);
    exitDriverFrom(*menu);
}

// Outside the outline the window is see-through, not only cut away by its
// shape, which a compositor may ignore (XWayland's does): an alpha channel,
// transparent there, opaque inside.
TEST_F(ProgramX11Test, TheWindowIsTransparentOutsideItsOutline) {
    start();
    const XWindow window = *mainWindow();
    ASSERT_EQ(x_->depth(window.id), std::optional<int>(32));
    const struct {
        int x, y;
        std::uint32_t alpha;
    } points[] = {
        {0, 0, 0},                                   // a rounded corner
        {window.width - 1, window.height - 1, 0},    // the opposite one
        {window.width / 2, window.height / 2, 0xFF}, // the middle of the page
    };
    for (const auto& p : points) {
        const auto argb = x_->pixel(window.id, p.x, p.y);
        ASSERT_TRUE(argb.has_value()) << p.x << "," << p.y;
        EXPECT_EQ(*argb >> 24, p.alpha) << p.x << "," << p.y << " is " << std::hex << *argb;
    }
}

// Unplugging the mouse while the window is shown (false) or hidden (true).
class UnplugX11Test : public ProgramX11Test, public ::testing::WithParamInterface<bool> {};

TEST_P(UnplugX11Test, UnpluggingTheMouseEndsTheProgramLikeExitDriver) {
    start();
    if (GetParam()) {
        ASSERT_TRUE(x_->askToClose(mainWindow()->id));
        ASSERT_TRUE(PrivateXDisplay::waitUntil([&] { return !shown(); }, kLimit));
    }
    ASSERT_EQ(emu_->ctl({"unplug"}), 0);
    EXPECT_EQ(programEnds(), 0);
    EXPECT_TRUE(iconGone());
    EXPECT_NE(emuLog().find("\"event\":\"unplug\""), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(ShownOrHidden, UnplugX11Test, ::testing::Bool());

} // namespace
} // namespace tq580
