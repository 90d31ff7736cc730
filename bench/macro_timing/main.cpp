// bench_macro_timing: plays macros through the real tq580-emu (real
// processes, real clock) and measures, from the emulator's event log, how
// exactly the host events keep their schedule, how far a long play drifts,
// and how soon a reported press brings the first synthetic report. The
// player of the program (absolute deadlines, woken by the hand-over) runs
// side by side with a player that sleeps relatively after every send and
// polls the hand-over every 2 ms, the way the player used to work.
//
// Usage: bench_macro_timing [--emu PATH] [--repetitions N] [--presses N] [--keep-log FILE]
#include "device/device_link.h"
#include "device/feature_report.h"
#include "device/input_reader.h"
#include "device/mouse_ids.h"
#include "macros/player.h"
#include "tests/player/emu_process.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace tq580 {
namespace {

using std::chrono::milliseconds;
using Clk = std::chrono::steady_clock;

class NullLauncher final : public ProgramLauncher {
  public:
    bool launch(DesktopProgram) override { return false; }
};

// The former way: a thread that polls every 2 ms and sleeps the delay
// after each send, then the release step with two more relative sleeps.
class RelativePlayer {
  public:
    explicit RelativePlayer(PlayerContext& context) : c_(context) {}
    ~RelativePlayer() { stop(); }
    void start() {
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    std::thread::native_handle_type nativeHandle() { return thread_.native_handle(); }

  private:
    void run() {
        while (!stopping_) {
            if (c_.handOver.actionPending.load() != 0) {
                const std::uint8_t pressed = c_.handOver.pressedButtonByte.load();
                for (std::size_t b = 0; b < ButtonCount; ++b) {
                    if (pressed == ButtonEventBase + ButtonHardwareId[b]) play(b);
                }
                c_.handOver.stopRequested.store(0);
                c_.handOver.actionPending.store(0);
            } else {
                c_.handOver.stopRequested.store(0);
            }
            c_.clock.sleepFor(milliseconds(2));
        }
    }
    void play(std::size_t button) {
        const std::optional<MacroRecord> record =
            SnapshotMacroForFunction(c_.macros, c_.settings.buttonFunction[button].load());
        if (!record) return;
        const std::uint32_t n = record->looping == 0 ? 1u : record->loopCount;
        for (std::uint32_t j = 0; j < n && !stopping_; ++j) {
            for (std::size_t k = 0; k < record->eventCount; ++k) {
                const MacroEvent& e = record->events[k];
                SendInputEvent(c_.report, c_.link, e.code, e.kind);
                c_.clock.sleepFor(std::max<Clock::Duration>(milliseconds(e.delayMs), MinEventGap));
            }
            ReleaseAllInputs(c_.report, c_.link, c_.clock);
            if (c_.handOver.stopRequested.load() != 0) break;
        }
    }

    PlayerContext& c_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A player under test, started and stopped by the bench.
struct PlayerUnderTest {
    std::string name;
    std::function<void()> start;
    std::function<void()> stop;
    std::function<std::thread::native_handle_type()> thread;
};

MacroRecord KeysMacro(int keys, std::uint16_t delayMs, std::uint16_t repetitions) {
    MacroRecord record;
    record.name = "bench";
    record.looping = 1;
    record.loopCount = repetitions;
    record.eventCount = static_cast<std::uint8_t>(2 * keys);
    for (int k = 0; k < keys; ++k) {
        const auto usage = static_cast<std::uint8_t>(4 + k);
        record.events[static_cast<std::size_t>(2 * k)] = {usage, kPress, delayMs};
        record.events[static_cast<std::size_t>(2 * k + 1)] = {usage, kRelease, delayMs};
    }
    return record;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

struct ScheduleFigures {
    std::uint16_t delayMs = 0;
    std::size_t events = 0;
    double errorMedianMs = NAN, errorP99Ms = NAN, errorMaxMs = NAN;
    double driftMs = NAN;
    // Gaps between host events more than StallMs longer than planned (the
    // machine stalled), their count and their excess; and the drift that the
    // other gaps add up to, which is the player's own share.
    int stalls = 0;
    double stallExcessMs = 0;
    double ownDriftMs = NAN;
    double minGapMs = NAN;
};

constexpr double StallMs = 5.0;

struct Figures {
    std::vector<ScheduleFigures> schedules;
    double latencyMedianMs = NAN, latencyP99Ms = NAN, latencyMaxMs = NAN;
    double idleCpuMsPerS = NAN;
};

// One macro shape: ten events with the same delay, repeated.
struct MacroShape {
    std::uint16_t delayMs;
    int repetitions;
};

double ThreadCpuMs(std::thread::native_handle_type thread) {
    clockid_t id;
    if (pthread_getcpuclockid(thread, &id) != 0) return NAN;
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

std::vector<test::EmuLogLine> LinesFrom(const test::EmulatorProcess& emu, std::size_t from) {
    std::vector<test::EmuLogLine> log = emu.log();
    if (from >= log.size()) return {};
    return {log.begin() + static_cast<std::ptrdiff_t>(from), log.end()};
}

// Waits until the player has taken up the press and finished it. The log is
// read only afterwards: parsing it while the macro plays would load the
// machine and disturb what is measured.
void WaitUntilPlayed(ButtonHandOver& handOver, Clk::duration limit) {
    const auto end = Clk::now() + limit;
    while (handOver.actionPending.load() == 0 && Clk::now() < end)
        std::this_thread::sleep_for(milliseconds(5));
    while (handOver.actionPending.load() != 0 && Clk::now() < end)
        std::this_thread::sleep_for(milliseconds(50));
    std::this_thread::sleep_for(milliseconds(100)); // the emulator's last log lines
}

// Plays `shape` once from a press and compares every host event with its
// place on the schedule (taking the first host event as the start).
ScheduleFigures MeasureSchedule(const test::EmulatorProcess& emu, MacroStore& macros,
                                ButtonHandOver& handOver, std::size_t button, const MacroShape& shape) {
    constexpr int keys = 5;
    const double gapMs = std::max(15.0, static_cast<double>(shape.delayMs));
    const double repetitionMs = 2 * keys * gapMs + 20.0;
    ScheduleFigures f;
    f.delayMs = shape.delayMs;
    {
        std::lock_guard lock(macros.mutex);
        macros.userMacros[0] = KeysMacro(keys, shape.delayMs, static_cast<std::uint16_t>(shape.repetitions));
    }
    const std::size_t from = emu.log().size();
    emu.ctl({"click", std::to_string(button), "20"});
    WaitUntilPlayed(handOver, std::chrono::seconds(30) +
                                  milliseconds(static_cast<int>(2 * repetitionMs) * shape.repetitions));

    std::vector<test::EmuLogLine> host;
    for (const test::EmuLogLine& l : LinesFrom(emu, from)) {
        if (l.event == "host") host.push_back(l);
    }
    f.events = host.size();
    if (host.empty()) return f;
    std::vector<double> errors;
    double minGap = INFINITY;
    double ownDrift = 0;
    const std::int64_t t0 = host.front().tUs;
    for (std::size_t i = 0; i < host.size(); ++i) {
        const auto r = static_cast<double>(i / (2 * keys));
        const auto k = static_cast<double>(i % (2 * keys));
        const double scheduledMs = r * repetitionMs + k * gapMs;
        const double actualMs = static_cast<double>(host[i].tUs - t0) / 1e3;
        errors.push_back(std::abs(actualMs - scheduledMs));
        if (i > 0) {
            const double gap = static_cast<double>(host[i].tUs - host[i - 1].tUs) / 1e3;
            const double planned = i % (2 * keys) == 0 ? gapMs + 20.0 : gapMs;
            if (i % (2 * keys) != 0) minGap = std::min(minGap, gap);
            if (gap - planned > StallMs) {
                ++f.stalls;
                f.stallExcessMs += gap - planned;
            } else {
                ownDrift += gap - planned;
            }
        }
        if (i + 1 == host.size()) f.driftMs = actualMs - scheduledMs;
    }
    f.ownDriftMs = ownDrift;
    f.errorMedianMs = Percentile(errors, 0.5);
    f.errorP99Ms = Percentile(errors, 0.99);
    f.errorMaxMs = Percentile(errors, 1.0);
    f.minGapMs = minGap;
    return f;
}

Figures Measure(const test::EmulatorProcess& emu, PlayerUnderTest& player, MacroStore& macros,
                ButtonHandOver& handOver, std::size_t button, const std::vector<MacroShape>& shapes,
                int presses) {
    Figures f;
    player.start();

    // Idle: CPU used by the player thread while nothing happens.
    const double cpu0 = ThreadCpuMs(player.thread());
    const auto idle0 = Clk::now();
    std::this_thread::sleep_for(milliseconds(2000));
    f.idleCpuMsPerS =
        (ThreadCpuMs(player.thread()) - cpu0) / std::chrono::duration<double>(Clk::now() - idle0).count();

    // Press to first report: a short macro, many presses.
    {
        std::lock_guard lock(macros.mutex);
        macros.userMacros[0] = KeysMacro(1, 15, 1);
    }
    std::vector<double> latencies;
    for (int i = 0; i < presses; ++i) {
        const std::size_t from = emu.log().size();
        emu.ctl({"click", std::to_string(button), "20"});
        // The short macro may be over before the click command returns.
        std::this_thread::sleep_for(milliseconds(100));
        while (handOver.actionPending.load() != 0)
            std::this_thread::sleep_for(milliseconds(5));
        const auto lines = LinesFrom(emu, from);
        const auto input = std::find_if(lines.begin(), lines.end(),
                                        [](const test::EmuLogLine& l) { return l.event == "input"; });
        const auto report =
            std::find_if(input, lines.end(), [](const test::EmuLogLine& l) { return l.event == "feature"; });
        if (input != lines.end() && report != lines.end()) {
            latencies.push_back(static_cast<double>(report->tUs - input->tUs) / 1e3);
        }
        std::this_thread::sleep_for(milliseconds(30 + 7 * (i % 5))); // presses at no fixed phase
    }
    f.latencyMedianMs = Percentile(latencies, 0.5);
    f.latencyP99Ms = Percentile(latencies, 0.99);
    f.latencyMaxMs = Percentile(latencies, 1.0);

    for (const MacroShape& shape : shapes) {
        f.schedules.push_back(MeasureSchedule(emu, macros, handOver, button, shape));
    }
    player.stop();
    return f;
}

int Run(int argc, char** argv) {
    std::string emuPath = std::string(TQ580_PROGRAM_DIR) + "/tq580-emu";
    int repetitions = 100; // 1000 events of 15 ms, then 500 of 40 ms
    int presses = 100;
    std::string keepLog; // a copy of the emulator's log, for a closer look
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--emu") emuPath = argv[i + 1];
        if (a == "--repetitions") repetitions = std::max(1, std::atoi(argv[i + 1]));
        if (a == "--presses") presses = std::max(1, std::atoi(argv[i + 1]));
        if (a == "--keep-log") keepLog = argv[i + 1];
    }

    test::EmulatorProcess emu(emuPath);
    const std::unique_ptr<HidBus> bus = emu.connect();
    if (!bus) {
        std::cerr << "bench_macro_timing: tq580-emu did not answer\n";
        return 1;
    }
    DeviceLink link;
    if (DiscoverMouse(link, *bus, MouseVendorId, MouseProductId) != 1) {
        std::cerr << "bench_macro_timing: the emulated mouse was not found\n";
        return 1;
    }

    MouseSettings settings;
    MacroStore macros;
    FeatureReport report;
    ButtonHandOver handOver;
    SteadyClock clock;
    NullLauncher launcher;
    constexpr std::size_t button = 5;
    SetButtonFunction(report, link, ButtonHardwareId[button], 0); // reported to the program
    settings.buttonFunction[button].store(FirstUserMacroCode);
    macros.userMacroCount = 1;

    InputReader reader(
        link, handOver, [&] { return settings.macroMode.load(); }, clock);
    reader.start();
    PlayerContext context{settings, macros, link, report, handOver, clock, launcher, {}, {}};

    const std::vector<MacroShape> shapes{{15, repetitions}, {40, std::max(1, repetitions / 2)}};
    std::vector<std::pair<std::string, Figures>> results;
    {
        ButtonActionPlayer player(context);
        PlayerUnderTest p{"absolute deadlines", [&] { player.start(); }, [&] { player.stop(); },
                          [&] { return player.nativeHandle(); }};
        results.emplace_back(p.name, Measure(emu, p, macros, handOver, button, shapes, presses));
    }
    {
        RelativePlayer player(context);
        PlayerUnderTest p{"relative sleeps", [&] { player.start(); }, [&] { player.stop(); },
                          [&] { return player.nativeHandle(); }};
        results.emplace_back(p.name, Measure(emu, p, macros, handOver, button, shapes, presses));
    }
    reader.stop();
    if (!keepLog.empty()) {
        std::error_code ignored;
        std::filesystem::copy_file(emu.logFile(), keepLog, std::filesystem::copy_options::overwrite_existing,
                                   ignored);
    }

    std::printf("Host events against their schedule (macro: 10 events + 20 ms release step per repetition;\n"
                "error = |actual - scheduled|, drift = signed error of the last event; a stall is a gap\n"
                "more than 5 ms longer than planned; own drift = what all other gaps add up to)\n");
    std::printf("%-20s %6s %7s %9s %9s %9s %10s %16s %10s %9s\n", "player", "delay", "events", "err med",
                "err p99", "err max", "drift end", "stalls (excess)", "own drift", "min gap");
    for (const auto& [name, f] : results) {
        for (const ScheduleFigures& s : f.schedules) {
            std::printf("%-20s %4ums %7zu %7.3fms %7.3fms %7.3fms %8.2fms %4d (%8.1fms) %8.2fms %7.3fms\n",
                        name.c_str(), s.delayMs, s.events, s.errorMedianMs, s.errorP99Ms, s.errorMaxMs,
                        s.driftMs, s.stalls, s.stallExcessMs, s.ownDriftMs, s.minGapMs);
        }
    }
    std::printf(
        "\nReported press to first synthetic report (%d presses), and CPU of the idle player thread\n",
        presses);
    std::printf("%-20s %10s %10s %10s %12s\n", "player", "press med", "press p99", "press max", "idle cpu");
    for (const auto& [name, f] : results) {
        std::printf("%-20s %8.3fms %8.3fms %8.3fms %7.3fms/s\n", name.c_str(), f.latencyMedianMs,
                    f.latencyP99Ms, f.latencyMaxMs, f.idleCpuMsPerS);
    }
    const Figures& a = results[0].second;
    const Figures& r = results[1].second;
    std::printf("\nratios relative/absolute:");
    for (std::size_t i = 0; i < a.schedules.size(); ++i) {
        std::printf(" own drift %ums %.1f;", a.schedules[i].delayMs,
                    std::abs(r.schedules[i].ownDriftMs) /
                        std::max(std::abs(a.schedules[i].ownDriftMs), 1e-3));
    }
    std::printf(" press median %.1f\n", r.latencyMedianMs / std::max(a.latencyMedianMs, 1e-3));
    return 0;
}

} // namespace
} // namespace tq580

int main(int argc, char** argv) {
    return tq580::Run(argc, argv);
}
