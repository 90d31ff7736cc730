#include "bench/window/cold_start.h"

#include "bench/common/machine_load.h"
#include "bench/common/percentile.h"
#include "bench/common/x_message.h"
#include "bench/window/process_figures.h"
#include "tools/emu/emu_process.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSocketNotifier>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tq580::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Stats {
    double median = 0;
    double p90 = 0;
};

Stats Summarise(const std::vector<double>& v) {
    return {Percentile(v, 0.5), Percentile(v, 0.9)};
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Sleep(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int FreeDisplay() {
    for (int n = 90; n < 200; ++n) {
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return n;
    }
    return -1;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    emu::WaitForExit(pid);
}

// The server's events about top-level windows (the root's substructure).
class RootEvents {
  public:
    explicit RootEvents(xcb_connection_t* x) : x_(x) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
        wmProtocols_ = InternAtom(x, "WM_PROTOCOLS");
        wmDelete_ = InternAtom(x, "WM_DELETE_WINDOW");
        xcb_flush(x);
    }

    // The next top-level window mapped (`window`, or any other than an
    // override-redirect one when 0); 0 after `timeoutMs`.
    xcb_window_t waitForMap(xcb_window_t window, int timeoutMs) {
        xcb_window_t found = 0;
        wait(timeoutMs, [&](const xcb_generic_event_t* e) {
            if ((e->response_type & 0x7F) != XCB_MAP_NOTIFY) return false;
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(e);
            if (window != 0 ? map->window != window : map->override_redirect != 0) return false;
            found = map->window;
            return true;
        });
        return found;
    }

    bool waitForUnmap(xcb_window_t window, int timeoutMs) {
        return wait(timeoutMs, [&](const xcb_generic_event_t* e) {
            return (e->response_type & 0x7F) == XCB_UNMAP_NOTIFY &&
                   reinterpret_cast<const xcb_unmap_notify_event_t*>(e)->window == window;
        });
    }

    // Polls the middle of `window` until a pixel there is no longer black:
    // the first frame is on the screen (Xvfb has no compositor, so the
    // window's pixels are what the program put there). False after `timeoutMs`.
    bool waitForPixels(xcb_window_t window, int timeoutMs) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(x_, xcb_get_geometry(x_, window), nullptr);
        if (geometry == nullptr) return false;
        const int side = 32;
        const auto px = static_cast<std::int16_t>(std::max(0, geometry->width / 2 - side / 2));
        const auto py = static_cast<std::int16_t>(std::max(0, geometry->height / 2 - side / 2));
        std::free(geometry);
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            xcb_get_image_reply_t* image = xcb_get_image_reply(
                x_, xcb_get_image(x_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, px, py, side, side, ~0u), nullptr);
            if (image != nullptr) {
                const std::uint8_t* data = xcb_get_image_data(image);
                const int length = xcb_get_image_data_length(image);
                bool drawn = false;
                // 32-bit pixels: blue, green, red, then alpha or padding.
                for (int i = 0; i + 3 < length && !drawn; i += 4)
                    drawn = (data[i] | data[i + 1] | data[i + 2]) != 0;
                std::free(image);
                if (drawn) return true;
            }
            Sleep(1);
        }
        return false;
    }

    // What a window manager's close button sends.
    void close(xcb_window_t window) {
        SendClientMessage(x_, window, XCB_EVENT_MASK_NO_EVENT, window, wmProtocols_, wmDelete_);
    }

    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x_))
            std::free(event);
    }

    // Takes every event until none came for `quietMs` (at most `limitMs` in
    // all): a tray icon gone makes trayer map its panel again a moment later,
    // which the next start would take for its window.
    void settle(int quietMs, int limitMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
        while (Clock::now() < deadline && wait(quietMs, [](const xcb_generic_event_t*) { return true; })) {
        }
    }

  private:
    template <typename Match> bool wait(int timeoutMs, Match match) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(x_)) {
                const bool matched = match(event);
                std::free(event);
                if (matched) return true;
            }
            pollfd fd{xcb_get_file_descriptor(x_), POLLIN, 0};
            ::poll(&fd, 1, 5);
        }
        return false;
    }

    xcb_connection_t* x_;
    xcb_atom_t wmProtocols_ = XCB_NONE;
    xcb_atom_t wmDelete_ = XCB_NONE;
};

