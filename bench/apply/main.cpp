// What an apply costs in the settings file, without a mouse attached:
//   one      ApplySettings: one atomic rewrite holding [Init] CurConfig,
//            [Config6] and the profile's section;
//   three    the previous way: CurConfig, [Config6] and the profile's section
//            each in a rewrite of its own;
//   per key  each of the 49 values in a rewrite of its own, as per-key
//            profile-string writes do.
// The three run in turn, round after round, on the same full settings file,
// in a folder on disk (TMPDIR) and, when present, in /dev/shm (memory: the
// cost without waiting for the disk). Prints median and p90 per way in ms.
//
// Run: bench_apply [ROUNDS]   (default 20)
#include "platform/file_io.h"
#include "settings/apply.h"
#include "settings/settings_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace tq580;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class NoDesktop final : public DesktopPointer {
  public:
    std::optional<int> pointerSpeed() override { return std::nullopt; }
    bool setPointerSpeed(int) override { return false; }
    std::optional<int> wheelScrollLines() override { return std::nullopt; }
    bool setWheelScrollLines(int) override { return false; }
};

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

void Measure(const fs::path& folder, int rounds) {
    const fs::path file = folder / "config.ini";
    WriteFullSettingsFile(file);
    DeviceLink link; // no mouse: every send is refused at once
    FeatureReport report;
    NoDesktop desktop;
    MouseSettings settings;
    loadFactoryValues(settings);
    settings.currentProfile = 2;

    std::vector<Way> ways = {
        {"one rewrite (apply)",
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
    for (int round = 0; round < rounds; ++round) {
        for (auto& way : ways) {
            settings.fireTime = 10 + round % 200; // every write changes the file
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
        std::printf("  %-22s median %8.3f ms  p90 %8.3f ms  median / apply's %6.1f\n", way.name, median,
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
        std::error_code ec;
        fs::remove_all(tmpl, ec);
    }
}
