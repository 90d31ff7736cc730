// The main window's outline before the map: read from the outline stored
// beside the shipped mask against decoding the mask picture, alternated in
// one run. Each sample is one whole load as the window does it (the files
// read, checked, parsed or decoded, the region built); wall time and the
// process's CPU time, which counts the threads a decode spreads its
// conversion over.
//
// Usage: bench_outline [rounds]   (default 301)
#include "bench/common/machine_load.h"
#include "bench/common/percentile.h"
#include "skin/qt/mask_region.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

using namespace tq580;

const std::filesystem::path kSkinFolder = MakeSkinFolder(TQ580_PROGRAM_DIR);

double ProcessCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double WallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Samples {
    std::vector<double> wall, cpu;
};

void Row(const char* what, const std::vector<double>& v) {
    std::printf("  %-30s median %8.3f ms   p90 %8.3f ms\n", what, bench::Percentile(v, 0.5),
                bench::Percentile(v, 0.9));
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 301;
    // Pictures decode without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    const auto stored = ReadStoredMaskOutline(kSkinFolder, skin_pictures::MainMask);
    const auto decoded = DecodeMaskOutline(kSkinFolder, skin_pictures::MainMask);
    if (!stored || !decoded || stored->region != decoded->region) {
        std::printf("the stored outline of %s is missing or differs from the decoded one\n",
                    (kSkinFolder / "main_mask.jpg").c_str());
        return 1;
    }
    const double loadBefore = bench::LoadAverage();
    const bench::StolenTime stolen;
    Samples samples[2]; // 0 stored, 1 decoded
    for (int i = 0; i < rounds; ++i) {
        for (int k = 0; k < 2; ++k) {
            const int variant = (i + k) % 2; // each round starts with the other
            const double wall = WallMs();
            const double cpu = ProcessCpuMs();
            const auto outline = variant == 0 ? LoadMaskOutline(kSkinFolder, skin_pictures::MainMask)
                                              : DecodeMaskOutline(kSkinFolder, skin_pictures::MainMask);
            const double cpuAfter = ProcessCpuMs();
            samples[variant].wall.push_back(WallMs() - wall);
            samples[variant].cpu.push_back(cpuAfter - cpu);
            if (!outline || outline->region != decoded->region) {
                std::printf("a load gave another outline\n");
                return 1;
            }
        }
    }
    std::printf("main window's outline, %d rounds of each, alternated (load average %.2f before, %.2f after; "
                "%.1f %% of the CPU time stolen by the host)\n",
                rounds, loadBefore, bench::LoadAverage(), stolen.stolenPercent());
    std::printf("wall time\n");
    Row("stored outline (as started)", samples[0].wall);
    Row("decoded picture", samples[1].wall);
    std::printf("  ratio of medians, stored / decoded: %.3fx\n",
                bench::Percentile(samples[0].wall, 0.5) / bench::Percentile(samples[1].wall, 0.5));
    std::printf("CPU time of the process\n");
    Row("stored outline (as started)", samples[0].cpu);
    Row("decoded picture", samples[1].cpu);
    std::printf("  ratio of medians, stored / decoded: %.3fx\n",
                bench::Percentile(samples[0].cpu, 0.5) / bench::Percentile(samples[1].cpu, 0.5));
    return 0;
}