// One program's samples.
struct Samples {
    std::vector<double> mapMs, cpuMs;
    // From exec to the first frame's pixels on the screen.
    std::vector<double> frameMs;
    std::vector<double> rssShown, pssShown, rssHidden, pssHidden, rssAgain, pssAgain;
    // From a second start's exec (the bare window: the signal) to the window mapped again.
    std::vector<double> againMs;
    // What the resident set holds, shown and hidden: the heap and other
    // private memory, mapped files (libraries, fonts), shared memory (the
    // window's pixels shared with the X server).
    std::vector<double> anonShown, fileShown, shmemShown, anonHidden, fileHidden, shmemHidden;
    // The first hidden run's resident set, mapping by mapping.
    std::map<std::string, MappingShare> byMappingShown, byMappingHidden, byMappingAgain;
    int failed = 0;
};

// The largest holders of the resident set shown, hidden and shown again, in kB.
void MappingRows(const Samples& s) {
    if (s.byMappingHidden.empty()) return;
    std::vector<std::pair<double, std::string>> order;
    for (const auto& [name, share] : s.byMappingShown)
        order.emplace_back(share.rssKb, name);
    std::sort(order.rbegin(), order.rend());
    const auto rss = [](const std::map<std::string, MappingShare>& m, const std::string& name) {
        const auto found = m.find(name);
        return found == m.end() ? 0.0 : found->second.rssKb;
    };
    std::printf("  %-34s %9s %9s %9s %9s\n", "resident kB (first hidden run)", "shown", "own", "hidden",
                "again");
    double rest[3] = {};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string& name = order[i].second;
        const double row[3] = {rss(s.byMappingShown, name), rss(s.byMappingHidden, name),
                               rss(s.byMappingAgain, name)};
        if (i < 24) {
            std::printf("  %-34.34s %9.0f %9.0f %9.0f %9.0f\n", name.c_str(), row[0],
                        s.byMappingShown.at(name).ownKb, row[1], row[2]);
        } else {
            for (int k = 0; k < 3; ++k)
                rest[k] += row[k];
        }
    }
    std::printf("  %-34s %9.0f %9s %9.0f %9.0f\n", "the rest", rest[0], "", rest[1], rest[2]);
}

// The largest holders of each program's resident set once shown (its first
// run), in kB: what tq580 holds beyond the bare window, and beyond the
// other build's.
void ShownMappingRows(const Samples& t, const Samples& b, const Samples& o) {
    std::map<std::string, double> largest;
    for (const Samples* s : {&t, &b, &o})
        for (const auto& [name, share] : s->byMappingShown)
            largest[name] = std::max(largest[name], share.rssKb);
    std::vector<std::pair<double, std::string>> order;
    for (const auto& [name, kb] : largest)
        order.emplace_back(kb, name);
    std::sort(order.rbegin(), order.rend());
    const auto rss = [](const Samples& s, const std::string& name) {
        const auto found = s.byMappingShown.find(name);
        return found == s.byMappingShown.end() ? 0.0 : found->second.rssKb;
    };
    std::printf("  %-34s %9s %9s %9s %9s\n", "resident kB once shown (first run)", "tq580", "own", "bare",
                "other");
    double rest[3] = {};
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string& name = order[i].second;
        const double row[3] = {rss(t, name), rss(b, name), rss(o, name)};
        if (i >= 30) {
            for (int k = 0; k < 3; ++k)
                rest[k] += row[k];
            continue;
        }
        const auto own = t.byMappingShown.find(name);
        std::printf("  %-34.34s %9.0f %9.0f %9.0f %9.0f\n", name.c_str(), row[0],
                    own == t.byMappingShown.end() ? 0.0 : own->second.ownKb, row[1], row[2]);
    }
    std::printf("  %-34s %9.0f %9s %9.0f %9.0f\n", "the rest", rest[0], "", rest[1], rest[2]);
}

void Row(const char* label, const std::vector<double>& v, const char* unit) {
    const Stats s = Summarise(v);
    std::printf("  %-34s median %7.1f %s  p90 %7.1f %s  (%zu)\n", label, s.median, unit, s.p90, unit,
                v.size());
}

// a's median over b's, with what it is measured against.
void Ratio(const char* what, const std::vector<double>& a, const std::vector<double>& b, const char* goal) {
    const double bm = Percentile(b, 0.5);
    if (a.empty() || b.empty() || !(bm > 0)) return;
    std::printf("  ratio of medians, %s: %.2fx%s\n", what, Percentile(a, 0.5) / bm, goal);
}

