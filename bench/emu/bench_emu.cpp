// Cost of the emulated mouse: a feature report in the device model alone,
// the same report through the socket, and a button press from the control
// connection to the program's blocked read.
#include "platform/emu/emu_bus.h"
#include "platform/emu/emu_socket.h"
#include "tools/emu/emu_device.h"
#include "tools/emu/emu_process.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One server for the whole run, in a temporary folder.
class Server {
  public:
    // Looks for tq580-emu in the folder of the running benchmark executable, found by reading the
    // /proc/self/exe symlink.
    Server() : emu_((fs::read_symlink("/proc/self/exe").parent_path() / "tq580-emu").string()) {}
    const std::string& socket() const { return emu_.socket(); }

  private:
    tq580::emu::EmulatorProcess emu_;
};

Server& TheServer() {
    // A function-local static is built on the first call and shared by both socket benchmarks, so
    // they talk to one emulator for the whole run.
    static Server server;
    return server;
}

// Returns the first collection with usage page `page`, or nullptr when there is none. The pointer
// points into `list`, so `list` must outlive it.
const tq580::HidCollectionInfo* Find(const std::vector<tq580::HidCollectionInfo>& list, std::uint16_t page) {
    for (const auto& c : list)
        if (c.usagePage == page) return &c;
    return nullptr;
}

void BM_ModelFeatureReport(benchmark::State& state) {
    auto device = tq580::emu::FactoryDeviceState();
    // The two reports differ only in their third byte, so alternating them makes each iteration
    // send a different report from the one before it.
    const Bytes down{7, 0x15, 4, 0, 0, 0, 0, 0};
    const Bytes up{7, 0x15, 0, 0, 0, 0, 0, 0};
    bool pressed = false;
    for (auto _ : state) {
        auto result = tq580::emu::HandleFeatureReport(device, pressed ? up : down);
        benchmark::DoNotOptimize(result);
        pressed = !pressed;
    }
}

void BM_SocketFeatureReport(benchmark::State& state) {
    auto bus = tq580::ConnectEmulatorBus(TheServer().socket());
    // When the connection fails, the empty list makes Find return nullptr, so `writer` stays null
    // and the benchmark is skipped before `bus` is ever dereferenced.
    const auto list = bus ? bus->enumerate() : std::vector<tq580::HidCollectionInfo>{};
    const auto* feature = Find(list, 0xFF01);
    auto writer = feature ? bus->open(*feature, tq580::HidAccess::Write) : nullptr;
    if (!writer) {
        state.SkipWithError("no emulator");
        return;
    }
    const Bytes down{7, 0x15, 4, 0, 0, 0, 0, 0};
    const Bytes up{7, 0x15, 0, 0, 0, 0, 0, 0};
    bool pressed = false;
    for (auto _ : state) {
        // A refused report marks the run as failed, but `pressed` is still flipped for this
        // iteration.
        if (!writer->sendFeatureReport(pressed ? up : down)) state.SkipWithError("report refused");
        pressed = !pressed;
    }
}

// Press and release of a host-performed button until both reports are read.
void BM_PressToRead(benchmark::State& state) {
    using namespace tq580::emu;
    auto bus = tq580::ConnectEmulatorBus(TheServer().socket());
    const auto list = bus ? bus->enumerate() : std::vector<tq580::HidCollectionInfo>{};
    const auto* feature = Find(list, 0xFF01);
    const auto* input = Find(list, 0xFF00);
    auto writer = feature ? bus->open(*feature, tq580::HidAccess::Write) : nullptr;
    auto reader = input ? bus->open(*input, tq580::HidAccess::Read) : nullptr;
    // A second, raw connection to the same socket carries the control messages, apart from the HID
    // bus.
    const int control = ConnectUnixSocket(TheServer().socket());
    // This setup report is sent once, before timing starts. On any failure the control socket is
    // closed here, because the normal close at the end is never reached.
    if (!writer || !reader || control < 0 || !writer->sendFeatureReport(Bytes{7, 0x10, 8, 0, 0, 0, 0, 0})) {
        state.SkipWithError("no emulator");
        if (control >= 0) ::close(control);
        return;
    }
    FrameReader replies(control);
    const std::uint8_t button[1] = {3};
    Bytes buffer(8);
    for (auto _ : state) {
        // Transact is told that CtlReply is the reply to expect, and the blocking read that
        // follows returns once the emulator delivers the input report.
        Transact(control, replies, MessageType::CtlPress, button, MessageType::CtlReply);
        reader->readInputReport(buffer);
        Transact(control, replies, MessageType::CtlRelease, button, MessageType::CtlReply);
        reader->readInputReport(buffer);
    }
    ::close(control);
}

// Each benchmark runs five times, and only the aggregates across the repetitions are reported.
BENCHMARK(BM_ModelFeatureReport)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SocketFeatureReport)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_PressToRead)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

// Defines main, which runs every benchmark registered above.
BENCHMARK_MAIN();
