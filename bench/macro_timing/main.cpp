// bench_macro_timing: plays macros through the real tq580-emu (real
// processes, real clock) and measures from the emulator's log how closely
// every report of a play keeps its place on the play's ideal timeline,
// counted from the press the mouse reported (so the press latency counts).
//
// Three players alternate play by play, each once with the reader and player
// threads raised as `tq580ctl run` raises them and once at the priority they
// are started with:
//   program          the program's player (one ideal timeline per play, a
//                    15 ms floor after the end of every send);
//   sleep-after-send each send followed by a sleep of its delay, as the
//                    original program played: every send's cost adds up;
//   ideal sender     a bare loop that sleeps until each report's ideal moment
//                    and sends it: no floor, no player around it, the floor
//                    of what a player on this machine can do.
// Two macros, each played once (no repetition hides drift behind the release
// step): 255 events and 10 events, 15 ms apart.
//
// Usage: bench_macro_timing [--quick] [--rounds N] [--emu-normal] [--emu PATH] [--keep-log FILE]
//   --quick       3 rounds instead of 10
//   --rounds      plays per player, priority and macro (default 10)
//   --emu-normal  the emulated mouse at normal priority (it runs under
//                 SCHED_FIFO where allowed: a mouse never waits for the CPU)
#include "bench/common/percentile.h"
#include "device/clock.h"
#include "device/device_link.h"
#include "device/feature_report.h"
#include "device/input_reader.h"
#include "model/ids.h"
#include "platform/file_io.h"
#include "platform/realtime/linux_scheduling.h"
#include "platform/realtime/thread_priority.h"
#include "player/player.h"
#include "tools/emu/emu_process.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tq580 {
namespace {

using std::chrono::milliseconds;
using Clk = std::chrono::steady_clock;
using bench::Percentile;

class NullLauncher final : public ProgramLauncher {
  public:
    bool launch(DesktopProgram) override { return false; }
};

// ---------------------------------------------------------------------------
// The baselines. Both play a macro as "send, wait its delay" through a clock:
// a plain one for sleep-after-send, one that waits until the next ideal
// moment for the ideal sender.

// Each wait ends at the ideal moment: the previous one plus the wait, from
// where the clock was made, whatever the sends cost.
class TimelineClock final : public Clock {
  public:
    explicit TimelineClock(Clock& clock) : clock_(clock), ideal_(clock.now()) {}
    TimePoint now() override { return ideal_; }
    void sleepUntil(TimePoint deadline) override {
        ideal_ = std::max(ideal_, deadline);
        clock_.sleepUntil(ideal_);
    }

  private:
    Clock& clock_;
    TimePoint ideal_;
};

void PlaySendThenWait(PlayerContext& c, const MacroRecord& record, Clock& clock) {
    const std::size_t eventCount = std::min<std::size_t>(record.eventCount, record.events.size());
    for (std::size_t k = 0; k < eventCount; ++k) {
        const MacroEvent& event = record.events[k];
        SendInputEvent(c.report, c.link, event.code, event.kind);
        clock.sleepFor(std::max<Clock::Duration>(milliseconds(event.delayMs), kMinEventGap));
    }
    ReleaseAllInputs(c.report, c.link, clock);
}

enum class PlayerKind { Program, SleepAfterSend, IdealSender };

// Waits on the hand-over as ButtonActionPlayer does and plays user macros as
// a baseline.
class BaselinePlayer {
  public:
    BaselinePlayer(PlayerContext& context, PlayerKind kind) : c_(context), kind_(kind) {}
    ~BaselinePlayer() { stop(); }
    void start(std::function<void()> threadStarted) {
        thread_ = std::thread([this, started = std::move(threadStarted)] {
            if (started) started();
            run();
        });
    }
    void stop() {
        stopping_ = true;
        std::uint32_t idle = 0;
        const bool woke = c_.handOver.actionPending.compare_exchange_strong(idle, 1);
        c_.handOver.actionPending.notify_all();
        if (thread_.joinable()) thread_.join();
        if (woke) c_.handOver.actionPending.store(0);
    }

  private:
    void run() {
        while (!stopping_) {
            c_.handOver.actionPending.wait(0);
            if (stopping_) break;
            const std::uint8_t pressed = c_.handOver.pressedButtonByte.load();
            for (std::size_t b = 0; b < ButtonCount; ++b) {
                if (pressed != kButtonEventBase + ButtonHardwareId[b]) continue;
                const ButtonFunctionCode code = c_.settings.buttonFunction[b].load();
                if (const std::optional<MacroRecord> record = SnapshotMacroForFunction(c_.macros, code)) {
                    if (kind_ == PlayerKind::IdealSender) {
                        TimelineClock timeline(c_.clock);
                        PlaySendThenWait(c_, *record, timeline);
                    } else {
                        PlaySendThenWait(c_, *record, c_.clock);
                    }
                }
            }
            c_.handOver.stopRequested.store(0);
            c_.handOver.actionPending.store(0);
        }
    }