// The other build's tq580 (--other-tq580) beside this one, when it ran.
void OtherRows(const char* what, const std::vector<double>& mine, const std::vector<double>& other,
               const char* unit) {
    if (other.empty()) return;
    Row((std::string("other ") + what).c_str(), other, unit);
    Ratio((std::string(what) + " / other " + what).c_str(), mine, other, "");
}

// One time of tq580's and the bare window's, their ratio when `goal` is
// given, and the other build's tq580.
void TimeRows(const char* title, const std::vector<double>& tq580, const std::vector<double>& bare,
              const std::vector<double>& other, const char* goal) {
    std::printf("%s\n", title);
    Row("tq580", tq580, "ms ");
    Row("bare Qt window", bare, "ms ");
    if (goal != nullptr) Ratio("tq580 / bare", tq580, bare, goal);
    OtherRows("tq580", tq580, other, "ms ");
}

// tq580's and the bare window's resident and proportional memory at one moment.
void MemoryRows(const char* title, const std::vector<double>& rss, const std::vector<double>& pss,
                const std::vector<double>& bareRss, const std::vector<double>& barePss) {
    std::printf("%s\n", title);
    Row("tq580 RSS", rss, "MiB");
    Row("tq580 PSS", pss, "MiB");
    Row("bare RSS", bareRss, "MiB");
    Row("bare PSS", barePss, "MiB");
}

// Where one program's resident set lies: heap and private, files, shared memory.
void SplitRows(const char* who, const std::vector<double>& anon, const std::vector<double>& file,
               const std::vector<double>& shmem) {
    Row((std::string(who) + " RSS: heap and private").c_str(), anon, "MiB");
    Row((std::string(who) + " RSS: mapped files").c_str(), file, "MiB");
    Row((std::string(who) + " RSS: shared memory").c_str(), shmem, "MiB");
}

// The bare window's process: shown again on SIGUSR1, through a pipe the
// event loop watches (a signal handler may only write).
int gShowPipe[2] = {-1, -1};

void OnShowSignal(int) {
    const char c = 's';
    [[maybe_unused]] const auto written = ::write(gShowPipe[1], &c, 1);
}

class PictureWindow final : public QWidget {
  public:
    explicit PictureWindow(const QString& file) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
        picture_ = QImage(file);
        setFixedSize(800, 640);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, picture_);
    }

  private:
    QImage picture_;
};

} // namespace

int BareWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    // Closed, it waits hidden as tq580 waits in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    PictureWindow window(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    if (::pipe2(gShowPipe, O_CLOEXEC) == 0) {
        auto* notifier = new QSocketNotifier(gShowPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
            char c = 0;
            [[maybe_unused]] const auto read = ::read(gShowPipe[0], &c, 1);
            window.show();
        });
        std::signal(SIGUSR1, OnShowSignal);
    }
    window.show();
    return QApplication::exec();
}

