// How long a profile switch by the application in front takes, end to end:
// `tq580ctl run`, then the window (when built), against tq580-emu on a
// private Xvfb with openbox and two X clients of their own classes, with the
// rules XClock -> 2 and XEyes -> 3.
//   focus  a _NET_ACTIVE_WINDOW request to the window manager for the other
//          client (what xdotool windowactivate sends), timed to the 15th
//          feature report of its profile arriving at the emulator;
//   bus    the same 15 reports without a focus change: the running program
//          asked on its session bus to select profile 1 and apply it (what
//          `tq580ctl profile 1` does), timed the same way.
// The two alternate, so every focus change goes to a profile that differs
// from the current one: focus (-> 2), bus (-> 1), focus (-> 3), bus (-> 1)...
// The emulator stamps each report with the monotonic clock the requests are
// timed by. Prints median and p90 of each, the ratio of the medians, and
// whether the switch takes under 300 ms on this machine (a figure, not a
// check). Skips, saying why, without openbox, xclock, xeyes, xdotool, Xvfb
// or dbus-daemon.
//
// Run: bench_app_follow [ROUNDS]   (default 30)
#include "bench/common/percentile.h"
#include "bench/common/x_message.h"
#include "common/identity.h"
#include "platform/dbus/bus_client.h"
#include "tests/common/follow_settings.h"
#include "tests/common/private_bus.h"
#include "tests/common/xvfb_server.h"
#include "tools/emu/emu_process.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tq580;
using Clock = std::chrono::steady_clock;

const fs::path kProgramDir = TQ580_PROGRAM_DIR;
constexpr std::size_t kApplyReports = 15;
// Bounds on a broken build or a stuck server, not measurements.
constexpr auto kPatience = std::chrono::seconds(20);

// The fire-time byte of profiles 1, 2 and 3 (48, 160 and 240 ms).
const char* const kFireByte[] = {"", "06", "14", "1E"};

