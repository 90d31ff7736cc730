#pragma once
// The one fixture of every test that runs against the real tq580-emu: a fresh
// folder per test for its socket and its event log, the server started on
// demand, its control command, the log read back, and the HID helpers the
// end-to-end tests share.
#include "device/device_link.h"
#include "model/ids.h"
#include "platform/emu/emu_bus.h"
#include "tests/common/temp_folder.h"
#include "tools/emu/emu_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace tq580::test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using emu::JsonField;
using emu::SpawnProgram;
using emu::WaitForExit;

// Generous limits that only keep a broken build from hanging the suite.
constexpr auto kPatience = std::chrono::seconds(20);

inline const std::string kEmu = std::string(TQ580_PROGRAM_DIR) + "/tq580-emu";

// Runs a command line through the shell; returns its exit status and output
// (stdout and stderr).
inline std::pair<int, std::string> RunShell(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Waits (bounded by kPatience) until `ready` holds: readiness of another
// process or thread, never a measurement.
template <typename Ready> bool WaitUntil(Ready ready) {
    for (const auto giveUp = std::chrono::steady_clock::now() + kPatience;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Events from the bus's thread, waited for by the test.
class EventRecorder {
  public:
    void operator()(const HidDeviceEvent& e) {
        std::lock_guard guard(mutex_);
        events_.push_back(e);
        changed_.notify_all();
    }
    // The first `count` events, once that many have arrived.
    std::vector<HidDeviceEvent> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kPatience, [&] { return events_.size() >= count; });
        return events_;
    }
    void clear() {
        std::lock_guard guard(mutex_);
        events_.clear();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<HidDeviceEvent> events_;
};

class EmulatorTest : public ::testing::Test {
  protected:
    EmulatorTest() : dir_(emu_.folder()), socket_(emu_.socket()), log_(emu_.logFile()) {}

    void startServer(const std::vector<std::string>& extra = {}) {
        ASSERT_TRUE(emu_.start(extra)) << "tq580-emu did not come up on " << socket_;
    }
    // SIGTERM and wait; returns the exit status.
    int stopServer() { return emu_.stop(); }

    // The shell command line of `tq580-emu ctl` with `command`.
    std::string ctl(const std::string& command) const {
        return kEmu + " ctl --socket " + socket_ + " " + command;
    }
    void expectCtl(const std::string& command) {
        const auto [status, output] = RunShell(ctl(command));
        EXPECT_EQ(status, 0) << command << ": " << output;
    }

    // The hex of every feature report the emulator received, in order.
    std::vector<std::string> featureReports() const { return emu_.featureReports(); }
    // The feature reports once there are at least `count` (bounded wait).
    std::vector<std::string> waitForFeatureReports(std::size_t count) const {
        WaitUntil([&] { return featureReports().size() >= count; });
        return featureReports();
    }
    // The keyboard events the mouse sent ("key_down 4"), once there are at
    // least `count` (bounded wait).
    std::vector<std::string> waitForKeyEvents(std::size_t count) const {
        std::vector<std::string> keys;
        WaitUntil([&] {
            keys.clear();
            for (const emu::LogLine& line : emu_.log())
                if (line.what == "key_down" || line.what == "key_up")
                    keys.push_back(line.what + " " + std::to_string(line.value));
            return keys.size() >= count;
        });
        return keys;
    }

    std::unique_ptr<HidBus> connect() {
        auto bus = emu_.connect();
        EXPECT_NE(bus, nullptr);
        return bus;
    }
    // startServer, then a bus on it; nullptr (a failure recorded) when either fails.
    std::unique_ptr<HidBus> serveAndConnect() {
        startServer();
        return HasFatalFailure() ? nullptr : connect();
    }
    // serveAndConnect, then the program's discovery of the mouse into `link`.
    std::unique_ptr<HidBus> serveAndDiscover(DeviceLink& link) {
        auto bus = serveAndConnect();
        if (bus != nullptr) {
            EXPECT_EQ(DiscoverMouse(link, *bus, kMouseVendorId, kMouseProductId), 1);
        }
        return bus;
    }

    static const HidCollectionInfo* find(const std::vector<HidCollectionInfo>& list,
                                         std::uint16_t usagePage) {
        for (const auto& c : list)
            if (c.usagePage == usagePage) return &c;
        return nullptr;
    }

    // Opens the feature collection for writing and binds program button 3 to
    // a host-performed function, so that its presses are reported.
    std::unique_ptr<HidHandle> bindButton3ToHost(HidBus& bus) {
        const auto list = bus.enumerate();
        const auto* feature = find(list, 0xFF01);
        if (feature == nullptr) return nullptr;
        auto writer = bus.open(*feature, HidAccess::Write);
        if (writer == nullptr) return nullptr;
        EXPECT_TRUE(writer->sendFeatureReport(Bytes{7, 0x10, 8, 0, 0, 0, 0, 0}));
        return writer;
    }

    std::unique_ptr<HidHandle> openInput(HidBus& bus) {
        const auto list = bus.enumerate();
        const auto* input = find(list, 0xFF00);
        return input == nullptr ? nullptr : bus.open(*input, HidAccess::Read);
    }

    // Reads one report on another thread, with a cancel as a hang guard.
    static std::pair<int, Bytes> readOne(HidHandle& handle) {
        Bytes buffer(64, 0xEE);
        auto reading = std::async(std::launch::async, [&] { return handle.readInputReport(buffer); });
        if (reading.wait_for(kPatience) != std::future_status::ready) handle.cancel();
        const int n = reading.get();
        buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return {n, buffer};
    }

    emu::EmulatorProcess emu_{kEmu, false};
    const fs::path& dir_;
    const std::string& socket_;
    const fs::path& log_;
};

} // namespace tq580::test