void ColdStart(const fs::path& programDir, const fs::path& folder, const std::string& self,
               const ColdStartOptions& options) {
    const int display = FreeDisplay();
    if (display < 0) {
        std::printf("cold start: no free X display number\n");
        return;
    }
    const std::string name = ":" + std::to_string(display);
    const pid_t xvfb = emu::SpawnProgram(
        {"/usr/bin/Xvfb", name, "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24"});
    if (xvfb <= 0) {
        std::printf("cold start: Xvfb is not installed\n");
        return;
    }
    xcb_connection_t* x = nullptr;
    for (int i = 0; i < 500; ++i) {
        x = xcb_connect(name.c_str(), nullptr);
        if (xcb_connection_has_error(x) == 0) break;
        xcb_disconnect(x);
        x = nullptr;
        Sleep(10);
    }
    if (x == nullptr) {
        std::printf("cold start: Xvfb did not answer\n");
        Stop(xvfb);
        return;
    }
    RootEvents events(x);

    // The emulated mouse and a session folder of the run's own (the
    // single-instance lock of a user's tq580 stays untouched).
    const fs::path runtime = folder / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    emu::EmulatorProcess emulator((programDir / "tq580-emu").string());

    // A session bus as a desktop has one: without it libdbus forks
    // dbus-launch at the tray icon's first look for a tray.
    const fs::path busSocket = runtime / "bus";
    const pid_t bus = emu::SpawnProgram({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                         "--address=unix:path=" + busSocket.string()});
    for (int i = 0; i < 500 && bus > 0 && !fs::exists(busSocket); ++i)
        Sleep(10);
    std::vector<std::string> env = {"DISPLAY=" + name, "QT_QPA_PLATFORM=xcb",
                                    "XDG_RUNTIME_DIR=" + runtime.string(),
                                    "TQ580_EMULATOR=" + emulator.socket()};
    if (fs::exists(busSocket)) env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + busSocket.string());
    // A tray to hide into, as on a desktop: without one tq580 says once how
    // to get its window back, in a box of its own.
    pid_t tray = -1;
    if (fs::exists("/usr/bin/trayer")) {
        emu::SpawnOptions trayOptions;
        trayOptions.env = env;
        trayOptions.quiet = true;
        tray = emu::SpawnProgram({"/usr/bin/trayer", "--edge", "top", "--align", "right", "--widthtype",
                                  "request", "--height", "24", "--SetDockType", "false"},
                                 trayOptions);
        events.waitForMap(0, 5000);
        Sleep(200);
        events.drain();
    }

    emu::SpawnOptions spawn;
    spawn.env = env;
    // The show to the first frame measured offscreen, again on this X server:
    // here the backing store the drop lets go of is made again as shared
    // memory with the server and the whole frame goes to it.
    std::fflush(stdout);
    if (const pid_t shows = emu::SpawnProgram({self, "--show-on-x11", folder.string()}, spawn); shows > 0)
        ::waitpid(shows, nullptr, 0);
    events.settle(300, 3000); // its window's maps, and the tray's after its icon left
    const std::vector<std::string> tq580 = {(programDir / "tq580").string(), "--dir", folder.string()};
    const std::vector<std::string> bare = {self, "--bare-window",
                                           (folder / "skins/main_normal.jpg").string()};
    const std::vector<std::string> other = {options.otherTq580.string(), "--dir", folder.string()};
    const int variants = options.otherTq580.empty() ? 2 : 3;
    Samples samples[3];
    const double loadBefore = LoadAverage();
    const StolenTime stolen;
    for (int i = 0; i < variants * options.runs; ++i) {
        // 0 tq580, 1 bare window, 2 the other tq580; each round starts one
        // further on, so that none always follows the same other.
        const int variant = (i + i / variants) % variants;
        Samples& s = samples[variant];
        const std::vector<std::string>& args = variant == 0 ? tq580 : variant == 1 ? bare : other;
        const auto start = Clock::now();
        const pid_t child = emu::SpawnProgram(args, spawn);
        const xcb_window_t window = child > 0 ? events.waitForMap(0, 10000) : 0;
        const double ms = MsSince(start);
        if (window == 0) {
            ++s.failed;
            Stop(child);
            events.drain();
            continue;
        }
        s.cpuMs.push_back(CpuMs(child));
        s.mapMs.push_back(ms);
        if (events.waitForPixels(window, 10000)) s.frameMs.push_back(MsSince(start));
        Sleep(300);
        s.rssShown.push_back(ResidentMiB(child));
        s.pssShown.push_back(ProportionalMiB(child));
        s.anonShown.push_back(StatusMiB(child, "RssAnon"));
        s.fileShown.push_back(StatusMiB(child, "RssFile"));
        s.shmemShown.push_back(StatusMiB(child, "RssShmem"));
        if (s.byMappingShown.empty()) s.byMappingShown = ResidentByMapping(child);

        const bool hides = i / variants < options.hiddenRuns;
        if (hides) events.close(window);
        if (hides && events.waitForUnmap(window, 5000)) {
            Sleep(options.hiddenSeconds * 1000);
            s.rssHidden.push_back(ResidentMiB(child));
            s.pssHidden.push_back(ProportionalMiB(child));
            s.anonHidden.push_back(StatusMiB(child, "RssAnon"));
            s.fileHidden.push_back(StatusMiB(child, "RssFile"));
            s.shmemHidden.push_back(StatusMiB(child, "RssShmem"));
            if (s.byMappingHidden.empty()) s.byMappingHidden = ResidentByMapping(child);
            // tq580 comes back as from a second start; the bare window on a signal.
            const auto again = Clock::now();
            const pid_t second = variant != 1 ? emu::SpawnProgram(args, spawn) : 0;
            if (variant == 1) ::kill(child, SIGUSR1);
            // Any top-level window: a Qt window closed for good (the bare one)
            // comes back as a new X window.
            const bool shownAgain = events.waitForMap(0, 10000) != 0;
            if (shownAgain) s.againMs.push_back(MsSince(again));
            if (second > 0) emu::WaitForExit(second);
            if (shownAgain) {
                Sleep(300);
                s.rssAgain.push_back(ResidentMiB(child));
                s.pssAgain.push_back(ProportionalMiB(child));
                if (s.byMappingAgain.empty()) s.byMappingAgain = ResidentByMapping(child);
            }
        }
        Stop(child);
        events.settle(300, 3000);
    }
    const double loadAfter = LoadAverage();

    std::printf("cold start under Xvfb %s%s (%d runs of each, alternating; failed: tq580 %d, bare %d; "
                "load average %.2f before, %.2f after; %.1f %% of the CPU time stolen by the host)\n",
                name.c_str(), tray > 0 ? " with trayer as the tray" : "", options.runs, samples[0].failed,
                samples[1].failed, loadBefore, loadAfter, stolen.stolenPercent());
    if (variants == 3)
        std::printf("other tq580: %s (failed %d)\n", options.otherTq580.c_str(), samples[2].failed);
    const Samples& t = samples[0];
    const Samples& b = samples[1];
    const Samples& o = samples[2];
    TimeRows("exec to the window mapped (tq580 against tq580-emu, the bare window showing one picture)",
             t.mapMs, b.mapMs, o.mapMs, " (goal 1.3x or less)");
    TimeRows("CPU time until mapped", t.cpuMs, b.cpuMs, o.cpuMs, " (goal 1.5x or less)");
    TimeRows("exec to the first frame's pixels on the screen (the middle of the window drawn)", t.frameMs,
             b.frameMs, o.frameMs, "");
    MemoryRows("memory once shown (300 ms after the map; tq580's RSS goal 35 MiB or less)", t.rssShown,
               t.pssShown, b.rssShown, b.pssShown);
    Ratio("RSS tq580 / bare", t.rssShown, b.rssShown, "");
    Ratio("PSS tq580 / bare", t.pssShown, b.pssShown, "");
    OtherRows("tq580 RSS", t.rssShown, o.rssShown, "MiB");
    OtherRows("tq580 PSS", t.pssShown, o.pssShown, "MiB");
    SplitRows("tq580", t.anonShown, t.fileShown, t.shmemShown);
    SplitRows("bare", b.anonShown, b.fileShown, b.shmemShown);
    if (!o.rssShown.empty()) SplitRows("other tq580", o.anonShown, o.fileShown, o.shmemShown);
    ShownMappingRows(t, b, o);
    // Without runs that hide (--hidden-runs 0) there is nothing more to say.
    if (!t.rssHidden.empty() || !b.rssHidden.empty()) {
        const std::string hidden =
            "memory after " + std::to_string(options.hiddenSeconds) + " s hidden (tq580 in the tray)";
        MemoryRows(hidden.c_str(), t.rssHidden, t.pssHidden, b.rssHidden, b.pssHidden);
        SplitRows("tq580", t.anonHidden, t.fileHidden, t.shmemHidden);
        SplitRows("bare", b.anonHidden, b.fileHidden, b.shmemHidden);
        Ratio("tq580 RSS hidden / shown", t.rssHidden, t.rssShown, " (goal 0.60 or less after 5 minutes)");
        Ratio("tq580 heap hidden / shown", t.anonHidden, t.anonShown, "");
        Ratio("tq580 PSS hidden / shown", t.pssHidden, t.pssShown, "");
        Ratio("bare RSS hidden / shown", b.rssHidden, b.rssShown, "");
        OtherRows("tq580 RSS hidden", t.rssHidden, o.rssHidden, "MiB");
        // A signal is no start: no ratio to the bare window.
        TimeRows("shown again: a second start's exec (bare: a signal) to the window mapped", t.againMs,
                 b.againMs, o.againMs, nullptr);
        MemoryRows("memory shown again (300 ms after the map)", t.rssAgain, t.pssAgain, b.rssAgain,
                   b.pssAgain);
        Ratio("tq580 RSS again / first shown", t.rssAgain, t.rssShown, "");
        std::printf("what holds tq580's resident set\n");
        MappingRows(t);
    }

    Stop(tray);
    Stop(bus);
    xcb_disconnect(x);
    Stop(xvfb);
}

} // namespace tq580::bench
