// bench_macro_timing: plays macros through the real tq580-emu (real
// processes, real clock) and measures from the emulator's log how closely
// every report of a play keeps its place on the play's ideal timeline,
// counted from the press the mouse reported (so the press latency counts).
//
// Two players alternate play by play: the program's player (one ideal
// timeline per play, a 15 ms floor after the end of every send) and, as the
// baseline, the schedule it had before (lateness under 2 ms absorbed, after
// more the schedule re-based for good). Each runs once with the reader and
// player threads raised as `tq580ctl run` raises them, and once at the
// priority they are started with.
//
// Usage: bench_macro_timing [--quick] [--rounds N] [--emu-normal] [--emu PATH] [--keep-log FILE]
//   --quick       a fifth of the events (200 of 15 ms, 100 of 40 ms)
//   --rounds      plays per player, priority and macro (default 1)
//   --emu-normal  the emulated mouse at normal priority (it runs under
//                 SCHED_FIFO where allowed: a mouse never waits for the CPU)
#include "bench/common/percentile.h"
#include "device/clock.h"
#include "device/device_link.h"
#include "device/feature_report.h"
#include "device/input_reader.h"
#include "device/mouse_ids.h"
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
// The baseline: the schedule the player had before. Lateness of a send up to
// 2 ms (checked for the wake-up and for the send separately) was absorbed;
// more re-based the rest of the play on the end of that send.

constexpr milliseconds BaselineSlack{2};

class RebasingSchedule final : public Clock {
  public:
    explicit RebasingSchedule(Clock& clock) : clock_(clock), time_(clock.now()), sendStart_(time_) {}
    TimePoint now() override { return time_; }
    void sleepUntil(TimePoint deadline) override {
        const Duration gap = std::max(deadline - time_, Duration::zero());
        TimePoint target = time_ + gap;
        const TimePoint real = clock_.now();
        if (sendStart_ - time_ > BaselineSlack || real - sendStart_ > BaselineSlack) {
            target = std::max(target, real + std::min<Duration>(gap, kMinEventGap));
        }
        time_ = target;
        clock_.sleepUntil(target);
        sendStart_ = clock_.now();
    }

  private:
    Clock& clock_;
    TimePoint time_;
    TimePoint sendStart_;
};

void PlayOnRebasingSchedule(PlayerContext& c, const MacroRecord& record, std::uint32_t repetitions) {
    RebasingSchedule schedule(c.clock);
    const std::size_t eventCount = std::min<std::size_t>(record.eventCount, record.events.size());
    for (std::uint32_t played = 0; played < repetitions; ++played) {
        schedule.sleepFor(Clock::Duration::zero()); // marks where the first send begins
        for (std::size_t k = 0; k < eventCount; ++k) {
            const MacroEvent& event = record.events[k];
            SendInputEvent(c.report, c.link, event.code, event.kind);
            schedule.sleepFor(std::max<Clock::Duration>(milliseconds(event.delayMs), kMinEventGap));
        }
        ReleaseAllInputs(c.report, c.link, schedule);
        if (c.handOver.stopRequested.load() != 0) break;
    }
}

// Waits on the hand-over as ButtonActionPlayer does and plays user macros on
// the baseline schedule.
class BaselinePlayer {
  public:
    explicit BaselinePlayer(PlayerContext& context) : c_(context) {}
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
                    PlayOnRebasingSchedule(c_, *record, record->looping == 0 ? 1u : record->loopCount);
                }
            }
            c_.handOver.stopRequested.store(0);
            c_.handOver.actionPending.store(0);
        }
    }

    PlayerContext& c_;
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

constexpr int KeysPerRepetition = 5; // ten events: five keys down and up
constexpr int EventsPerRepetition = 2 * KeysPerRepetition;

struct MacroShape {
    std::uint16_t delayMs;
    int events;
    int repetitions() const { return std::max(1, events / EventsPerRepetition); }
};

MacroRecord ShapeMacro(const MacroShape& shape) {
    MacroRecord record;
    record.name = "bench";
    record.looping = 1;
    record.loopCount = static_cast<std::uint16_t>(shape.repetitions());
    record.eventCount = EventsPerRepetition;
    for (int k = 0; k < KeysPerRepetition; ++k) {
        const auto usage = static_cast<std::uint8_t>(4 + k);
        record.events[static_cast<std::size_t>(2 * k)] = {usage, kPress, shape.delayMs};
        record.events[static_cast<std::size_t>(2 * k + 1)] = {usage, kRelease, shape.delayMs};
    }
    return record;
}

