// bench_macro_timing: plays macros through the real tq580-emu (real
// processes, real clock) and measures from the emulator's log how closely
// every report of a play keeps its place on the play's ideal timeline,
// counted from the press the mouse reported (so the press latency counts).
//
// Two players alternate play by play:
//   program  the program's input reader and player (the reader answers the
//            press with the first report, the player goes on from it on one
//            ideal timeline with a 15 ms floor after the end of every send);
//   bare     one bare thread that blocks on the mouse's input collection,
//            sends the first report the moment the press is read (a bare
//            reactor) and then each report at max(its ideal moment, end of
//            the previous send + 15 ms), sleeping until an absolute deadline:
//            the same rule, nothing around it.
// Macros of 255 events, 15 ms and 40 ms apart, each played once; under four
// conditions: the machine as it is or with a CPU hog on every core, the
// threads raised as the program raises them or with every raise refused (an
// ordinary user without rtkit: only the timer slack is tightened).
//
// Usage: bench_macro_timing [--quick] [--rounds N] [--spin US] [--emu-normal] [--emu PATH]
//                           [--delay MS] [--condition NAME] [--dump]
//   --quick       2 rounds instead of 4
//   --rounds      plays per player, condition and macro (default 4)
//   --spin        the program clock's spin before each deadline (default the
//                 program's own)
//   --emu-normal  the emulated mouse at normal priority (it runs under
//                 SCHED_FIFO where allowed: a mouse never waits for the CPU)
//   --delay 15|40, --condition "idle, raised": one macro, one condition
//   --dump        each report's signed error and the sender's own share
//   --presses N   presses of a one-event macro timed per condition (30)
#include "bench/common/machine_load.h"
#include "bench/common/percentile.h"
#include "device/clock.h"
#include "device/device_link.h"
#include "device/feature_report.h"
#include "device/input_reader.h"
#include "model/ids.h"
#include "platform/file_io.h"
#include "platform/realtime/linux_scheduling.h"
#include "platform/realtime/precise_clock.h"
#include "platform/realtime/thread_priority.h"
#include "player/player.h"
#include "tools/emu/emu_process.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tq580 {
namespace {

using std::chrono::milliseconds;
using Clk = std::chrono::steady_clock;
using bench::LoadAverage;
using bench::Percentile;
using bench::StolenTime;

class NullLauncher final : public ProgramLauncher {
  public:
    bool launch(DesktopProgram) override { return false; }
};

double Ms(Clk::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Every wait goes through this clock, which notes how late each wake-up was.
class NotingClock final : public Clock {
  public:
    explicit NotingClock(std::chrono::microseconds spin) : inner_(spin) { lateMs.reserve(4096); }
    TimePoint now() override { return inner_.now(); }
    void sleepUntil(TimePoint deadline) override {
        inner_.sleepUntil(deadline);
        const auto late = Clk::now() - deadline;
        if (deadline > lastNoted_) lateMs.push_back(Ms(late));
        lastNoted_ = deadline;
    }
    std::vector<double> lateMs; // one thread waits on it at a time

  private:
    platform::PreciseClock inner_;
    TimePoint lastNoted_{};
};

// The feature collection, noting when each send began and how long the
// emulator took to take it (the part of a send no schedule controls).
class TimedHandle final : public HidHandle {
  public:
    explicit TimedHandle(HidHandle& inner) : inner_(inner) {
        durationsMs.reserve(4096);
        begins.reserve(4096);
    }
    bool sendFeatureReport(std::span<const std::uint8_t> report) override {
        const auto begin = Clk::now();
        const bool sent = inner_.sendFeatureReport(report);
        durationsMs.push_back(Ms(Clk::now() - begin));
        begins.push_back(begin);
        return sent;
    }
    int readInputReport(std::span<std::uint8_t> buffer) override { return inner_.readInputReport(buffer); }
    void cancel() override { inner_.cancel(); }
    std::vector<double> durationsMs;
    std::vector<Clk::time_point> begins;

  private:
    HidHandle& inner_;
};

// ---------------------------------------------------------------------------
// The bare thread: reads the press itself and plays the macro by the same
// rule, through a clock whose now() is the ideal time.

class RuleClock final : public Clock {
  public:
    RuleClock(Clock& real, TimePoint start) : real_(real), ideal_(start) {}
    TimePoint now() override { return ideal_; }
    // A send precedes every wait: the floor counts from its end (now).
    void sleepUntil(TimePoint deadline) override {
        const Duration gap = std::max(deadline - ideal_, Duration::zero()) + carried_;
        ideal_ = std::max(ideal_, deadline);
        carried_ = Duration::zero();
        real_.sleepUntil(std::max(ideal_, real_.now() + std::min<Duration>(gap, kMinEventGap)));
    }
    // A gap no send follows: the next wait covers both.
    void carry(Duration gap) {
        ideal_ += gap;
        carried_ += gap;
    }

  private:
    Clock& real_;
    TimePoint ideal_;
    Duration carried_{};
};

class BarePlayer {
  public:
    BarePlayer(DeviceLink& link, FeatureReport& report, const MacroRecord& record, Clock& clock)
        : link_(link), report_(report), record_(record), clock_(clock) {}
    ~BarePlayer() { stop(); }
    void start(std::function<void()> threadStarted) {
        thread_ = std::thread([this, started = std::move(threadStarted)] {
            if (started) started();
            run();
        });
    }
    void stop() {
        stopping_ = true;
        if (HidHandle* h = link_.readHandle.load()) h->cancel();
        if (thread_.joinable()) thread_.join();
    }
    std::atomic<bool> done{false};

  private:
    void run() {
        std::array<std::uint8_t, kReportBufferSize> buffer{};
        HidHandle* handle = link_.readHandle.load();
        const std::size_t length = std::min<std::size_t>(link_.inputReportLength.load(), buffer.size());
        while (!stopping_) {
            const int read = handle->readInputReport(std::span(buffer.data(), length));
            if (read <= 0) return;
            const Clock::TimePoint pressed = clock_.now();
            if (read < 3 || buffer[0] != kInputReportId || buffer[2] == kButtonReleaseByte ||
                buffer[1] <= kButtonEventBase)
                continue;
            RuleClock rule(clock_, pressed);
            const std::size_t count = record_.eventCount;
            for (std::size_t k = 0; k < count; ++k) {
                const MacroEvent& event = record_.events[k];
                SendInputEvent(report_, link_, event.code, event.kind);
                const auto gap = std::max<Clock::Duration>(milliseconds(event.delayMs), kMinEventGap);
                if (k + 1 < count) {
                    rule.sleepFor(gap);
                } else {
                    rule.carry(gap);
                }
            }
            ReleaseAllInputs(report_, link_, rule);
            done = true;
        }
    }

    DeviceLink& link_;
    FeatureReport& report_;
    const MacroRecord& record_;
    Clock& clock_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// ---------------------------------------------------------------------------
// Conditions

// An ordinary user without rtkit or an rtprio/nice limit: every raise is
// refused; the timer slack is the program's to tighten.
class RefusingScheduling final : public platform::SchedulingSystem {
  public:
    void tightenTimerSlack() override { real_.tightenTimerSlack(); }
    bool setRealTime(int) override { return false; }
    int realTimePriorityLimit() override { return 0; }
    std::optional<int> rtkitRealTime(int) override { return std::nullopt; }
    bool setNice(int) override { return false; }
    std::optional<int> rtkitNice(int) override { return std::nullopt; }

  private:
    platform::LinuxScheduling real_;
};

// One CPU-bound process per core, at normal priority, while it lives.
class CpuHogs {
  public:
    explicit CpuHogs(unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                volatile std::uint64_t spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0) pids_.push_back(pid);
        }
        std::this_thread::sleep_for(milliseconds(200)); // settled on the run queues
    }
    ~CpuHogs() {
        for (const pid_t pid : pids_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

  private:
    std::vector<pid_t> pids_;
};

enum class PlayerKind { Program, Bare };

struct Condition {
    bool hog;
    bool raised;
    std::string name() const {
        return std::string(hog ? "hog" : "idle") + (raised ? ", raised" : ", refused");
    }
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

struct PlayFigures {
    bool complete = false;
    std::string note;
    std::vector<double> errorsMs; // |actual - ideal| of every report
    std::vector<double> signedErrorsMs;
    double pressToFirstMs = NAN;
    double minEventGapMs = NAN; // between the reports of two successive macro events
    double endLateMs = NAN;     // signed error of the play's last report
    std::vector<double> wakeLateMs, sendMs;
    // Moment the send began - ideal, taken in the program: the player's own
    // share of the error, without the emulator's part of the transfer.
    std::vector<double> beginLateMs;
    std::string priority;
};

std::uint8_t CommandOf(const std::string& hex) {
    return hex.size() >= 5 ? static_cast<std::uint8_t>(std::stoi(hex.substr(3, 2), nullptr, 16)) : 0;
}

PlayFigures PlayOnce(const emu::EmulatorProcess& emu, HidBus& bus, PlayerKind kind,
                     const Condition& condition, const MacroShape& shape, std::chrono::microseconds spin) {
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
    NotingClock readerClock(spin);
    NotingClock playerClock(spin);
    NullLauncher launcher;
    SetButtonFunction(report, link, ButtonHardwareId[button], 0); // reported to the program
    TimedHandle timed(*link.writeHandle.load());
    link.writeHandle.store(&timed);
    settings.buttonFunction[button].store(kFirstUserMacroCode);
    macros.userMacros[0] = ShapeMacro(shape);
    macros.userMacroCount = 1;

    platform::LinuxScheduling linux;
    RefusingScheduling refusing;
    platform::ThreadPriorityLog priorities(condition.raised ? static_cast<platform::SchedulingSystem&>(linux)
                                                            : refusing);
    auto hook = [&](const char* thread) -> std::function<void()> {
        return [&priorities, thread] { priorities.raiseCurrentThread(thread); };
    };
    InputReader reader(
        link, handOver, [] { return 0; }, readerClock);
    PlayerContext context{settings, macros, link, report, handOver, playerClock, launcher, {}, nullptr};
    ButtonActionPlayer program(context);
    BarePlayer bare(link, report, macros.userMacros[0], playerClock);
    if (kind == PlayerKind::Program) {
        reader.answerWith(&program.readerAnswer());
        reader.start(hook("input reader"));
        program.start(hook("player"));
        f.priority = priorities.describe(2, std::chrono::seconds(5));
    } else {
        bare.start(hook("bare"));
        f.priority = priorities.describe(1, std::chrono::seconds(5));
    }
    std::this_thread::sleep_for(milliseconds(100)); // waiting for the press

    const std::size_t from = emu::RawLineCount(emu.logFile());
    emu.ctl({"click", std::to_string(button + 1), "20"}); // the emulator counts buttons 1-8
    const double idealMs = IdealTimelineMs(shape).back();
    const auto giveUp = Clk::now() + std::chrono::seconds(20) + milliseconds(static_cast<int>(2 * idealMs));
    const auto finished = [&] {
        return kind == PlayerKind::Program ? handOver.actionPending.load() == 0 && timed.begins.size() > 2
                                           : bare.done.load();
    };
    std::this_thread::sleep_for(milliseconds(static_cast<int>(idealMs)));
    while (!finished() && Clk::now() < giveUp)
        std::this_thread::sleep_for(milliseconds(20));
    std::this_thread::sleep_for(milliseconds(50)); // the emulator's last lines
    if (kind == PlayerKind::Program) {
        program.stop();
        reader.stop();
    } else {
        bare.stop();
    }
    f.sendMs = timed.durationsMs;
    f.wakeLateMs = playerClock.lateMs;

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
    for (std::size_t i = 0; i < sends.size(); ++i) {
        const double actual = static_cast<double>(sends[i] - *press) / 1e3;
        f.errorsMs.push_back(std::abs(actual - ideal[i]));
        f.signedErrorsMs.push_back(actual - ideal[i]);
        if (i > 0 && i < static_cast<std::size_t>(shape.events))
            minGap = std::min(minGap, static_cast<double>(sends[i] - sends[i - 1]) / 1e3);
    }
    // The emulator's log and the steady clock both count CLOCK_MONOTONIC.
    const std::size_t skip = timed.begins.size() - std::min(timed.begins.size(), sends.size());
    for (std::size_t i = 0; i + skip < timed.begins.size() && i < sends.size(); ++i) {
        const double begin = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                                                     timed.begins[i + skip].time_since_epoch())
                                                     .count() -
                                                 *press) /
                             1e3;
        f.beginLateMs.push_back(begin - ideal[i]);
    }
    f.pressToFirstMs = static_cast<double>(sends.front() - *press) / 1e3;
    f.minEventGapMs = minGap;
    f.endLateMs = static_cast<double>(sends.back() - *press) / 1e3 - ideal.back();
    return f;
}

// ---------------------------------------------------------------------------
// Figures over the rounds

struct Summary {
    std::vector<double> errors, pressToFirst, endLate, wakeLate, sendMs, beginLate;
    double minGap = INFINITY;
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
        wakeLate.insert(wakeLate.end(), f.wakeLateMs.begin(), f.wakeLateMs.end());
        sendMs.insert(sendMs.end(), f.sendMs.begin(), f.sendMs.end());
        beginLate.insert(beginLate.end(), f.beginLateMs.begin(), f.beginLateMs.end());
        pressToFirst.push_back(f.pressToFirstMs);
        endLate.push_back(f.endLateMs);
        minGap = std::min(minGap, f.minEventGapMs);
        priority = f.priority;
    }
};

// Report by report, to see where in a play its lateness lies.
void Dump(const PlayFigures& f) {
    std::fprintf(stderr, "  report  signed error  begin - ideal (ms)\n");
    for (std::size_t i = 0; i < f.signedErrorsMs.size(); ++i) {
        std::fprintf(stderr, "  %6zu  %12.3f  %13.3f\n", i, f.signedErrorsMs[i],
                     i < f.beginLateMs.size() ? f.beginLateMs[i] : NAN);
    }
}

// A ratio only between two measured numbers.
void Ratio(const char* what, double program, double bare) {
    if (std::isfinite(program) && std::isfinite(bare) && bare > 0) {
        std::printf("    %-22s %7.2f  (%.3f / %.3f ms)\n", what, program / bare, program, bare);
    } else {
        std::printf("    %-22s    none  (%.3f / %.3f ms)\n", what, program, bare);
    }
}

int Run(int argc, char** argv) {
    std::string emuPath = std::string(TQ580_PROGRAM_DIR) + "/tq580-emu";
    int rounds = 4;
    bool emuNormal = false;
    std::chrono::microseconds spin = platform::kDefaultSpin;
    int onlyDelay = 0;         // 0: both macros
    std::string onlyCondition; // empty: every condition
    bool dump = false;
    int presses = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--quick") {
            rounds = 2;
        } else if (a == "--emu-normal") {
            emuNormal = true;
        } else if (a == "--rounds" && hasValue) {
            rounds = std::max(0, std::atoi(argv[++i]));
        } else if (a == "--presses" && hasValue) {
            presses = std::max(0, std::atoi(argv[++i]));
        } else if (a == "--spin" && hasValue) {
            spin = std::chrono::microseconds(std::max(0, std::atoi(argv[++i])));
        } else if (a == "--emu" && hasValue) {
            emuPath = argv[++i];
        } else if (a == "--delay" && hasValue) {
            onlyDelay = std::atoi(argv[++i]);
        } else if (a == "--condition" && hasValue) {
            onlyCondition = argv[++i];
        } else if (a == "--dump") {
            dump = true;
        } else {
            std::cerr
                << "usage: bench_macro_timing [--quick] [--rounds N] [--spin US] [--emu-normal] "
                   "[--emu PATH] [--delay 15|40] [--condition \"idle, raised\"] [--dump] [--presses N]\n";
            return 2;
        }
    }
    std::vector<MacroShape> shapes{{15, 255}, {40, 255}};
    std::vector<Condition> conditions{{false, true}, {false, false}, {true, true}, {true, false}};
    std::erase_if(shapes, [&](const MacroShape& s) { return onlyDelay != 0 && s.delayMs != onlyDelay; });
    std::erase_if(conditions,
                  [&](const Condition& c) { return !onlyCondition.empty() && c.name() != onlyCondition; });
    if (shapes.empty() || conditions.empty()) {
        std::cerr << "bench_macro_timing: no macro or condition matches (conditions are \"idle, raised\", "
                     "\"idle, refused\", \"hog, raised\", \"hog, refused\")\n";
        return 2;
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());

    // Above the program's threads: the mouse never waits for the computer's CPU.
    emu::EmulatorProcess emu(emuPath, false);
    emu.start({}, emuNormal ? 0 : platform::kWantedRealTimePriority + 10);
    const std::unique_ptr<HidBus> bus = emu.connect();
    if (!bus) {
        std::cerr << "bench_macro_timing: tq580-emu did not answer\n";
        return 1;
    }

    // Per round and macro every condition, the hogs running through both
    // players' plays of it; the players' order alternates every round.
    const double loadBefore = LoadAverage();
    const StolenTime stolen;
    std::map<std::tuple<int, std::string, PlayerKind>, Summary> summaries; // (delay, condition, player)
    for (int round = 0; round < rounds; ++round) {
        for (const MacroShape& shape : shapes) {
            for (std::size_t c = 0; c < conditions.size(); ++c) {
                const Condition& condition =
                    conditions[(c + static_cast<std::size_t>(round)) % conditions.size()];
                std::optional<CpuHogs> hogs;
                if (condition.hog) hogs.emplace(cores);
                for (int p = 0; p < 2; ++p) {
                    const PlayerKind kind = (p + round) % 2 == 0 ? PlayerKind::Program : PlayerKind::Bare;
                    std::fprintf(stderr, "round %d, %u ms, %s, %s\n", round + 1, shape.delayMs,
                                 condition.name().c_str(), kind == PlayerKind::Program ? "program" : "bare");
                    PlayFigures figures = PlayOnce(emu, *bus, kind, condition, shape, spin);
                    if (dump) Dump(figures);
                    summaries[{shape.delayMs, condition.name(), kind}].add(figures);
                }
            }
        }
    }
    // A play has one press: its first report is timed again over many
    // presses of a one-event macro, alternated the same way.
    std::map<std::pair<std::string, PlayerKind>, std::vector<double>> pressesMs;
    std::map<std::string, std::string> priorities; // the program's, by condition
    for (const auto& [key, summary] : summaries)
        if (std::get<2>(key) == PlayerKind::Program) priorities[std::get<1>(key)] = summary.priority;
    for (const Condition& condition : conditions) {
        std::optional<CpuHogs> hogs;
        if (condition.hog && presses > 0) hogs.emplace(cores);
        for (int press = 0; press < presses; ++press) {
            for (int p = 0; p < 2; ++p) {
                const PlayerKind kind = (p + press) % 2 == 0 ? PlayerKind::Program : PlayerKind::Bare;
                const PlayFigures figures = PlayOnce(emu, *bus, kind, condition, {40, 1}, spin);
                if (figures.complete) pressesMs[{condition.name(), kind}].push_back(figures.pressToFirstMs);
                if (kind == PlayerKind::Program) priorities[condition.name()] = figures.priority;
            }
        }
        if (presses > 0) std::fprintf(stderr, "%d presses, %s\n", presses, condition.name().c_str());
    }
    const double loadAfter = LoadAverage();
    const double stolenPercent = stolen.stolenPercent();
    if (rounds == 0) shapes.clear(); // presses only

    std::printf("Reports of a play against its ideal timeline, counted from the press the mouse reported\n"
                "(%d plays a row; macros of 255 events played once, then the release step; error =\n"
                "|actual - ideal| over every report; end = signed error of the last report, median and\n"
                "worst play; press = press to first report, median and p90; wake = lateness of the\n"
                "player's wake-ups, p90; begin = the moment the player began a send - ideal, p90 (its\n"
                "own share); send = one report's transfer to the emulator and back, p90). Spin %lld us.\n"
                "Load average %.1f before, %.1f after, %u CPUs, %.1f %% of the CPU time stolen by the host;\n"
                "hog = one CPU-bound process per CPU.\n\n",
                rounds, static_cast<long long>(spin.count()), loadBefore, loadAfter, cores, stolenPercent);
    std::printf("%-5s %-15s %-8s %7s %7s %7s %7s %7s %8s %8s %7s %7s %7s %7s\n", "delay", "condition",
                "player", "press", "press90", "err med", "err p90", "err p99", "end med", "end max",
                "min gap", "wake90", "begin90", "send90");
    for (const MacroShape& shape : shapes) {
        for (const Condition& condition : conditions) {
            for (const PlayerKind kind : {PlayerKind::Program, PlayerKind::Bare}) {
                const Summary& s = summaries[{shape.delayMs, condition.name(), kind}];
                std::printf(
                    "%3ums  %-15s %-8s %7.3f %7.3f %7.3f %7.3f %7.3f %8.3f %8.3f %7.3f %7.3f %7.3f %7.3f\n",
                    shape.delayMs, condition.name().c_str(), kind == PlayerKind::Program ? "program" : "bare",
                    Percentile(s.pressToFirst, 0.5), Percentile(s.pressToFirst, 0.9),
                    Percentile(s.errors, 0.5), Percentile(s.errors, 0.9), Percentile(s.errors, 0.99),
                    Percentile(s.endLate, 0.5), Percentile(s.endLate, 1.0), s.minGap,
                    Percentile(s.wakeLate, 0.9), Percentile(s.beginLate, 0.9), Percentile(s.sendMs, 0.9));
                if (s.incomplete > 0) std::printf("   (%d of %d plays incomplete)\n", s.incomplete, s.plays);
            }
        }
    }
    if (presses > 0) {
        std::printf(
            "\nPress to first report over %d presses of a one-event macro a row, median / p90 (ms):\n",
            presses);
        for (const Condition& condition : conditions) {
            const std::vector<double>& n = pressesMs[{condition.name(), PlayerKind::Program}];
            const std::vector<double>& b = pressesMs[{condition.name(), PlayerKind::Bare}];
            std::printf("  %-15s program %6.3f / %6.3f   bare %6.3f / %6.3f   (%zu / %zu presses)\n",
                        condition.name().c_str(), Percentile(n, 0.5), Percentile(n, 0.9), Percentile(b, 0.5),
                        Percentile(b, 0.9), n.size(), b.size());
        }
    }
    std::printf("\nThe emulated mouse ran %s.\n", emu.raised() ? "under SCHED_FIFO" : "at normal priority");
    for (const Condition& condition : conditions) {
        if (condition.hog) continue;
        std::printf("Priority when %s: %s\n", condition.raised ? "raised" : "refused",
                    priorities[condition.name()].c_str());
    }
    std::printf("\nRatios program / bare (1 = as close as the bare thread; above 1 the program is later):\n");
    for (const MacroShape& shape : shapes) {
        for (const Condition& condition : conditions) {
            const Summary& n = summaries[{shape.delayMs, condition.name(), PlayerKind::Program}];
            const Summary& b = summaries[{shape.delayMs, condition.name(), PlayerKind::Bare}];
            std::printf("  %u ms, %s:\n", shape.delayMs, condition.name().c_str());
            Ratio("press median", Percentile(n.pressToFirst, 0.5), Percentile(b.pressToFirst, 0.5));
            if (shape.delayMs == shapes.front().delayMs && presses > 0)
                Ratio("press median, presses",
                      Percentile(pressesMs[{condition.name(), PlayerKind::Program}], 0.5),
                      Percentile(pressesMs[{condition.name(), PlayerKind::Bare}], 0.5));
            Ratio("end lateness median", Percentile(n.endLate, 0.5), Percentile(b.endLate, 0.5));
            Ratio("error p90", Percentile(n.errors, 0.9), Percentile(b.errors, 0.9));
        }
    }
    return 0;
}

} // namespace
} // namespace tq580

int main(int argc, char** argv) {
    tq580::platform::UseSystemFileStore();
    return tq580::Run(argc, argv);
}
