// The window's session-bus service on a private dbus-daemon: tq580ctl run as
// a separate process goes through the running window, whose painted state
// and the emulated mouse follow at once; ShowWindow brings a hidden window
// back; the name leaves with the service.
#include "gui/tray_icon.h"
#include "platform/dbus/bus_client.h"
#include "platform/instance_lock.h"
#include "runtime/program_runtime.h"
#include "runtime/qt_loop.h"
#include "settings/settings_file.h"
#include "skin/main_spots.h"
#include "tests/common/private_bus.h"
#include "tests/gui/window_rig.h"

#include <gtest/gtest.h>

#include <QPixmap>

#include <cstdio>
#include <future>
#include <sys/wait.h>

namespace tq580 {
namespace {

using platform::BusClient;
using test::WaitForReports;

const std::string kCtl = std::string(TQ580_PROGRAM_DIR) + "/tq580ctl";

// The exit status and output (stdout and stderr) of a shell command line.
std::pair<int, std::string> RunShell(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// `work` on another thread while this one's event loop answers the bus; a
// bound keeps a broken build from hanging.
template <typename Work> auto WhileServing(Work work) {
    auto done = std::async(std::launch::async, std::move(work));
    for (int i = 0; i < 4000 && done.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++i)
        QTest::qWait(5);
    return done.get();
}

class WindowBusTest : public test::WindowRig {
  protected:
    void SetUp() override {
        if (!test::PrivateBus::Installed()) GTEST_SKIP() << "dbus-daemon is not installed";
        WindowRig::SetUp();
        bus = std::make_unique<test::PrivateBus>(folder.path());
        ASSERT_TRUE(bus->running());
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
        // The program's lock in a session folder of the test's own.
        const auto sessionFolder = folder.path() / "runtime";
        std::filesystem::create_directory(sessionFolder);
        std::filesystem::permissions(sessionFolder, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", sessionFolder.c_str(), 1);
    }
    void TearDown() override {
        runtime.reset();
        window.reset();
        controller.reset();
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        lock.reset();
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    // The window started against the emulator (hidden into a tray of the
    // test's own), then served on the bus.
    void startServed() {
        // Held as the program holds it: tq580ctl talks only to the lock's holder.
        lock = platform::InstanceLock::TryAcquire(platform::InstanceLockFile());
        ASSERT_TRUE(lock);
        makeWindow({}, {});
        tray = std::make_unique<gui::TrayIcon>(QIcon(QPixmap(22, 22)), gui::TrayClicks::DoubleClick);
        window->useTray(*tray);
        window->shell().setTrayAvailable([] { return true; });
        initialiseAndShow();
        RuntimeHooks hooks;
        hooks.say = [this](const std::string& line) { said.push_back(line); };
        runtime = std::make_unique<ProgramRuntime>(loop, *controller, std::move(hooks));
        runtime->add(runtime->busService("window", [this](const std::string& activationToken) {
            tokens.push_back(activationToken);
            window->shell().showMainWindow(QString::fromStdString(activationToken));
        }));
        ASSERT_TRUE(runtime->start());
        ASSERT_TRUE(runtime->onBus()) << (said.empty() ? "" : said.back());
    }

    std::pair<int, std::string> Ctl(const std::string& args) {
        const std::string command = kCtl + " --dir " + folder.path().string() + " --no-desktop " + args;
        return WhileServing([command] { return RunShell(command); });
    }

    bool lit(int step, int column) {
        const HotSpot& cell = main(main_spot::FirstDpiGrid + main_spot::DpiGridColumns * step + column);
        const QRgb pixel = window->grab().toImage().pixel(QPoint(cell.x + 2, cell.y + 2));
        return (pixel & 0xFFFFFF) == DpiStepColor[static_cast<std::size_t>(step)].packed();
    }

    std::unique_ptr<test::PrivateBus> bus;
    std::unique_ptr<gui::TrayIcon> tray;
    QtLoop loop;
    std::vector<std::string> said;
    std::vector<std::string> tokens; // what reached the window's ShowWindow
    std::unique_ptr<ProgramRuntime> runtime;
    std::optional<platform::InstanceLock> lock;
};

TEST_F(WindowBusTest, CtlSetApplyChangesTheRunningWindow) {
    startServed();
    const std::int32_t profile = controller->currentProfile();
    ASSERT_LT(controller->settings().dpiSet[0], 11) << "the shipped profile's first step is below the top";
    ASSERT_FALSE(lit(0, 11));

    auto [status, out] = Ctl("set --apply DPI_SET0=11 FIRE_TIME=120");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(controller->settings().dpiSet[0], 11);
    EXPECT_EQ(controller->settings().fireTime, 120);
    EXPECT_TRUE(lit(0, 11)) << "the window painted the new bar";
    EXPECT_EQ(WaitForReports(emu, 32).size(), 32u) << "the window's Apply sent the fifteen reports";
    MouseSettings saved;
    LoadSettings(folder.path() / "config.ini", saved, profile, false, 1);
    EXPECT_EQ(saved.fireTime, 120);

    // A refusal leaves the window as it was.
    auto [refused, says] = Ctl("set FIRE_TIME=400");
    EXPECT_EQ(refused, 2) << says;
    EXPECT_EQ(controller->settings().fireTime, 120);

    auto [showStatus, shown] = Ctl("--json status");
    ASSERT_EQ(showStatus, 0) << shown;
    EXPECT_NE(shown.find("\"program\":\"window\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"pid\":" + std::to_string(::getpid())), std::string::npos) << shown;
}

TEST_F(WindowBusTest, ShowWindowBringsTheHiddenWindowBackAndTheNameLeavesWithTheService) {
    startServed();
    // A launcher's xdg-activation token reaches the window as given; one that
    // cannot be a token (it goes into the environment) is refused unshown.
    const struct {
        std::string token;
        bool shows;
    } calls[] = {
        {"", true}, // plain ShowWindow
        {"b5e4c3a2-9f1d_TIME1234", true},
        {std::string(512, 'x'), true},
        {"two words", false},
        {"line\nbreak", false},
        {std::string(513, 'x'), false},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.token.substr(0, 40));
        window->shell().hideToTray();
        ASSERT_FALSE(window->isVisible());
        tokens.clear();
        const BusError shown = WhileServing([&call] {
            auto client = BusClient::ConnectToRunning(ProgramBusAddress());
            if (!client) return BusError{"none", "the window is not on the bus"};
            return client->showWindow(call.token);
        });
        EXPECT_EQ(window->isVisible(), call.shows);
        if (call.shows) {
            EXPECT_FALSE(shown) << shown.message;
            EXPECT_EQ(tokens, std::vector<std::string>{call.token});
        } else {
            EXPECT_EQ(shown.name, bus_errors::InvalidValue) << shown.message;
            EXPECT_TRUE(tokens.empty());
        }
    }

    runtime->leaveBus();
    EXPECT_EQ(BusClient::ConnectToRunning(ProgramBusAddress()), nullptr) << "the name outlived the service";
}

} // namespace
} // namespace tq580
