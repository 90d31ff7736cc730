// Cost of the settings file operations on a full settings file (init, seven
// profile sections, five factory sections) and of reading many keys of a
// layout-sized file key by key versus through one parsed document.
// Run: bench_settings --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "ini/profile_strings.h"
#include "settings/settings_file.h"

#include "platform/file_io.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace tq580;

// Gives each benchmark its own temporary folder: mkdtemp fills in the XXXXXX in place, and if it
// fails the path stays empty. The destructor deletes the folder and everything in it, and the
// error_code overload keeps a failed removal from throwing.
struct BenchFolder {
    std::filesystem::path path;
    BenchFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tq580-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr) path = tmpl;
    }
    ~BenchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

std::filesystem::path FullSettingsFile(const BenchFolder& folder) {
    auto file = folder.path / "config.ini";
    // Deleting any earlier file first means every benchmark builds the same contents from scratch.
    std::filesystem::remove(file);
    MouseSettings s;
    loadFactoryValues(s);
    (void)WriteCurrentProfile(file, 1);
    (void)WriteLanguageSetting(file, true);
    // Writes one section each for profiles 1 through 7, all from the same factory values.
    for (int p = 1; p <= 7; ++p)
        (void)SaveSettings(file, s, p);
    // Each of the five factory sections is added by reading the whole file, appending the section
    // text and writing the whole file back atomically.
    for (const char* factory : {"CfgReset2", "CfgReset3", "CfgReset4", "CfgReset5", "CfgReset_EN5"}) {
        std::string text = platform::ReadFile(file).value_or("");
        text += std::string("[") + factory + "]\nK0=1\nK1=2\nDPI_SET0=4\nFIRE_TIME=50\n";
        (void)platform::WriteFileAtomically(file, text);
    }
    return file;
}

// A layout-like file: 20 sections of 50 keys.
std::string LayoutText() {
    // Builds 20 sections of 50 keys, 1000 key lines in all, and every value is the same string
    // "10,20,30,40,label".
    std::string text;
    for (int s = 0; s < 20; ++s) {
        text += "[SECTION" + std::to_string(s) + "]\n";
        for (int k = 0; k < 50; ++k)
            text += "KEY" + std::to_string(k) + "=10,20,30,40,label\n";
    }
    return text;
}

void BM_LoadSettings(benchmark::State& state) {
    BenchFolder folder;
    auto file = FullSettingsFile(folder);
    MouseSettings s;
    // Every iteration loads profile 3 into the same settings object, and DoNotOptimize on fireTime
    // keeps the load from being optimised away.
    for (auto _ : state) {
        LoadSettings(file, s, 3, false, 1);
        benchmark::DoNotOptimize(s.fireTime);
    }
}
BENCHMARK(BM_LoadSettings);

// Includes the temporary file, fsync and rename of every write.
void BM_SaveSettings(benchmark::State& state) {
    BenchFolder folder;
    auto file = FullSettingsFile(folder);
    MouseSettings s;
    loadFactoryValues(s);
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveSettings(file, s, 3));
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMicrosecond);

void BM_SaveDpiLevel(benchmark::State& state) {
    BenchFolder folder;
    auto file = FullSettingsFile(folder);
    MouseSettings s;
    for (auto _ : state)
        benchmark::DoNotOptimize(SaveDpiLevel(file, s, 3));
}
BENCHMARK(BM_SaveDpiLevel)->Unit(benchmark::kMicrosecond);

// Each iteration makes 100 lookups: k % 50 runs through KEY0 to KEY49 twice, and every call is
// given only the file path.
void BM_ManyKeysOneByOne(benchmark::State& state) {
    BenchFolder folder;
    auto file = folder.path / "layout.ini";
    (void)platform::WriteFileAtomically(file, LayoutText());
    for (auto _ : state)
        for (int k = 0; k < 100; ++k)
            benchmark::DoNotOptimize(
                ini::GetProfileString(file, "SECTION7", "KEY" + std::to_string(k % 50), 64));
}
BENCHMARK(BM_ManyKeysOneByOne)->Unit(benchmark::kMicrosecond);

void BM_ManyKeysThroughDocument(benchmark::State& state) {
    BenchFolder folder;
    auto file = folder.path / "layout.ini";
    (void)platform::WriteFileAtomically(file, LayoutText());
    // The load is inside the timed loop, so each iteration costs one parse plus the same 100
    // lookups as the key-by-key benchmark.
    for (auto _ : state) {
        auto doc = ini::IniDocument::Load(file);
        for (int k = 0; k < 100; ++k)
            benchmark::DoNotOptimize(doc.get("SECTION7", "KEY" + std::to_string(k % 50), 64));
    }
}
BENCHMARK(BM_ManyKeysThroughDocument)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
