// The main page's hover repaint from its pictures as the window holds them
// (the over and down pictures cut to the page's spots, all packed at 3 bytes
// a pixel) against the whole pictures as decoded, the two alternating: each
// move between two hot spots loads the pictures the changed area uses
// through the cache and paints the area, offscreen. Also the pixels each
// way holds, and the cost of cutting and packing against a decode.
// Prints median and p90 of each and the ratios of the medians.
// Usage: bench_page_pictures [--rounds N]
#include "bench/common/percentile.h"
#include "skin/main_spots.h"
#include "skin/page_paint.h"
#include "skin/qt/page_painter.h"
#include "skin/qt/skin_picture.h"
#include "skin/qt/text_fonts.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace tq580;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Row(const char* label, const std::vector<double>& v) {
    std::printf("  %-44s median %.4f ms  p90 %.4f ms\n", label, bench::Percentile(v, 0.5),
                bench::Percentile(v, 0.9));
}

// One way of holding the main page's pictures: through its own cache, cut to
// the page's spots and packed or whole as decoded.
struct Holding {
    Holding(const std::filesystem::path& skinFolder, const SkinLayout& layout, SkinSize size, bool asShown)
        : folder(skinFolder), cut(asShown) {
        for (std::size_t role = 1; role < keep.size(); ++role)
            for (const PaintRect& r :
                 PictureAreas(layout, SkinPage::Main, static_cast<PaintPicture>(role), size))
                keep[role].emplace_back(r.x, r.y, r.width, r.height);
    }
    std::shared_ptr<const PagePicture> load(PaintPicture role) {
        const auto at = static_cast<std::size_t>(role);
        const bool parts = cut && role != PaintPicture::Normal;
        return cache.loadForPage(folder, PictureName(SkinPage::Main, role), 1, parts ? &keep[at] : nullptr);
    }
    std::size_t bytes() {
        std::size_t total = 0;
        for (std::size_t role = 0; role < 3; ++role)
            if (const auto picture = load(static_cast<PaintPicture>(role))) total += picture->bytes();
        return total;
    }

    std::filesystem::path folder;
    bool cut;
    std::array<std::vector<QRect>, 5> keep;
    SkinPictureCache cache;
};

} // namespace

int main(int argc, char** argv) {
    int rounds = 2000;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0 && std::atoi(argv[i + 1]) > 0)
            rounds = std::atoi(argv[i + 1]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::filesystem::path skinFolder = MakeSkinFolder(TQ580_SOURCE_DIR "/data");
    SkinLayout layout;
    if (!LoadAllLayouts(layout, skinFolder, 1, {})) {
        std::printf("the shipped layouts did not load\n");
        return 1;
    }
    const SkinSize size{800, 640};
    MouseSettings settings;
    loadFactoryValues(settings);
    settings.currentProfile = 1;
    const MacroStore macros;
    const TextFonts fonts = MakeTextFonts();
    const TextMeasure measure = MeasureWith(fonts.english());
    // The two plans of a move between Apply and Save, and the area it repaints.
    std::array<std::vector<PaintStep>, 2> plans;
    for (int i = 0; i < 2; ++i) {
        UiState ui;
        ui.mainHover = i == 0 ? main_spot::Apply : main_spot::SaveProfile;
        plans[static_cast<std::size_t>(i)] = BuildPaintPlan({layout, ui, settings, macros, size, 1}, measure);
    }
    const QRegion area = RepaintArea(ChangedAreas(plans[0], plans[1]));

    Holding whole(skinFolder, layout, size, false);
    Holding shown(skinFolder, layout, size, true);
    (void)shown.bytes(); // decoded and cut, as the first frame does
    (void)shown.cache.packPagePictures();
    std::printf("main page pictures held: whole as decoded %.2f MiB, cut and packed %.2f MiB\n",
                static_cast<double>(whole.bytes()) / (1 << 20),
                static_cast<double>(shown.bytes()) / (1 << 20));

    QImage frame(size.width, size.height, QImage::Format_RGB32);
    std::array<std::vector<double>, 2> times;
    for (int i = 0; i < 4 * rounds; ++i) {
        // ABBA: each way first as often as second.
        const std::size_t way = (i % 4 == 0 || i % 4 == 3) ? 0 : 1;
        Holding& holding = way == 0 ? whole : shown;
        const auto& plan = plans[static_cast<std::size_t>(i / 4 % 2)];
        const auto start = Clock::now();
        std::array<std::shared_ptr<const PagePicture>, 5> loaded;
        for (PaintPicture role : PicturesUsed(plan, area))
            loaded[static_cast<std::size_t>(role)] = holding.load(role);
        {
            QPainter painter(&frame);
            painter.setClipRegion(area);
            PaintSteps(
                painter, plan, area,
                [&](PaintPicture role) { return loaded[static_cast<std::size_t>(role)].get(); },
                fonts.english());
        }
        times[way].push_back(MsSince(start));
    }
    std::printf("hover repaint of a move between two spots (%d rounds each, alternating)\n", 2 * rounds);
    Row("whole pictures as decoded", times[0]);
    Row("cut to the spots and packed", times[1]);
    std::printf("  ratio of medians, cut and packed / whole: %.2fx\n",
                bench::Percentile(times[1], 0.5) / bench::Percentile(times[0], 0.5));

    // The down picture decoded, against decoded and cut, and decoded, cut and packed.
    std::array<std::vector<double>, 3> loads;
    for (int i = 0; i < 3 * 60; ++i) {
        const int way = i % 3;
        Holding holding(skinFolder, layout, size, way > 0);
        const auto start = Clock::now();
        (void)holding.load(PaintPicture::Down);
        if (way == 2) (void)holding.cache.packPagePictures();
        loads[static_cast<std::size_t>(way)].push_back(MsSince(start));
    }
    std::printf("the down picture loaded (60 each, taking turns)\n");
    Row("decoded whole", loads[0]);
    Row("decoded and cut", loads[1]);
    Row("decoded, cut and packed", loads[2]);
    std::printf("  ratio of medians, cut / whole: %.2fx, cut and packed / whole: %.2fx\n",
                bench::Percentile(loads[1], 0.5) / bench::Percentile(loads[0], 0.5),
                bench::Percentile(loads[2], 0.5) / bench::Percentile(loads[0], 0.5));
    return 0;
}
