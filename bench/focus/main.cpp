// Following the application in front: the time from asking the compositor to
// activate another application until tq580-emu received the first and the
// fifteenth report of that application's profile, with `tq580ctl run` on
// KDE Plasma's KWin (a KWin script calling the program back over the session
// bus) against the baseline of a wlroots compositor (sway; the
// foreign-toplevel manager tells the program directly), the two alternating,
// each on a headless compositor of its own. The request differs: a KWin
// script loaded over the bus against a swaymsg command; both count.
// Prints median and p90 of each and the ratio of the medians.
#include "bench/common/percentile.h"
#include "tests/common/follow_settings.h"
#include "tests/common/kwin_server.h"
#include "tests/common/sway_server.h"
#include "tools/emu/emu_process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tq580;
using Clock = std::chrono::steady_clock;

const fs::path kProgramDir = TQ580_PROGRAM_DIR;
constexpr int kSwitches = 40; // per compositor

fs::path TempFolder(const char* what) {
    std::string pattern = "/tmp/tq580-bench-focus-" + std::string(what) + "-XXXXXX";
    return ::mkdtemp(pattern.data());
}

// One compositor with two applications, tq580-emu and tq580ctl run following them.
struct Session {
    std::string name;
    std::unique_ptr<emu::EmulatorProcess> emu;
    pid_t run = -1;
    std::vector<pid_t> clients;
    std::function<bool(const std::string&)> activate;
    std::vector<std::string> apps; // the two, by the names activate() takes
    std::vector<double> first, last;

    ~Session() {
        if (run > 0) {
            ::kill(run, SIGTERM);
            emu::WaitForExit(run);
        }
        for (pid_t pid : clients) {
            ::kill(pid, SIGTERM);
            emu::WaitForExit(pid);
        }
    }

    bool start(const std::vector<std::string>& env, const std::string& rules) {
        emu = std::make_unique<emu::EmulatorProcess>((kProgramDir / "tq580-emu").string(), false);
        if (!emu->start()) return false;
        const fs::path prog = emu->folder() / "prog";
        fs::create_directories(prog / "skins" / "INI_EN");
        test::WriteFollowSettings(prog, rules);
        run = emu::SpawnProgram({(kProgramDir / "tq580ctl").string(), "--dir", prog.string(), "--emulator",
                                 emu->socket(), "--no-desktop", "run"},
                                {.env = env, .quiet = true});
        // The start-up push and the profile of the application in front.
        return run > 0 && waitForReports(0, 30).size() >= 30;
    }

    // Waits (bounded) until the log holds `count` feature reports from raw line `from` on.
    std::vector<emu::LogLine> waitForReports(std::size_t from, std::size_t count) {
        for (const auto giveUp = Clock::now() + std::chrono::seconds(10); Clock::now() < giveUp;) {
            std::vector<emu::LogLine> features;
            for (auto& line : emu::ReadLog(emu->logFile(), from))
                if (line.event == "feature") features.push_back(std::move(line));
            if (features.size() >= count) return features;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {};
    }

    // One switch to apps[i % 2], measured; false when the apply did not come.
    bool measure(int i) {
        const std::size_t from = emu::RawLineCount(emu->logFile());
        const auto t0 =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
        if (!activate(apps[static_cast<std::size_t>(i % 2)])) return false;
        const auto reports = waitForReports(from, 15);
        if (reports.size() < 15) return false;
        first.push_back(static_cast<double>(reports[0].tUs - t0.count()) / 1000.0);
        last.push_back(static_cast<double>(reports[14].tUs - t0.count()) / 1000.0);
        return true;
    }
};

void Print(const char* what, const std::vector<double>& kwin, const std::vector<double>& sway) {
    const double km = bench::Percentile(kwin, 0.5), sm = bench::Percentile(sway, 0.5);
    std::printf(
        "%-26s KWin median %7.2f ms  p90 %7.2f ms | sway median %7.2f ms  p90 %7.2f ms | ratio %.2f\n", what,
        km, bench::Percentile(kwin, 0.9), sm, bench::Percentile(sway, 0.9), km / sm);
}

} // namespace

int main() {
    const fs::path kwinFolder = TempFolder("kwin"), swayFolder = TempFolder("sway");
    int status = 0;
    {
        test::KwinServer kwin(kwinFolder);
        test::SwayServer sway(swayFolder, 1, QColor(Qt::black));
        if (!kwin.skipReason().empty() || !sway.skipReason().empty()) {
            std::fprintf(stderr, "bench_focus: %s%s\n", kwin.skipReason().c_str(), sway.skipReason().c_str());
            status = 1;
        } else {
            Session k, s;
            k.name = "KWin";
            for (const char* program : {"weston-flower", "weston-clickdot"}) {
                k.clients.push_back(emu::SpawnProgram({std::string("/usr/bin/") + program},
                                                      {.env = kwin.clientEnvironment(), .quiet = true}));
                test::HeadlessCompositor::WaitUntil([&] { return kwin.shows(program); });
            }
            k.apps = {"weston-flower", "weston-clickdot"};
            k.activate = [&kwin](const std::string& app) { return kwin.activate(app); };

            s.name = "sway";
            auto swayEnv = sway.clientEnvironment();
            swayEnv.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (swayFolder / "no-bus").string());
            for (const char* appId : {"one", "two"}) {
                s.clients.push_back(
                    emu::SpawnProgram({"/usr/bin/foot", std::string("--app-id=") + appId, "sleep", "600"},
                                      {.env = swayEnv, .quiet = true}));
                test::HeadlessCompositor::WaitUntil([&] {
                    for (const auto& w : sway.windows())
                        if (w.appId == appId) return true;
                    return false;
                });
            }
            s.apps = {"one", "two"};
            s.activate = [&sway](const std::string& app) {
                return sway.command("[app_id=" + app + "] focus");
            };

            if (!k.start(kwin.clientEnvironment(), "weston-flower=2\nweston-clickdot=3\n") ||
                !s.start(swayEnv, "one=2\ntwo=3\n")) {
                std::fprintf(stderr, "bench_focus: tq580ctl run did not follow the application in front\n");
                status = 1;
            }
            for (int i = 0; status == 0 && i < kSwitches; ++i)
                for (Session* session : {&k, &s})
                    if (!session->measure(i)) {
                        std::fprintf(stderr, "bench_focus: switch %d on %s did not arrive\n", i,
                                     session->name.c_str());
                        status = 1;
                        break;
                    }
            if (status == 0) {
                std::printf("focus switch to the application's profile, %d switches each, alternating:\n",
                            kSwitches);
                Print("to the first report", k.first, s.first);
                Print("to the fifteenth report", k.last, s.last);
            }
        }
    }
    std::error_code ignored;
    fs::remove_all(kwinFolder, ignored);
    fs::remove_all(swayFolder, ignored);
    return status;
}