    PlayerContext& c_;
    PlayerKind kind_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// ---------------------------------------------------------------------------
// Wake-ups: every wait of a player goes through this clock, which counts the
// waits that ended more than LateWakeUp after their deadline.

constexpr auto LateWakeUp = milliseconds(2);

class WakeCountingClock final : public Clock {
  public:
    TimePoint now() override { return Clk::now(); }
    void sleepUntil(TimePoint deadline) override {
        inner_.sleepUntil(deadline);
        ++wakeUps;
        if (Clk::now() - deadline > LateWakeUp) ++late;
    }
    std::atomic<std::uint64_t> wakeUps{0};
    std::atomic<std::uint64_t> late{0};

  private:
    SteadyClock inner_;
};

// The feature collection, timing every send: how long the mouse took to take
// a report (here the emulator's round trip), the part of a send no schedule
// controls.
class TimedHandle final : public HidHandle {
  public:
    explicit TimedHandle(HidHandle& inner) : inner_(inner) {
        durationsMs.reserve(4096);
        begins.reserve(4096);
    }
    bool sendFeatureReport(std::span<const std::uint8_t> report) override {
        const auto begin = Clk::now();
        const bool sent = inner_.sendFeatureReport(report);
        durationsMs.push_back(std::chrono::duration<double, std::milli>(Clk::now() - begin).count());
        begins.push_back(begin);
        return sent;
    }
    int readInputReport(std::span<std::uint8_t> buffer) override { return inner_.readInputReport(buffer); }
    void cancel() override { inner_.cancel(); }
    // Sends happen on one thread at a time (the report's lock).
    std::vector<double> durationsMs;
    std::vector<Clk::time_point> begins;