// Every report of the play, in ms after the press: the events at their
// delays (at least 15 ms), each repetition's release step 10 and 20 ms after
// the last delay, the next repetition at once after it.
std::vector<double> IdealTimelineMs(const MacroShape& shape) {
    const double gap = std::max(15.0, static_cast<double>(shape.delayMs));
    std::vector<double> ideal;
    double t = 0;
    for (int r = 0; r < shape.repetitions(); ++r) {
        for (int k = 0; k < EventsPerRepetition; ++k) {
            ideal.push_back(t);
            t += gap;
        }
        ideal.push_back(t += 10);
        ideal.push_back(t += 10);
    }
    return ideal;
}

bool IsEvent(std::size_t report) {
    return report % (EventsPerRepetition + 2) < EventsPerRepetition;
}

// ---------------------------------------------------------------------------
// One play

enum class PlayerKind { Program, Baseline };

struct Config {
    PlayerKind player;
    bool raised; // reader and player threads raised as tq580ctl run raises them
    std::string name() const {
        return std::string(player == PlayerKind::Program ? "new" : "old") + (raised ? " raised" : " normal");
    }
};

struct PlayFigures {
    bool complete = false;
    std::string note;
    std::vector<double> errorsMs; // |actual - ideal| of every report
    double pressToFirstMs = NAN;
    double minEventGapMs = NAN; // between the reports of two successive macro events
    double lastEventDriftMs = NAN;
    double endDriftMs = NAN; // the play's last report, after the release step's longer gap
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
    BaselinePlayer baseline(context);
    if (config.player == PlayerKind::Program) {
        program.start(hook("player"));
    } else {
        baseline.start(hook("player"));
    }
    f.priority = config.raised ? priorities.describe(2, std::chrono::seconds(5)) : "as started";
    std::this_thread::sleep_for(milliseconds(100)); // both threads waiting

