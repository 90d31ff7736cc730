// What an apply costs in the settings file, without a mouse attached:
//   one      ApplySettings: one atomic rewrite holding [Init] CurConfig,
//            [Config6] and the profile's section, the folder synced after the
//            rename so that it outlasts a power loss;
//   atomic   the same without the folder's sync (start-up's push, a press
//            of the mouse: written again anyway);
//   same     an apply that changes nothing in the file (every start): no
//            rewrite;
//   three    the previous way: CurConfig, [Config6] and the profile's section
//            each in a rewrite of its own;
//   per key  each of the 49 values in a rewrite of its own, as per-key
//            profile-string writes do.
// The three run in turn, round after round, on the same full settings file,
// in a folder on disk (TMPDIR) and, when present, in /dev/shm (memory: the
// cost without waiting for the disk). Prints median and p90 per way in ms.
//
// Then the cost against the file's size: the settings file as the program
// keeps it (about 5 KB) against the same file behind 100 000 sections the
// program does not know (about 5 MB), alternating, in both folders:
//   read   the file's bytes through the file store (the floor);
//   start  what start-up takes from it (Controller::loadSettings);
//   apply  ApplySettings' one rewrite.
// The goal is linear cost: the 5 MB time within 3x the 5 KB time plus the
// 5 MB file's read time.
//
// Run: bench_apply [ROUNDS]   (default 20)
#include "app/controller.h"
#include "app/program.h"
#include "bench/common/percentile.h"
#include "platform/file_io.h"
#include "settings/apply.h"
#include "settings/settings_file.h"
#include "tests/common/silent_parts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace tq580;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A settings file as the program keeps it: [Init], seven profile sections and
// five factory sections.
void WriteFullSettingsFile(const fs::path& file) {
    MouseSettings s;
    loadFactoryValues(s);
    std::vector<ini::SectionEntries> sections = {CurrentProfileSection(1), {"Init", {{"VER_SEL", "1"}}}};
    for (int p = 1; p <= 7; ++p)
        sections.push_back(SettingsSection(s, p));
    for (const char* factory : {"CfgReset2", "CfgReset3", "CfgReset4", "CfgReset5", "CfgReset_EN5"})
        sections.push_back({factory, SettingsKeyValues(s)});
    (void)ini::WriteProfileSections(file, sections);
}

struct Way {
    const char* name;
    std::function<bool(MouseSettings&)> run;
    std::vector<double> ms;
};

double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

