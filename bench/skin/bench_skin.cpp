// Window outline from a mask picture: the banded one-pass build against one
// region operation per light pixel; and a cached picture load against a fresh
// decode.
#include "skin/qt/mask_region.h"
#include "skin/qt/skin_picture.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace tq580;

// A window-like mask: a dark rounded body with a light surround, a few light
// holes and a speckled dark border band (pixels either side of the threshold).
QImage WindowMask(int width, int height) {
    QImage mask(width, height, QImage::Format_RGB32);
    const int radius = height / 8;
    std::uint32_t state = 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int dx = std::max({radius - x, x - (width - 1 - radius), 0});
            const int dy = std::max({radius - y, y - (height - 1 - radius), 0});
            const int inset = std::min({x, y, width - 1 - x, height - 1 - y});
            bool dark = dx * dx + dy * dy <= radius * radius && inset >= height / 40;
            if (dark && inset < height / 40 + 6) {
                state = state * 1664525u + 1013904223u;
                dark = (state >> 28) % 4 != 0;
            }
            const bool hole = (x / 40) % 5 == 2 && (y / 30) % 4 == 1;
            mask.setPixel(x, y, dark && !hole ? qRgb(30, 30, 30) : qRgb(240, 240, 240));
        }
    }
    return mask;
}

// The original method: start from the whole rectangle and remove each light
// pixel with an exclusive-or of a 1 x 1 rectangle, column by column.
QRegion PerPixelMaskRegion(const QImage& mask) {
    QRegion region(0, 0, mask.width(), mask.height());
    for (int x = 0; x < mask.width(); ++x) {
        for (int y = 0; y < mask.height(); ++y) {
            const QRgb c = mask.pixel(x, y);
            if (qRed(c) > 100 && qGreen(c) > 100 && qBlue(c) > 100) region = region.xored(QRect(x, y, 1, 1));
        }
    }
    return region;
}

void BM_BuildMaskRegion(benchmark::State& state) {
    const QImage mask = WindowMask(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildMaskRegion(mask));
}

void BM_PerPixelMaskRegion(benchmark::State& state) {
    const QImage mask = WindowMask(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (PerPixelMaskRegion(mask) != BuildMaskRegion(mask)) state.SkipWithError("regions differ");
    for (auto _ : state)
        benchmark::DoNotOptimize(PerPixelMaskRegion(mask));
}

BENCHMARK(BM_BuildMaskRegion)->Args({1066, 790})->Args({266, 197})->Unit(benchmark::kMillisecond);
// Per pixel, the full-size mask takes seconds: one timed run.
BENCHMARK(BM_PerPixelMaskRegion)->Args({266, 197})->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PerPixelMaskRegion)->Args({1066, 790})->Unit(benchmark::kMillisecond)->Iterations(1);

// A 1066 x 790 JPEG frame picture in a fresh folder.
class PictureFolder {
  public:
    PictureFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tq580-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
        QImage frame = WindowMask(1066, 790);
        for (int y = 0; y < frame.height(); y += 3)
            for (int x = 0; x < frame.width(); x += 2)
                frame.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
        frame.save(QString::fromStdString((path_ / "main_normal.jpg").string()), "JPG", 90);
    }
    ~PictureFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

void BM_LoadSkinPicture(benchmark::State& state) {
    PictureFolder folder;
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadSkinPicture(folder.path(), "/main_normal.jpg"));
}

void BM_CachedSkinPicture(benchmark::State& state) {
    PictureFolder folder;
    SkinPictureCache cache;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.load(folder.path(), "/main_normal.jpg"));
}

BENCHMARK(BM_LoadSkinPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedSkinPicture)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