    const std::size_t from = emu::RawLineCount(emu.logFile());
    emu.ctl({"click", std::to_string(button), "20"});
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
        const double error = actual - ideal[i];
        f.errorsMs.push_back(std::abs(error));
        if (IsEvent(i)) {
            if (lastEvent) minGap = std::min(minGap, static_cast<double>(sends[i] - *lastEvent) / 1e3);
            lastEvent = sends[i];
            f.lastEventDriftMs = error;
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
    std::vector<double> errors, pressToFirst, lastEventDrift, endDrift, sendMs, beginErrors;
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
        lastEventDrift.push_back(f.lastEventDriftMs);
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

void Ratio(const char* what, double baseline, double program) {
    if (std::isfinite(baseline) && std::isfinite(program) && program > 0 && baseline > 0) {
        std::printf("  %-28s old/new %.2f  (%.3f / %.3f)\n", what, baseline / program, baseline, program);
    } else {
        std::printf("  %-28s no ratio (%.3f / %.3f)\n", what, baseline, program);
    }
}

int Run(int argc, char** argv) {
    std::string emuPath = std::string(TQ580_PROGRAM_DIR) + "/tq580-emu";
    int rounds = 1;
    bool quick = false;
    bool emuNormal = false;
    std::string keepLog;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--quick") {
            quick = true;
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
    const int divisor = quick ? 5 : 1;
    const std::vector<MacroShape> shapes{{15, 1000 / divisor}, {40, 500 / divisor}};

    // Above the program's threads: the mouse never waits for the computer's CPU.
    emu::EmulatorProcess emu(emuPath, false);
    emu.start({}, emuNormal ? 0 : platform::kWantedRealTimePriority + 10);
    const std::unique_ptr<HidBus> bus = emu.connect();
    if (!bus) {
        std::cerr << "bench_macro_timing: tq580-emu did not answer\n";
        return 1;
    }

    // Play by play, the two players in turn, the order swapped every round.
    const Config order[] = {{PlayerKind::Program, true},
                            {PlayerKind::Baseline, true},
                            {PlayerKind::Program, false},
                            {PlayerKind::Baseline, false}};
    std::map<std::pair<std::string, int>, Summary> summaries; // (config, delay)
    for (int round = 0; round < rounds; ++round) {
        for (const MacroShape& shape : shapes) {
            for (int i = 0; i < 4; ++i) {
                const Config& c = order[round % 2 == 0 ? i : i ^ 1];
                std::fprintf(stderr, "round %d, %u ms x %d, %s\n", round + 1, shape.delayMs, shape.events,
                             c.name().c_str());
                summaries[{c.name(), shape.delayMs}].add(PlayOnce(emu, *bus, c, shape));
            }
        }
    }
    if (!keepLog.empty()) {
        std::error_code ignored;
        std::filesystem::copy_file(emu.logFile(), keepLog, std::filesystem::copy_options::overwrite_existing,
                                   ignored);
    }

    std::printf("Reports of a play against its ideal timeline, counted from the press the mouse reported\n"
                "(%d round(s); a macro of 10 events repeated, each repetition ending with the 20 ms release\n"
                "step; error = |actual - ideal| over every report; min gap = between two successive macro\n"
                "events; last event / end = signed error of the last event and of the play's last report;\n"
                "late = waits of the player that ended more than 2 ms after their deadline; send = one\n"
                "report's transfer to the emulator and back; begin = error of the moment the program began\n"
                "the send, its own share)\n\n",
                rounds);
    std::printf("%-13s %5s %6s %8s %8s %8s %8s %8s %8s %10s %9s %13s %8s %8s %9s\n", "player", "delay",
                "events", "press", "err med", "err p90", "err p99", "err max", "min gap", "last event", "end",
                "late/wake-ups", "send med", "send p99", "begin med");
    for (const MacroShape& shape : shapes) {
        for (const Config& c : order) {
            const Summary& s = summaries[{c.name(), shape.delayMs}];
            std::printf("%-13s %3ums %6d %6.3fms %6.3fms %6.3fms %6.3fms %6.2fms %6.3fms %8.3fms %7.3fms "
                        "%6llu/%-6llu "
                        "%6.3fms %6.3fms %7.3fms\n",
                        c.name().c_str(), shape.delayMs, shape.events, Percentile(s.pressToFirst, 0.5),
                        Percentile(s.errors, 0.5), Percentile(s.errors, 0.9), Percentile(s.errors, 0.99),
                        Percentile(s.errors, 1.0), s.minGap, Worst(s.lastEventDrift), Worst(s.endDrift),
                        static_cast<unsigned long long>(s.late), static_cast<unsigned long long>(s.wakeUps),
                        Percentile(s.sendMs, 0.5), Percentile(s.sendMs, 0.99),
                        Percentile(s.beginErrors, 0.5));
            if (s.incomplete > 0) std::printf("   (%d of %d plays incomplete)\n", s.incomplete, s.plays);
        }
    }
    std::printf("\nThe emulated mouse ran %s.\n", emu.raised() ? "under SCHED_FIFO" : "at normal priority");
    std::printf("Priority obtained when raised: %s\n",
                summaries[{Config{PlayerKind::Program, true}.name(), shapes[0].delayMs}].priority.c_str());
    for (const MacroShape& shape : shapes) {
        for (const bool raised : {true, false}) {
            const Summary& n = summaries[{Config{PlayerKind::Program, raised}.name(), shape.delayMs}];
            const Summary& o = summaries[{Config{PlayerKind::Baseline, raised}.name(), shape.delayMs}];
            std::printf("\n%u ms macro, threads %s:\n", shape.delayMs, raised ? "raised" : "normal");
            Ratio("error median", Percentile(o.errors, 0.5), Percentile(n.errors, 0.5));
            Ratio("error p99", Percentile(o.errors, 0.99), Percentile(n.errors, 0.99));
            Ratio("|drift at the end|", std::abs(Worst(o.endDrift)), std::abs(Worst(n.endDrift)));
        }
        const Summary& raised = summaries[{Config{PlayerKind::Program, true}.name(), shape.delayMs}];
        const Summary& normal = summaries[{Config{PlayerKind::Program, false}.name(), shape.delayMs}];
        std::printf("%u ms macro, new player, late wake-ups normal / raised: %llu / %llu of %llu / %llu\n",
                    shape.delayMs, static_cast<unsigned long long>(normal.late),
                    static_cast<unsigned long long>(raised.late),
                    static_cast<unsigned long long>(normal.wakeUps),
                    static_cast<unsigned long long>(raised.wakeUps));
    }
    return 0;
}

} // namespace
} // namespace tq580

int main(int argc, char** argv) {
    tq580::platform::UseSystemFileStore();
    return tq580::Run(argc, argv);
}