  private:
    HidHandle& inner_;
};

// ---------------------------------------------------------------------------
// Macros and their ideal timeline

struct MacroShape {
    std::uint16_t delayMs;
    int events; // played once
};

// Key presses and releases in turn over five keys.
MacroRecord ShapeMacro(const MacroShape& shape) {
    MacroRecord record;
    record.name = "bench";
    record.looping = 0;
    record.eventCount = static_cast<std::uint8_t>(shape.events);
    for (int k = 0; k < shape.events; ++k) {
        const auto usage = static_cast<std::uint8_t>(4 + (k / 2) % 5);
        record.events[static_cast<std::size_t>(k)] = {usage, k % 2 == 0 ? kPress : kRelease, shape.delayMs};
    }
    return record;
}

// Every report of the play, in ms after the press: the events at their
// delays (at least 15 ms), then the release step 10 and 20 ms after the last
// delay.
std::vector<double> IdealTimelineMs(const MacroShape& shape) {
    const double gap = std::max(15.0, static_cast<double>(shape.delayMs));
    std::vector<double> ideal;
    double t = 0;
    for (int k = 0; k < shape.events; ++k) {
        ideal.push_back(t);
        t += gap;
    }
    ideal.push_back(t += 10);
    ideal.push_back(t += 10);
    return ideal;
}

// ---------------------------------------------------------------------------
// One play

struct Config {
    PlayerKind player;
    bool raised; // reader and player threads raised as tq580ctl run raises them
    std::string name() const {
        const char* names[] = {"program", "sleep-after-send", "ideal sender"};
        return std::string(names[static_cast<int>(player)]) + (raised ? " raised" : " normal");
    }
};

struct PlayFigures {
    bool complete = false;
    std::string note;
    std::vector<double> errorsMs; // |actual - ideal| of every report
    double pressToFirstMs = NAN;
    double minEventGapMs = NAN; // between the reports of two successive macro events
    double endDriftMs = NAN;    // signed error of the play's last report
    std::uint64_t wakeUps = 0, lateWakeUps = 0;
    std::vector<double> sendMs;
    // |beginning of the send - ideal|, taken in the program: the player's own
    // share of the error, without the emulator's part of the transfer.
    std::vector<double> beginErrorsMs;
    std::string priority;
};

std::uint8_t CommandOf(const std::string& hex) {
    return hex.size() >= 5 ? static_cast<std::uint8_t>(std::stoi(hex.substr(3, 2), nullptr, 16)) : 0;
}

void WaitUntilPlayed(ButtonHandOver& handOver, Clk::duration limit) {
    const auto end = Clk::now() + limit;
    while (handOver.actionPending.load() == 0 && Clk::now() < end)
        std::this_thread::sleep_for(milliseconds(2));
    while (handOver.actionPending.load() != 0 && Clk::now() < end)
        std::this_thread::sleep_for(milliseconds(50));
}

PlayFigures PlayOnce(const emu::EmulatorProcess& emu, HidBus& bus, const Config& config,
                     const MacroShape& shape) {
    PlayFigures f;
    constexpr std::size_t button = 5;
    DeviceLink link;
    if (DiscoverMouse(link, bus, kMouseVendorId, kMouseProductId) != 1) {
        f.note = "the emulated mouse was not found";
        return f;
    }
    MouseSettings settings;
    MacroStore macros;
    FeatureReport report;
    ButtonHandOver handOver;
    SteadyClock readerClock;
    WakeCountingClock playerClock;
    NullLauncher launcher;
    SetButtonFunction(report, link, ButtonHardwareId[button], 0); // reported to the program
    TimedHandle timed(*link.writeHandle.load());
    link.writeHandle.store(&timed);
    settings.buttonFunction[button].store(kFirstUserMacroCode);
    macros.userMacros[0] = ShapeMacro(shape);
    macros.userMacroCount = 1;

    platform::LinuxScheduling scheduling;
    platform::ThreadPriorityLog priorities(scheduling);
    auto hook = [&](const char* thread) -> std::function<void()> {
        if (!config.raised) return {};
        return [&priorities, thread] { priorities.raiseCurrentThread(thread); };
    };
    InputReader reader(
        link, handOver, [] { return 0; }, readerClock);
    reader.start(hook("input reader"));
    PlayerContext context{settings, macros, link, report, handOver, playerClock, launcher, {}, nullptr};
    ButtonActionPlayer program(context);
    BaselinePlayer baseline(context, config.player);
    if (config.player == PlayerKind::Program) {
        program.start(hook("player"));
    } else {
        baseline.start(hook("player"));
    }
    f.priority = config.raised ? priorities.describe(2, std::chrono::seconds(5)) : "as started";
    std::this_thread::sleep_for(milliseconds(100)); // both threads waiting

    const std::size_t from = emu::RawLineCount(emu.logFile());
    emu.ctl({"click", std::to_string(button + 1), "20"}); // the emulator counts buttons 1-8
    const double idealMs = IdealTimelineMs(shape).back();
    WaitUntilPlayed(handOver, std::chrono::seconds(20) + milliseconds(static_cast<int>(2 * idealMs)));
    std::this_thread::sleep_for(milliseconds(50)); // the emulator's last lines
    // Only the one started: stopping the other would wake it on the shared hand-over.
    if (config.player == PlayerKind::Program) {
        program.stop();
    } else {
        baseline.stop();
    }
    reader.stop();
    f.sendMs = timed.durationsMs;
    f.wakeUps = playerClock.wakeUps;
    f.lateWakeUps = playerClock.late;

    std::optional<std::int64_t> press;
    std::vector<std::int64_t> sends;
    for (const emu::LogLine& line : emu::ReadLog(emu.logFile(), from)) {
        if (line.event == "input" && !press) press = line.tUs;
        if (line.event == "feature" && press) {
            const std::uint8_t command = CommandOf(line.hex);
            if (command == 0x15 || command == 0x16) sends.push_back(line.tUs); // KeyState, MouseButtonState
        }
    }
    const std::vector<double> ideal = IdealTimelineMs(shape);
    if (!press || sends.size() != ideal.size()) {
        f.note = "expected " + std::to_string(ideal.size()) + " reports after a press, found " +
                 std::to_string(sends.size());
        return f;
    }
    f.complete = true;
    double minGap = INFINITY;
    std::optional<std::int64_t> lastEvent;
    for (std::size_t i = 0; i < sends.size(); ++i) {
        const double actual = static_cast<double>(sends[i] - *press) / 1e3;
        f.errorsMs.push_back(std::abs(actual - ideal[i]));
        if (i < static_cast<std::size_t>(shape.events)) { // a macro event, not the release step
            if (lastEvent) minGap = std::min(minGap, static_cast<double>(sends[i] - *lastEvent) / 1e3);
            lastEvent = sends[i];
        }
    }
    // The emulator's log and the steady clock both count CLOCK_MONOTONIC.
    if (timed.begins.size() == sends.size()) {
        for (std::size_t i = 0; i < sends.size(); ++i) {
            const double begin = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                         timed.begins[i].time_since_epoch())
                                                         .count() -
                                                     *press) /
                                 1e3;
            f.beginErrorsMs.push_back(std::abs(begin - ideal[i]));
        }
    }
    f.pressToFirstMs = static_cast<double>(sends.front() - *press) / 1e3;
    f.minEventGapMs = minGap;
    f.endDriftMs = static_cast<double>(sends.back() - *press) / 1e3 - ideal.back();
    return f;
}