template <typename Ready> bool WaitUntil(Ready ready, Clock::duration limit = kPatience) {
    for (const auto giveUp = Clock::now() + limit;;) {
        if (ready()) return true;
        if (Clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

emu::SpawnOptions Quiet() {
    emu::SpawnOptions options;
    options.quiet = true;
    return options;
}

// Thrown, so that every child started so far is ended on the way out.
[[noreturn]] void Fail(const std::string& why) {
    throw std::runtime_error(why);
}

// The X side: the window manager's active-window request, sent from here so
// that no process start lies inside the timed span.
class XSession {
  public:
    explicit XSession(const std::string& display) : c_(::xcb_connect(display.c_str(), nullptr)) {
        if (::xcb_connection_has_error(c_) != 0) return;
        root_ = ::xcb_setup_roots_iterator(::xcb_get_setup(c_)).data->root;
        active_ = bench::InternAtom(c_, "_NET_ACTIVE_WINDOW");
        supported_ = bench::InternAtom(c_, "_NET_SUPPORTED");
    }
    ~XSession() { ::xcb_disconnect(c_); }
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool ok() const { return ::xcb_connection_has_error(c_) == 0 && active_ != XCB_ATOM_NONE; }

    // The window manager is ready once it names the active window among what it supports.
    bool managerReady() {
        auto* reply = ::xcb_get_property_reply(
            c_, ::xcb_get_property(c_, 0, root_, supported_, XCB_ATOM_ATOM, 0, 1024), nullptr);
        if (reply == nullptr) return false;
        const auto* atoms = static_cast<const xcb_atom_t*>(::xcb_get_property_value(reply));
        const int n = ::xcb_get_property_value_length(reply) / 4;
        const bool found = std::find(atoms, atoms + n, active_) != atoms + n;
        std::free(reply);
        return found;
    }

    // As a pager asks (source 2), with the current time.
    void activate(xcb_window_t window) {
        bench::SendClientMessage(c_, root_,
                                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                                 window, active_, 2);
    }

  private:
    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t active_ = XCB_ATOM_NONE;
    xcb_atom_t supported_ = XCB_ATOM_NONE;
};

std::vector<xcb_window_t> Windows(const std::string& xdotool, const std::string& cls) {
    const auto [status, out] = emu::RunProgram({xdotool, "search", "--onlyvisible", "--class", cls});
    std::vector<xcb_window_t> ids;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            ids.push_back(static_cast<xcb_window_t>(std::stoul(line)));
    return status == 0 ? ids : std::vector<xcb_window_t>{};
}

// Children ended in reverse order of their start.
struct Children {
    std::vector<pid_t> pids;
    ~Children() {
        for (auto it = pids.rbegin(); it != pids.rend(); ++it) {
            ::kill(*it, SIGTERM);
            emu::WaitForExit(*it);
        }
    }
};

// The time from `startUs` to the 15th feature report logged from raw line
// `from` on, in ms, once it has arrived; fails unless that report is the last
// of profile `profile`'s apply.
double TimeToApply(const fs::path& log, std::size_t from, std::int64_t startUs, int profile) {
    std::vector<emu::LogLine> features;
    const bool arrived = WaitUntil([&] {
        features.clear();
        for (auto& line : emu::ReadLog(log, from))
            if (line.event == "feature") features.push_back(std::move(line));
        return features.size() >= kApplyReports;
    });
    if (!arrived)
        Fail(std::to_string(features.size()) + " feature reports arrived for profile " +
             std::to_string(profile) + ", not " + std::to_string(kApplyReports));
    const auto& last = features[kApplyReports - 1];
    if (!last.hex.starts_with("07 12 ") || last.hex.substr(9, 2) != kFireByte[profile])
        Fail("the 15th report is " + last.hex + ", not the end of profile " + std::to_string(profile));
    return static_cast<double>(last.tUs - startUs) / 1000.0;
}

struct Stats {
    double median = 0, p90 = 0;
};

Stats Summarise(const std::vector<double>& v) {
    return {bench::Percentile(v, 0.5), bench::Percentile(v, 0.9)};
}

// The fire-time byte of the last apply logged, or empty.
std::string LastApplied(const fs::path& log) {
    std::string fire;
    for (const auto& line : emu::ReadLog(log))
        if (line.event == "feature" && line.hex.starts_with("07 12 ")) fire = line.hex.substr(9, 2);
    return fire;
}

// One program (`tq580ctl run` or the window) following the focus between
// the two clients, `rounds` times, each beside the bus apply.
void Measure(const char* name, std::vector<std::string> args, const std::vector<std::string>& env,
             const fs::path& prog, const emu::EmulatorProcess& emulator, XSession& xs,
             const xcb_window_t (&windows)[2], int rounds) {
    test::WriteFollowSettings(prog, "XClock=2\nXEyes=3\n");
    args.insert(args.begin() + 1, {"--dir", prog.string(), "--emulator", emulator.socket()});
    emu::SpawnOptions options = Quiet();
    options.env = env;
    Children program;
    program.pids.push_back(emu::SpawnProgram(args, options));
    if (program.pids.back() <= 0) Fail(std::string("cannot start ") + name);

    const BusAddress address{std::string(kApplicationId), std::string(kBusObjectPath),
                             std::string(kBusInterface)};
    std::unique_ptr<platform::BusClient> client;
    if (!WaitUntil([&] { return (client = platform::BusClient::ConnectToRunning(address)) != nullptr; }))
        Fail(std::string(name) + " did not take its name on the bus");
    // xeyes in front (profile 3) before the first sample: the window takes
    // the focus itself when it shows, so ask until the program followed.
    const fs::path& log = emulator.logFile();
    const auto giveUp = Clock::now() + kPatience;
    while (LastApplied(log) != kFireByte[3]) {
        if (Clock::now() >= giveUp) Fail(std::string(name) + " did not follow xeyes");
        xs.activate(windows[1]);
        WaitUntil([&] { return LastApplied(log) == kFireByte[3]; }, std::chrono::seconds(1));
    }

    std::vector<double> focus, viaBus;
    int front = 1; // xeyes
    for (int round = 0; round < rounds; ++round) {
        for (const bool byFocus : {true, false}) {
            // The previous switch's file write and notification are done.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            const std::size_t from = emu::RawLineCount(log);
            const std::int64_t start = NowUs();
            if (byFocus) {
                front = 1 - front;
                xs.activate(windows[front]);
                focus.push_back(TimeToApply(log, from, start, front == 0 ? 2 : 3));
            } else {
                if (const BusError e = client->selectProfile(1); e) Fail("SelectProfile: " + e.message);
                if (const BusError e = client->apply(); e) Fail("Apply: " + e.message);
                viaBus.push_back(TimeToApply(log, from, start, 1));
            }
        }
    }

    const Stats f = Summarise(focus);
    const Stats b = Summarise(viaBus);
    std::printf("%s (%d rounds)\n", name, rounds);
    std::printf("  focus change -> 15 reports       median %7.1f ms  p90 %7.1f ms\n", f.median, f.p90);
    std::printf("  bus select+apply -> 15 reports   median %7.1f ms  p90 %7.1f ms\n", b.median, b.p90);
    std::printf("  focus / bus (medians)            %.2fx\n", f.median / b.median);
    std::printf(
        "  verdict: %s switches on a focus change in under 300 ms on this machine: median %s, p90 %s\n", name,
        f.median < 300 ? "yes" : "NO", f.p90 < 300 ? "yes" : "NO");
    std::fflush(stdout);
}

int Run(int rounds) {
    for (const char* tool : {"openbox", "xclock", "xeyes", "xdotool"})
        if (!test::FindProgram(tool)) {
            std::printf("bench_app_follow: skipped: %s is not installed\n", tool);
            return 0;
        }
    if (!test::PrivateBus::Installed()) {
        std::printf("bench_app_follow: skipped: dbus-daemon is not installed\n");
        return 0;
    }
    test::XvfbServer x;
    if (x.display().empty()) {
        std::printf("bench_app_follow: skipped: %s\n", x.why().c_str());
        return 0;
    }

    emu::EmulatorProcess emulator((kProgramDir / "tq580-emu").string());
    if (emulator.connect() == nullptr) Fail("tq580-emu did not come up");
    const fs::path dir = emulator.folder();
    test::PrivateBus bus(dir);
    if (!bus.running()) Fail("the private dbus-daemon did not start");
    // Every child (and the bus client here) on the private display and bus;
    // no notification service on it.
    ::setenv("DISPLAY", x.display().c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);

    Children children;
    // New windows do not take the focus: only the requests timed here move
    // it. Two desktops, to see that openbox answers.
    std::ofstream(dir / "rc.xml") << "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                                     "<focus><focusNew>no</focusNew></focus>"
                                     "<desktops><number>2</number></desktops></openbox_config>\n";
    children.pids.push_back(emu::SpawnProgram(
        {*test::FindProgram("openbox"), "--config-file", (dir / "rc.xml").string()}, Quiet()));
    XSession xs(x.display());
    if (!xs.ok()) Fail("cannot talk to " + x.display());
    if (!WaitUntil([&] { return xs.managerReady(); })) Fail("openbox did not come up");
    // It says what it supports before it reads its events, and a client
    // mapped in between was seen never managed: it is up once it answers,
    // switching to the second desktop and back.
    const std::string xdotool = *test::FindProgram("xdotool");
    const auto onDesktop = [&](const char* desktop) {
        return WaitUntil([&] {
            emu::RunProgram({xdotool, "set_desktop", desktop}); // again: one sent too early is lost
            return emu::RunProgram({xdotool, "get_desktop"}).second.starts_with(desktop);
        });
    };
    if (!onDesktop("1") || !onDesktop("0")) Fail("openbox does not answer");

    // Both clients say they take keyboard input: a window manager activates only those that do.
    xcb_window_t windows[2] = {};
    const char* const clients[2][2] = {{"xclock", "XClock"}, {"xeyes", "XEyes"}};
    for (int i = 0; i < 2; ++i) {
        const std::string program = clients[i][0];
        children.pids.push_back(
            emu::SpawnProgram({*test::FindProgram(program), "-xrm", program + ".input: true"}, Quiet()));
        std::vector<xcb_window_t> ids;
        if (!WaitUntil([&] { return !(ids = Windows(xdotool, clients[i][1])).empty(); }))
            Fail(program + " showed no window");
        windows[i] = ids.back();
    }

    std::printf("bench_app_follow: on %s, load average before: %s\n", x.display().c_str(),
                LoadAverage().c_str());
    std::fflush(stdout);
    const fs::path run = dir / "run";
    fs::create_directories(run / "skins" / "INI_EN");
    Measure("tq580ctl run", {(kProgramDir / "tq580ctl").string(), "--no-desktop", "run"}, {}, run, emulator,
            xs, windows, rounds);
    // The window, in a folder with the build's skin and macro files, when it was built.
    if (fs::exists(kProgramDir / "tq580")) {
        const fs::path window = dir / "window";
        fs::create_directories(window);
        fs::copy(kProgramDir / "skins", window / "skins", fs::copy_options::recursive);
        for (const char* macros : {"Macro_CN.dat", "Macro_EN.dat", "constMacro.dat"})
            fs::copy_file(kProgramDir / macros, window / macros);
        Measure("the window", {(kProgramDir / "tq580").string()}, {"QT_QPA_PLATFORM=xcb"}, window, emulator,
                xs, windows, rounds);
    } else {
        std::printf("the window: not measured, %s is not built\n", (kProgramDir / "tq580").c_str());
    }
    std::printf("load average after: %s\n", LoadAverage().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc > 1 ? std::max(1, std::atoi(argv[1])) : 30);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "bench_app_follow: %s\n", e.what());
        return 1;
    }
}
