// End to end: an apply and a release against the emulated mouse, checked in
// the emulator's own log of what it received.
#include "platform/emu/emu_bus.h"
#include "settings/apply.h"
#include "tests/apply/fakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace tq580 {
namespace {

// Runs tq580-emu on a socket of its own for the life of the object.
class Emulator {
  public:
    Emulator(const std::filesystem::path& socket, const std::filesystem::path& log) {
        std::vector<std::string> args = {std::string(TQ580_PROGRAM_DIR) + "/tq580-emu", "--socket",
                                         socket.string(), "--log", log.string()};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~Emulator() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    bool started() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

// Waits (bounded) until `ready` holds; readiness of another process, not a
// measurement.
template <typename Ready> bool WaitFor(Ready ready) {
    for (int i = 0; i < 1000; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The "hex" of every "feature" line of the emulator's log.
std::vector<std::string> FeatureHex(const std::filesystem::path& log) {
    std::vector<std::string> out;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("\"event\":\"feature\"") == std::string::npos &&
            line.find("\"event\": \"feature\"") == std::string::npos)
            continue;
        std::size_t key = line.find("\"hex\"");
        if (key == std::string::npos) continue;
        std::size_t open = line.find('"', line.find(':', key) + 1);
        std::size_t close = line.find('"', open + 1);
        out.push_back(line.substr(open + 1, close - open - 1));
    }
    return out;
}

// Applies factory settings as profile 1, then releases the mouse, and expects the emulator to have
// logged 16 feature reports in order: 15 from the apply and 1 from the release.
TEST(ApplyEmulatorTest, FactoryApplyThenReleaseReachTheMouseInOrder) {
    test::TempFolder folder;
    const auto socket = folder.path() / "emu.sock";
    const auto log = folder.path() / "emu.log";
    // Declared after `folder`, so it is destroyed first: the emulator process is ended and reaped
    // before the folder goes away.
    Emulator emulator(socket, log);
    ASSERT_TRUE(emulator.started());

    std::unique_ptr<HidBus> bus;
    // The emulator may not be listening yet, so connecting is retried until ConnectEmulatorBus
    // returns a bus. The lambda assigns `bus` as it tries.
    ASSERT_TRUE(WaitFor([&] { return (bus = ConnectEmulatorBus(socket.string())) != nullptr; }));
    DeviceLink link;
    // The test requires exactly 1 from DiscoverMouse before anything is sent.
    ASSERT_EQ(DiscoverMouse(link, *bus, MouseVendorId, MouseProductId), 1);

    MouseSettings settings;
    loadFactoryValues(settings);
    settings.currentProfile = 1;
    FeatureReport report;
    auto calls = std::make_shared<test::CallLog>();
    test::RecordingDesktop desktop(calls, 10, 3);

    ApplyResult result =
        ApplySettings(folder.path() / "config.ini", settings, link, report, desktop, nullptr);
    EXPECT_EQ(result.reportsSent, 15);
    EXPECT_TRUE(ReleaseMouse(link, report, desktop));

    const std::vector<std::string> expected = {
        "07 10 01 01",    "07 10 02 02",    "07 10 03 03",    "07 10 08 0B", "07 10 06 0C",
        "07 10 05 05",    "07 10 04 04",    "07 10 09 09",    "07 11 00 00", "07 09 40 58 0F",
        "07 09 40 79 0F", "07 09 40 BA 0F", "07 09 40 EB 0F", "07 13 7F 10", "07 12 00 06 00 00 00 00",
        "07 20 00 00",
    };
    // The emulator writes its log on its own schedule, so the log is re-read until it has at least
    // the expected count. The exact-size check that follows then catches any extra report.
    ASSERT_TRUE(WaitFor([&] { return FeatureHex(log).size() >= expected.size(); }));
    std::vector<std::string> seen = FeatureHex(log);
    ASSERT_EQ(seen.size(), expected.size());
    // Only the leading part of each logged report is compared, so any longer report still matches.
    // For example, "07 10 01 01 00 00 00 00" matches "07 10 01 01".
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(seen[i].substr(0, expected[i].size()), expected[i]) << "report " << i << ": " << seen[i];
}

} // namespace
} // namespace tq580