// ---------------------------------------------------------------------------
// Figures over the rounds

struct Summary {
    std::vector<double> errors, pressToFirst, endDrift, sendMs, beginErrors;
    double minGap = INFINITY;
    std::uint64_t wakeUps = 0, late = 0;
    int plays = 0, incomplete = 0;
    std::string priority;

    void add(const PlayFigures& f) {
        ++plays;
        if (!f.complete) {
            ++incomplete;
            std::fprintf(stderr, "  incomplete play: %s\n", f.note.c_str());
            return;
        }
        errors.insert(errors.end(), f.errorsMs.begin(), f.errorsMs.end());
        sendMs.insert(sendMs.end(), f.sendMs.begin(), f.sendMs.end());
        beginErrors.insert(beginErrors.end(), f.beginErrorsMs.begin(), f.beginErrorsMs.end());
        pressToFirst.push_back(f.pressToFirstMs);
        endDrift.push_back(f.endDriftMs);
        minGap = std::min(minGap, f.minEventGapMs);
        wakeUps += f.wakeUps;
        late += f.lateWakeUps;
        priority = f.priority;
    }
};

// The drift of the play whose drift was largest.
double Worst(const std::vector<double>& values) {
    double worst = NAN;
    for (double v : values) {
        if (std::isnan(worst) || std::abs(v) > std::abs(worst)) worst = v;
    }
    return worst;
}

// A ratio only between two measured numbers.
void Ratio(const char* what, const char* of, double other, double program) {
    if (std::isfinite(other) && std::isfinite(program) && program > 0 && other > 0) {
        std::printf("  %-22s %-28s %7.2f  (%.3f / %.3f ms)\n", what, of, other / program, other, program);
    } else {
        std::printf("  %-22s %-28s   none  (%.3f / %.3f ms)\n", what, of, other, program);
    }
}

double LoadAverage() {
    double load = NAN;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = NAN;
        std::fclose(f);
    }
    return load;
}