double Ms(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The full settings file behind `unknownSections` sections of 50 bytes each.
void WriteSettingsFile(const fs::path& file, int unknownSections) {
    std::string bytes;
    char line[64];
    for (int i = 0; i < unknownSections; ++i) {
        std::snprintf(line, sizeof line, "[Unknown%06d]\nkey=a value the program does not read %04d\n", i,
                      i % 10000);
        bytes += line;
    }
    const fs::path tail = file.parent_path() / "tail.ini";
    WriteFullSettingsFile(tail);
    std::string settings;
    (void)ini::ReadFileBytes(tail, settings);
    fs::remove(tail);
    bytes += settings;
    (void)ini::Files().update(
        file, [&](const std::optional<std::string>&) { return std::optional<std::string>(bytes); },
        ini::Durability::Durable);
}

double ThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Wall and CPU time of each run: on a loaded machine the wall time mostly
// shows the wait for a core, the CPU time what the work costs.
struct Samples {
    std::vector<double> wall, cpu;
    template <typename Run> auto time(Run run) {
        const auto start = Clock::now();
        const double cpuStart = ThreadCpuMs();
        auto result = run();
        cpu.push_back(ThreadCpuMs() - cpuStart);
        wall.push_back(Ms(start));
        return result;
    }
};

struct SizeCase {
    fs::path folder;
    Samples read, start, apply;
};

void MeasureSizes(const fs::path& base, int rounds) {
    SizeCase cases[] = {{base / "small", {}, {}, {}}, {base / "large", {}, {}, {}}};
    fs::create_directories(cases[0].folder);
    fs::create_directories(cases[1].folder);
    WriteSettingsFile(SettingsFilePath(cases[0].folder), 0);
    WriteSettingsFile(SettingsFilePath(cases[1].folder), 100000);
    test::NoPrompts prompts;
    DeviceLink link;
    FeatureReport report;
    test::NoDesktop desktop;
    for (int round = 0; round < rounds; ++round) {
        for (auto& c : cases) {
            const fs::path file = SettingsFilePath(c.folder);
            std::string bytes;
            const bool read = c.read.time([&] { return ini::ReadFileBytes(file, bytes).ok(); });
            Controller controller(ProgramFiles::Portable(c.folder), ControllerParts{}, prompts);
            const bool loaded = c.start.time([&] { return controller.profiles().loadSettings().done(); });
            MouseSettings settings = controller.settings();
            settings.fireTime = 10 + round % 200; // every write changes the file
            const bool saved = c.apply.time(
                [&] { return ApplySettings(file, settings, link, report, desktop, {}).fileSaved.ok(); });
            if (!read || !loaded || !saved) {
                std::fprintf(stderr, "bench_apply: cannot use %s\n", file.c_str());
                std::exit(1);
            }
        }
    }
    std::printf("\nsmall against large settings file, %s (%d rounds; %ju and %ju bytes)\n",
                base.parent_path().c_str(), rounds,
                static_cast<std::uintmax_t>(fs::file_size(SettingsFilePath(cases[0].folder))),
                static_cast<std::uintmax_t>(fs::file_size(SettingsFilePath(cases[1].folder))));
    std::printf("  %-11s %21s %21s %11s  %s\n", "ms", "small median / p90", "large median / p90",
                "large/small", "goal: large <= 3 x small + large's read");
    auto med = [](const std::vector<double>& v) { return bench::Percentile(v, 0.5); };
    auto p90 = [](const std::vector<double>& v) { return bench::Percentile(v, 0.9); };
    auto row = [&](const char* name, Samples SizeCase::*samples, bool goal) {
        for (auto [clock, values] : {std::pair{"wall", &Samples::wall}, std::pair{"cpu", &Samples::cpu}}) {
            const auto& small = (cases[0].*samples).*values;
            const auto& large = (cases[1].*samples).*values;
            std::printf("  %-6s %-4s %9.3f / %9.3f %9.3f / %9.3f %10.1fx", name, clock, med(small),
                        p90(small), med(large), p90(large), med(large) / med(small));
            if (goal) {
                const double bound = 3 * med(small) + med(cases[1].read.*values);
                std::printf("  %.3f %s", bound, med(large) <= bound ? "met" : "MISSED");
            }
            std::printf("\n");
        }
    };
    row("read", &SizeCase::read, false);
    row("start", &SizeCase::start, true);
    row("apply", &SizeCase::apply, true);
}

void Measure(const fs::path& folder, int rounds) {
    const fs::path file = folder / "config.ini";
    WriteFullSettingsFile(file);
    DeviceLink link; // no mouse: every send is refused at once
    FeatureReport report;
    test::NoDesktop desktop;
    MouseSettings settings;
    loadFactoryValues(settings);
    settings.currentProfile = 2;

    std::vector<Way> ways = {
        {"one rewrite (apply)",
         [&](MouseSettings& s) { return ApplySettings(file, s, link, report, desktop, {}).fileSaved.ok(); },
         {}},
        {"one rewrite, atomic only",
         [&](MouseSettings& s) {
             return ApplySettings(file, s, link, report, desktop, {}, {}, ini::Durability::Atomic)
                 .fileSaved.ok();
         },
         {}},
        {"apply, nothing changed",
         // Right after the atomic way, with the same settings.
         [&](MouseSettings& s) { return ApplySettings(file, s, link, report, desktop, {}).fileSaved.ok(); },
         {}},
        {"three rewrites",
         [&](MouseSettings& s) {
             const auto profile = s.currentProfile.load();
             return WriteCurrentProfile(file, profile).ok() && SaveSettings(file, s, 6).ok() &&
                    SaveSettings(file, s, profile).ok();
         },
         {}},
        {"rewrite per key",
         [&](MouseSettings& s) {
             bool ok = WriteCurrentProfile(file, s.currentProfile.load()).ok();
             for (int section : {6, s.currentProfile.load()})
                 for (const auto& kv : SettingsKeyValues(s))
                     ok = ini::WriteProfileString(file, ProfileSectionName(section), kv.key, kv.value).ok() &&
                          ok;
             return ok;
         },
         {}},
    };
    int write = 0;
    for (int round = 0; round < rounds; ++round) {
        for (auto& way : ways) {
            // Every way but the unchanged one writes a value the file does not hold yet.
            if (std::string_view(way.name) != "apply, nothing changed")
                settings.fireTime = 10 + write++ % 290;
            const auto start = Clock::now();
            if (!way.run(settings)) {
                std::fprintf(stderr, "bench_apply: cannot write %s\n", file.c_str());
                std::exit(1);
            }
            way.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    std::printf("%s (%d rounds)\n", folder.parent_path().c_str(), rounds);
    const double base = Quantile(ways[0].ms, 0.5);
    for (const auto& way : ways) {
        const double median = Quantile(way.ms, 0.5);
        std::printf("  %-26s median %8.3f ms  p90 %8.3f ms  median / apply's %6.1f\n", way.name, median,
                    Quantile(way.ms, 0.9), median / base);
    }
}

} // namespace

int main(int argc, char** argv) {
    tq580::platform::UseSystemFileStore();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    std::vector<fs::path> bases = {fs::temp_directory_path()};
    if (fs::is_directory("/dev/shm") && ::access("/dev/shm", W_OK) == 0) bases.emplace_back("/dev/shm");
    for (const auto& base : bases) {
        std::string tmpl = (base / "tq580-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) continue;
        Measure(tmpl, rounds);
        MeasureSizes(tmpl, rounds);
        std::error_code ec;
        fs::remove_all(tmpl, ec);
    }
}
