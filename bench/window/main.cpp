// The main window's costs, each beside a baseline measured in the same run,
// the two alternating:
//  1. hover repaint: moving between two hot spots repaints the changed spots
//     from the picture cache, against repainting the whole frame with every
//     picture decoded again (the paint without a cache), offscreen;
//  2. cold start to the window mapped, under a private Xvfb: tq580 against
//     tq580-emu, against a bare Qt window of the same size showing one
//     800 x 640 picture (the shipped main page), with the CPU time each
//     process spent until then;
//  3. the resident memory of both once shown.
// Prints median and p90 of each and the ratios of the medians.
#include "app/controller.h"
#include "app/system_parts.h"
#include "bench/common/percentile.h"
#include "gui/main_window.h"
#include "skin/main_spots.h"
#include "tests/common/paint_counter.h"
#include "tests/common/window_program.h"
#include "tools/emu/emu_process.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace tq580;
using Clock = std::chrono::steady_clock;

const fs::path kProgramDir = TQ580_PROGRAM_DIR;

struct Stats {
    double median = 0;
    double p90 = 0;
};

Stats Summarise(const std::vector<double>& v) {
    return {bench::Percentile(v, 0.5), bench::Percentile(v, 0.9)};
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A program folder like the build's, with the user macro files.
fs::path MakeProgramFolder() {
    char pattern[] = "/tmp/tq580-bench-window-XXXXXX";
    const fs::path folder = ::mkdtemp(pattern);
    test::CopyProgramFolder(kProgramDir, folder);
    return folder;
}

class NoDesktop final : public DesktopPointer {
  public:
    std::optional<int> pointerSpeed() override { return std::nullopt; }
    bool setPointerSpeed(int) override { return false; }
    std::optional<int> wheelScrollLines() override { return std::nullopt; }
    bool setWheelScrollLines(int) override { return false; }
};

// Nobody answers: every question is a no, every file choice cancelled.
class NoPrompts final : public UserPrompts {
  public:
    void showMessage(std::string_view) override {}
    bool askYesNo(const Question&) override { return false; }
    std::optional<fs::path> chooseFile(const FileChoice&) override { return std::nullopt; }
};

void HoverRepaint(const fs::path& folder) {
    emu::EmulatorProcess emu((kProgramDir / "tq580-emu").string());
    NoPrompts prompts;
    Controller controller(ProgramFiles::Portable(folder),
                          test::EmulatorParts(emu, std::make_unique<NoDesktop>()), prompts);
    gui::CZEP_VIdedaDlg window(controller, prompts);
    if (window.initialise()) {
        std::printf("hover repaint: the window did not start\n");
        return;
    }
    window.showMainWindow();
    if (!QTest::qWaitForWindowExposed(&window)) return;
    test::PaintCounter counter;
    window.installEventFilter(&counter);

    const auto centre = [&](int spot) {
        const HotSpot& s = window.page().layout().mainSpots[static_cast<std::size_t>(spot)];
        return QPoint(s.x + s.width / 2, s.y + s.height / 2);
    };
    const QPoint points[2] = {centre(main_spot::Apply), centre(main_spot::SaveProfile)};
    std::vector<double> cached;
    std::vector<double> decoded;
    int missed = 0;
    constexpr int kRounds = 300;
    for (int i = 0; i < 2 * kRounds; ++i) {
        // Every move changes the hovered spot; the two ways take turns in pairs.
        const bool baseline = i % 4 >= 2;
        const QPoint target = points[i % 2];
        const int before = counter.paints;
        const auto start = Clock::now();
        if (baseline) window.page().pictures().clear(); // every picture decoded again
        QTest::mouseMove(&window, target);
        if (baseline) window.update(); // the whole frame
        QCoreApplication::processEvents();
        const double ms = MsSince(start);
        if (counter.paints == before) {
            ++missed;
            continue;
        }
        (baseline ? decoded : cached).push_back(ms);
    }
    const Stats c = Summarise(cached);
    const Stats d = Summarise(decoded);
    std::printf("hover repaint (%zu + %zu moves between two hot spots, alternating; %d without a paint)\n",
                cached.size(), decoded.size(), missed);
    std::printf("  changed spots from the cache    median %.3f ms  p90 %.3f ms\n", c.median, c.p90);
    std::printf("  whole frame, pictures decoded   median %.3f ms  p90 %.3f ms\n", d.median, d.p90);
    if (c.median > 0) std::printf("  ratio of medians: %.1fx\n", d.median / c.median);
}

// ---------------------------------------------------------------------------
// Cold start under Xvfb

int FreeDisplay() {
    for (int n = 90; n < 200; ++n) {
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return n;
    }
    return -1;
}

long RssKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

// CPU time the process has run so far, all its threads, in milliseconds
// (the scheduler's nanosecond account, not the 10 ms ticks of /proc/PID/stat).
double CpuMs(pid_t pid) {
    double ns = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(task.path() / "schedstat");
        double onCpu = 0;
        if (in >> onCpu) ns += onCpu;
    }
    return ns / 1e6;
}