int Run(int argc, char** argv) {
    std::string emuPath = std::string(TQ580_PROGRAM_DIR) + "/tq580-emu";
    int rounds = 10;
    bool emuNormal = false;
    std::string keepLog;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--quick") {
            rounds = 3;
        } else if (a == "--emu-normal") {
            emuNormal = true;
        } else if (a == "--rounds" && hasValue) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--emu" && hasValue) {
            emuPath = argv[++i];
        } else if (a == "--keep-log" && hasValue) {
            keepLog = argv[++i];
        } else {
            std::cerr << "usage: bench_macro_timing [--quick] [--rounds N] [--emu-normal] [--emu PATH] "
                         "[--keep-log FILE]\n";
            return 2;
        }
    }
    const std::vector<MacroShape> shapes{{15, 255}, {15, 10}};

    // Above the program's threads: the mouse never waits for the computer's CPU.
    emu::EmulatorProcess emu(emuPath, false);
    emu.start({}, emuNormal ? 0 : platform::kWantedRealTimePriority + 10);
    const std::unique_ptr<HidBus> bus = emu.connect();
    if (!bus) {
        std::cerr << "bench_macro_timing: tq580-emu did not answer\n";
        return 1;
    }

    // Play by play, every configuration in turn, the order rotated every
    // round so that none always follows the same one.
    std::vector<Config> order;
    for (const bool raised : {true, false})
        for (const PlayerKind kind :
             {PlayerKind::Program, PlayerKind::SleepAfterSend, PlayerKind::IdealSender})
            order.push_back({kind, raised});
    const double loadBefore = LoadAverage();
    std::map<std::pair<std::string, int>, Summary> summaries; // (config, events)
    for (int round = 0; round < rounds; ++round) {
        for (const MacroShape& shape : shapes) {
            for (std::size_t i = 0; i < order.size(); ++i) {
                const Config& c = order[(i + static_cast<std::size_t>(round)) % order.size()];
                std::fprintf(stderr, "round %d, %d events of %u ms, %s\n", round + 1, shape.events,
                             shape.delayMs, c.name().c_str());
                summaries[{c.name(), shape.events}].add(PlayOnce(emu, *bus, c, shape));
            }
        }
    }
    const double loadAfter = LoadAverage();
    if (!keepLog.empty()) {
        std::error_code ignored;
        std::filesystem::copy_file(emu.logFile(), keepLog, std::filesystem::copy_options::overwrite_existing,
                                   ignored);
    }

    std::printf("Reports of a play against its ideal timeline, counted from the press the mouse reported\n"
                "(%d plays a row; each macro played once, its events 15 ms apart, then the release step;\n"
                "error = |actual - ideal| over every report; min gap = between two successive macro\n"
                "events; end = signed error of the play's last report, median and worst play;\n"
                "late = waits of the player that ended more than 2 ms after their deadline; send = one\n"
                "report's transfer to the emulator and back; begin = error of the moment the player began\n"
                "the send, its own share). Load average %.1f before, %.1f after, %u CPUs.\n\n",
                rounds, loadBefore, loadAfter, std::thread::hardware_concurrency());
    std::printf("%-24s %6s %8s %8s %8s %8s %8s %8s %9s %9s %13s %8s %9s\n", "player", "events", "press",
                "err med", "err p90", "err p99", "err max", "min gap", "end med", "end worst",
                "late/wake-ups", "send med", "begin med");
    for (const MacroShape& shape : shapes) {
        for (const Config& c : order) {
            const Summary& s = summaries[{c.name(), shape.events}];
            std::printf("%-24s %6d %6.3fms %6.3fms %6.3fms %6.3fms %6.2fms %6.3fms %7.3fms %7.3fms "
                        "%6llu/%-6llu %6.3fms %7.3fms\n",
                        c.name().c_str(), shape.events, Percentile(s.pressToFirst, 0.5),
                        Percentile(s.errors, 0.5), Percentile(s.errors, 0.9), Percentile(s.errors, 0.99),
                        Percentile(s.errors, 1.0), s.minGap, Percentile(s.endDrift, 0.5), Worst(s.endDrift),
                        static_cast<unsigned long long>(s.late), static_cast<unsigned long long>(s.wakeUps),
                        Percentile(s.sendMs, 0.5), Percentile(s.beginErrors, 0.5));
            if (s.incomplete > 0) std::printf("   (%d of %d plays incomplete)\n", s.incomplete, s.plays);
        }
    }
    std::printf("\nThe emulated mouse ran %s.\n", emu.raised() ? "under SCHED_FIFO" : "at normal priority");
    std::printf("Priority obtained when raised: %s\n",
                summaries[{Config{PlayerKind::Program, true}.name(), shapes[0].events}].priority.c_str());
    for (const MacroShape& shape : shapes) {
        for (const bool raised : {true, false}) {
            const Summary& n = summaries[{Config{PlayerKind::Program, raised}.name(), shape.events}];
            const char* threads = raised ? "raised" : "normal";
            std::printf("\n%d events, threads %s (ratio = other / program; above 1 the program is closer):\n",
                        shape.events, threads);
            for (const PlayerKind other : {PlayerKind::SleepAfterSend, PlayerKind::IdealSender}) {
                const Summary& o = summaries[{Config{other, raised}.name(), shape.events}];
                const std::string of = Config{other, raised}.name();
                Ratio("error median", of.c_str(), Percentile(o.errors, 0.5), Percentile(n.errors, 0.5));
                Ratio("error p99", of.c_str(), Percentile(o.errors, 0.99), Percentile(n.errors, 0.99));
                Ratio("|end| median", of.c_str(), std::abs(Percentile(o.endDrift, 0.5)),
                      std::abs(Percentile(n.endDrift, 0.5)));
            }
        }
        const Summary& raised = summaries[{Config{PlayerKind::Program, true}.name(), shape.events}];
        const Summary& normal = summaries[{Config{PlayerKind::Program, false}.name(), shape.events}];
        std::printf("%d events, program, normal against raised (ratio = normal / raised):\n", shape.events);
        Ratio("error median", "", Percentile(normal.errors, 0.5), Percentile(raised.errors, 0.5));
        Ratio("error p99", "", Percentile(normal.errors, 0.99), Percentile(raised.errors, 0.99));
        Ratio("|end| median", "", std::abs(Percentile(normal.endDrift, 0.5)),
              std::abs(Percentile(raised.endDrift, 0.5)));
        std::printf(
            "  late wake-ups normal / raised: %llu / %llu of %llu / %llu\n",
            static_cast<unsigned long long>(normal.late), static_cast<unsigned long long>(raised.late),
            static_cast<unsigned long long>(normal.wakeUps), static_cast<unsigned long long>(raised.wakeUps));
    }
    return 0;
}

} // namespace
} // namespace tq580

int main(int argc, char** argv) {
    tq580::platform::UseSystemFileStore();
    return tq580::Run(argc, argv);
}
