// The main window's costs, each beside a baseline measured in the same run,
// the two alternating:
//  1. hover repaint: moving between two hot spots repaints the changed spots
//     from the picture cache, against repainting the whole frame with every
//     picture decoded again (the paint without a cache), offscreen;
//  2. show to the first frame: a show after the window was hidden to the tray
//     (its pictures dropped, decoded again), after that drop and the trim of
//     the files' pages (mapped again by page faults), against a show of the
//     window kept warm (hidden and shown in one turn), and kept warm but for
//     its backing store (the drop's step that makes it again), offscreen and
//     again on the cold start's Xvfb, where the store made again is shared
//     memory with the X server;
//  3. cold start, memory shown, hidden and shown again, under a private Xvfb
//     against a bare Qt window (bench/window/cold_start.h).
// Prints median and p90 of each and the ratios of the medians.
// Usage: bench_window [--runs N] [--hidden-seconds N] [--hidden-runs N] [--other-tq580 PATH]
#include "app/controller.h"
#include "app/system_parts.h"
#include "bench/common/percentile.h"
#include "bench/window/cold_start.h"
#include "gui/main_window.h"
#include "platform/free_memory.h"
#include "skin/main_spots.h"
#include "tests/common/paint_counter.h"
#include "tests/common/silent_parts.h"
#include "tests/common/window_program.h"
#include "tools/emu/emu_process.h"

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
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

void HoverRepaint(gui::CZEP_VIdedaDlg& window, test::PaintCounter& counter) {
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
        // What a paint leaves for after its frame (the pictures it decoded
        // packed) runs before the next move, outside the times: it follows a
        // decode, which only the baseline makes at every move.
        QCoreApplication::processEvents();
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
    std::printf("  changed spots from the cache    median %.3f ms  p90 %.3f ms (goal 0.3 ms or less)\n",
                c.median, c.p90);
    std::printf("  whole frame, pictures decoded   median %.3f ms  p90 %.3f ms\n", d.median, d.p90);
    if (c.median > 0) std::printf("  ratio of medians: %.1fx\n", d.median / c.median);
}