// Waits for a top-level window to be mapped; false after `timeoutMs`.
bool WaitForMap(xcb_connection_t* x, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
            std::free(event);
            if (mapped) return true;
        }
        pollfd fd{xcb_get_file_descriptor(x), POLLIN, 0};
        ::poll(&fd, 1, 10);
    }
    return false;
}

void ColdStart(const fs::path& folder, const std::string& self) {
    const int display = FreeDisplay();
    if (display < 0) {
        std::printf("cold start: no free X display number\n");
        return;
    }
    const std::string name = ":" + std::to_string(display);
    const pid_t xvfb =
        emu::SpawnProgram({"/usr/bin/Xvfb", name, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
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
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (x == nullptr) {
        std::printf("cold start: Xvfb did not answer\n");
        ::kill(xvfb, SIGTERM);
        emu::WaitForExit(xvfb);
        return;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    // The emulated mouse and a session folder of the run's own (the
    // single-instance lock of a user's tq580 stays untouched).
    const fs::path runtime = folder / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    emu::EmulatorProcess emulator((kProgramDir / "tq580-emu").string());
    const std::string& socket = emulator.socket();

    // A session bus as a desktop has one: without it libdbus forks
    // dbus-launch at the tray icon's first look for a tray.
    const fs::path busSocket = runtime / "bus";
    const pid_t bus = emu::SpawnProgram({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                                         "--address=unix:path=" + busSocket.string()});
    for (int i = 0; i < 500 && bus > 0 && !fs::exists(busSocket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> env = {"DISPLAY=" + name, "QT_QPA_PLATFORM=xcb",
                                    "XDG_RUNTIME_DIR=" + runtime.string(), "TQ580_EMULATOR=" + socket};
    if (fs::exists(busSocket)) env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + busSocket.string());
    std::vector<double> startMs[2];
    std::vector<double> cpuMs[2];
    std::vector<double> rss[2];
    int failed = 0;
    constexpr int kRuns = 15;
    for (int i = 0; i < 2 * kRuns; ++i) {
        const int variant = i % 2; // 0 tq580, 1 bare window
        const std::vector<std::string> args =
            variant == 0
                ? std::vector<std::string>{(kProgramDir / "tq580").string(), "--dir", folder.string()}
                : std::vector<std::string>{self, "--bare-window",
                                           (folder / "skins/main_normal.jpg").string()};
        const auto start = Clock::now();
        emu::SpawnOptions options;
        options.env = env;
        const pid_t child = emu::SpawnProgram(args, options);
        const bool shown = child > 0 && WaitForMap(x, 10000);
        const double ms = MsSince(start);
        if (shown) {
            cpuMs[variant].push_back(CpuMs(child));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            startMs[variant].push_back(ms);
            rss[variant].push_back(static_cast<double>(RssKiB(child)) / 1024.0);
        } else {
            ++failed;
        }
        if (child > 0) {
            ::kill(child, SIGTERM);
            emu::WaitForExit(child);
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(x))
            std::free(event);
    }
    const Stats t0 = Summarise(startMs[0]);
    const Stats t1 = Summarise(startMs[1]);
    const Stats c0 = Summarise(cpuMs[0]);
    const Stats c1 = Summarise(cpuMs[1]);
    const Stats r0 = Summarise(rss[0]);
    const Stats r1 = Summarise(rss[1]);
    std::printf("cold start to the window mapped, Xvfb %s (%zu + %zu runs, alternating; %d failed)\n",
                name.c_str(), startMs[0].size(), startMs[1].size(), failed);
    std::printf("  tq580 against tq580-emu         median %.1f ms  p90 %.1f ms\n", t0.median, t0.p90);
    std::printf("  bare Qt window, one picture     median %.1f ms  p90 %.1f ms\n", t1.median, t1.p90);
    if (t1.median > 0) std::printf("  ratio of medians: %.2fx (goal 1.3x or less)\n", t0.median / t1.median);
    std::printf("CPU time until mapped\n");
    std::printf("  tq580                           median %.1f ms  p90 %.1f ms\n", c0.median, c0.p90);
    std::printf("  bare Qt window, one picture     median %.1f ms  p90 %.1f ms\n", c1.median, c1.p90);
    if (c1.median > 0) std::printf("  ratio of medians: %.2fx (goal 1.5x or less)\n", c0.median / c1.median);
    std::printf("resident memory once shown\n");
    std::printf("  tq580                           median %.1f MiB  p90 %.1f MiB (goal 35 MiB or less)\n",
                r0.median, r0.p90);
    std::printf("  bare Qt window, one picture     median %.1f MiB  p90 %.1f MiB\n", r1.median, r1.p90);
    if (r1.median > 0) std::printf("  ratio of medians: %.2fx\n", r0.median / r1.median);

    if (bus > 0) {
        ::kill(bus, SIGTERM);
        emu::WaitForExit(bus);
    }
    xcb_disconnect(x);
    ::kill(xvfb, SIGTERM);
    emu::WaitForExit(xvfb);
}

// The floor: a frameless Qt window that decodes one picture and shows it.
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

int BareWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    PictureWindow window(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    window.show();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return BareWindow(argc, argv);
    const fs::path folder = MakeProgramFolder();
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        HoverRepaint(folder);
    }
    ColdStart(folder, fs::read_symlink("/proc/self/exe").string());
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
