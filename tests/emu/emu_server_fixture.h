#pragma once
// A real tq580-emu server in a fresh temporary folder for each test, with the
// helpers the end-to-end tests share.
#include "platform/emu/emu_bus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tq580::emu_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Generous limits that only keep a broken build from hanging the suite.
constexpr auto kPatience = std::chrono::seconds(20);

inline const std::string kEmu = std::string(TQ580_PROGRAM_DIR) + "/tq580-emu";

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs a command line through the shell; returns its exit status and output.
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

inline pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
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

class EmuServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp under /tmp keeps the socket path inside sun_path's 108 bytes.
        char pattern[] = "/tmp/tq580-emu-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        socket_ = (dir_ / "emu.sock").string();
        log_ = dir_ / "events.jsonl";
    }

    void TearDown() override {
        stopServer();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void startServer(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {kEmu, "--socket", socket_, "--log", log_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        server_ = Spawn(args);
        ASSERT_GT(server_, 0);
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (RunShell(ctl("state")).first == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        FAIL() << "tq580-emu did not come up on " << socket_;
    }

    // SIGTERM and wait; returns the exit status.
    int stopServer() {
        if (server_ <= 0) return -1;
        ::kill(server_, SIGTERM);
        int status = 0;
        ::waitpid(server_, &status, 0);
        server_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string ctl(const std::string& command) const {
        return kEmu + " ctl --socket " + socket_ + " " + command;
    }

    void expectCtl(const std::string& command) {
        const auto [status, output] = RunShell(ctl(command));
        EXPECT_EQ(status, 0) << command << ": " << output;
    }

    std::unique_ptr<HidBus> connect() {
        auto bus = ConnectEmulatorBus(socket_);
        EXPECT_NE(bus, nullptr);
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

    fs::path dir_;
    std::string socket_;
    fs::path log_;
    pid_t server_ = -1;
};

} // namespace tq580::emu_test