// From show() to the end of the first paint, and the page faults on the way
// (the whole process's): after the window stayed hidden past its drop (its
// pictures dropped; the delay is cut to nothing here), after the drop and
// the trim of the files' pages that follows a longer hide, and against a hide
// and show in one turn, which keeps everything. The three take turns.
void ShowToFirstFrame(gui::CZEP_VIdedaDlg& window, test::PaintCounter& counter, const char* where) {
    enum Variant { Dropped, Trimmed, Kept, KeptWithoutPixels, kVariants };
    const char* names[] = {"after hiding to the tray (drop)", "after the drop and the trim",
                           "kept warm (hide and show)", "kept warm, its pixels let go"};
    std::vector<double> ms[kVariants];
    // The work the frame left for after it (the decoded pictures packed),
    // done before the next show.
    std::vector<double> afterMs[kVariants];
    std::vector<double> minorFaults[kVariants];
    std::vector<double> majorFaults[kVariants];
    int missed = 0;
    constexpr int kRounds = 40;
    window.setHiddenTrimDelay(std::chrono::hours(1)); // the bench trims itself, when it should
    for (int i = 0; i < kVariants * kRounds; ++i) {
        const auto variant = static_cast<Variant>(i % kVariants);
        const bool warm = variant == Kept || variant == KeptWithoutPixels;
        window.hide();
        // Past the delay the hidden window lets go; a show before it keeps all.
        const auto hidden = Clock::now();
        while (!warm && window.page().pictures().size() > 0 &&
               Clock::now() - hidden < std::chrono::milliseconds(500))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (variant == Trimmed) platform::TrimFilePages();
        // The one step of the drop alone: the backing store made again.
        if (variant == KeptWithoutPixels) window.backingStore()->resize(QSize(1, 1));
        const bool droppedNow = window.page().pictures().size() == 0;
        const int before = counter.paints;
        rusage usageBefore{};
        ::getrusage(RUSAGE_SELF, &usageBefore);
        const auto start = Clock::now();
        window.show();
        const auto deadline = start + std::chrono::seconds(2);
        while (counter.paints == before && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double took = MsSince(start);
        rusage usageAfter{};
        ::getrusage(RUSAGE_SELF, &usageAfter);
        const auto after = Clock::now();
        QCoreApplication::processEvents();
        const double afterFrame = MsSince(after);
        if (counter.paints == before || droppedNow == warm) {
            ++missed;
            continue;
        }
        ms[variant].push_back(took);
        afterMs[variant].push_back(afterFrame);
        minorFaults[variant].push_back(static_cast<double>(usageAfter.ru_minflt - usageBefore.ru_minflt));
        majorFaults[variant].push_back(static_cast<double>(usageAfter.ru_majflt - usageBefore.ru_majflt));
    }
    std::printf("show to the first frame, %s (%zu + %zu + %zu + %zu shows, taking turns; %d missed)\n", where,
                ms[0].size(), ms[1].size(), ms[2].size(), ms[3].size(), missed);
    for (int v = 0; v < kVariants; ++v) {
        const Stats t = Summarise(ms[v]);
        const Stats minor = Summarise(minorFaults[v]);
        const Stats major = Summarise(majorFaults[v]);
        const Stats work = Summarise(afterMs[v]);
        std::printf("  %-32s median %.3f ms  p90 %.3f ms; page faults minor %.0f (p90 %.0f), major %.0f "
                    "(p90 %.0f); after the frame %.3f ms (p90 %.3f)\n",
                    names[v], t.median, t.p90, minor.median, minor.p90, major.median, major.p90, work.median,
                    work.p90);
    }
    const double kept = Summarise(ms[Kept]).median;
    const double dropped = Summarise(ms[Dropped]).median;
    if (kept > 0) std::printf("  ratio of medians, drop / warm: %.2fx\n", dropped / kept);
    if (kept > 0)
        std::printf("  ratio of medians, warm without its pixels / warm: %.2fx\n",
                    Summarise(ms[KeptWithoutPixels]).median / kept);
    if (dropped > 0)
        std::printf("  ratio of medians, drop and trim / drop: %.2fx\n",
                    Summarise(ms[Trimmed]).median / dropped);
}

// The window on the platform Qt started with: the hover repaint (`hover`)
// and the show to the first frame.
void MeasureWindow(const fs::path& folder, bool hover, const char* where) {
    emu::EmulatorProcess emu((kProgramDir / "tq580-emu").string());
    test::NoPrompts prompts;
    Controller controller(ProgramFiles::Portable(folder),
                          test::EmulatorParts(emu, std::make_unique<test::NoDesktop>()), prompts);
    gui::CZEP_VIdedaDlg window(controller, prompts);
    if (window.initialise()) {
        std::printf("%s: the window did not start\n", where);
        return;
    }
    window.showMainWindow();
    if (!QTest::qWaitForWindowExposed(&window)) return;
    test::PaintCounter counter;
    window.installEventFilter(&counter);
    window.setHiddenDropDelay(std::chrono::milliseconds(0));
    if (hover) HoverRepaint(window, counter);
    ShowToFirstFrame(window, counter, where);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare-window") == 0) return bench::BareWindow(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--show-on-x11") == 0) {
        // Started by the cold start under its Xvfb (DISPLAY and the xcb platform set).
        QApplication app(argc, argv);
        MeasureWindow(argv[2], false, "under Xvfb");
        return 0;
    }
    bench::ColdStartOptions options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--runs") == 0 && value > 0) {
            options.runs = value;
        } else if (std::strcmp(argv[i], "--hidden-seconds") == 0 && value >= 0) {
            options.hiddenSeconds = value;
        } else if (std::strcmp(argv[i], "--hidden-runs") == 0 && value >= 0) {
            options.hiddenRuns = value;
        } else if (std::strcmp(argv[i], "--other-tq580") == 0) {
            options.otherTq580 = fs::absolute(argv[i + 1]);
        } else {
            std::fprintf(stderr, "usage: bench_window [--runs N] [--hidden-seconds N] [--hidden-runs N] "
                                 "[--other-tq580 PATH]\n");
            return 2;
        }
    }
    const fs::path folder = MakeProgramFolder();
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        MeasureWindow(folder, true, "offscreen");
    }
    bench::ColdStart(kProgramDir, folder, fs::read_symlink("/proc/self/exe").string(), options);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
