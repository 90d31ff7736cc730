// The English main page's labels drawn by a fresh process, "中文" included,
// two comparisons, the two ways of each alternating:
//  1. the label's two glyphs built in, against the English font falling back
//     to the system's CJK face for them: CPU time from the QGuiApplication to
//     the drawn labels, and the resident set after;
//  2. the English font made as the program makes it (the families list from
//     its first installed face, one size asked of the font database and its
//     neighbours measured on the same face resized), against the families
//     list as it was (absent faces first) and a font database lookup for each
//     size tried: CPU time from the loaded font database to the measured and
//     drawn labels, and the font matches and fallback sorts fontconfig made;
// and, with no baseline, where a fresh process's first text spends its CPU
// time: fontconfig's configuration read and parsed, its font caches loaded,
// the QGuiApplication, Qt's font database filled from fontconfig, the first
// font (a match and a fallback sort), another size of it through the font
// database and the same size as the face resized.
// Median and p90 of each.
// Usage: bench_text_fonts [--runs N]
#include "bench/common/percentile.h"
#include "skin/qt/text_fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

// fontconfig's font matches and fallback sorts, counted on their way from Qt
// (which this program's definitions stand before) to fontconfig.
static int gMatches = 0;
static int gSorts = 0;

extern "C" FcPattern* FcFontMatch(FcConfig* config, FcPattern* pattern, FcResult* result) {
    using Match = FcPattern* (*)(FcConfig*, FcPattern*, FcResult*);
    static const auto real = reinterpret_cast<Match>(dlsym(RTLD_NEXT, "FcFontMatch"));
    ++gMatches;
    return real(config, pattern, result);
}

extern "C" FcFontSet* FcFontSort(FcConfig* config, FcPattern* pattern, FcBool trim, FcCharSet** csp,
                                 FcResult* result) {
    using Sort = FcFontSet* (*)(FcConfig*, FcPattern*, FcBool, FcCharSet**, FcResult*);
    static const auto real = reinterpret_cast<Sort>(dlsym(RTLD_NEXT, "FcFontSort"));
    ++gSorts;
    return real(config, pattern, trim, csp, result);
}

// The label font's resource, as the program's English font loads it.
static int AddLanguageLabelFont() {
    Q_INIT_RESOURCE(tq580_fonts);
    return QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/tq580-language-label.ttf"));
}

namespace {

using namespace tq580;

const char* const kMainPageLabels[] = {
    "Save",   "Profile", "Hide",      "Apply", "Main",    "Advanced",          "Lighting",
    "Import", "Export",  "Reset All", "中文",  "English", "Button Assignment", "DPI Steps"};

struct Stats {
    double median = 0;
    double p90 = 0;
};

Stats Summarise(const std::vector<double>& v) {
    return {bench::Percentile(v, 0.5), bench::Percentile(v, 0.9)};
}

void Print(const char* what, const char* unit, const std::vector<double>& way,
           const std::vector<double>& baseline, const char* wayName, const char* baselineName) {
    const Stats w = Summarise(way);
    const Stats b = Summarise(baseline);
    std::printf("%s (%zu + %zu, alternating)\n", what, way.size(), baseline.size());
    std::printf("  %-34s median %.3f %s  p90 %.3f %s\n", wayName, w.median, unit, w.p90, unit);
    std::printf("  %-34s median %.3f %s  p90 %.3f %s\n", baselineName, b.median, unit, b.p90, unit);
    if (w.median > 0) std::printf("  ratio of medians (baseline / way): %.2fx\n", b.median / w.median);
}

double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double ResidentMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// The main page's labels measured and drawn with `font`, as the window does;
// the picture drawn (kept by the caller while it reads its resident set).
QImage MeasureAndDrawTheLabels(const QFont& font, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    int y = 0;
    for (const char* label : kMainPageLabels) {
        const QString text = QString::fromUtf8(label);
        (void)QFontMetrics(font).horizontalAdvance(text);
        painter.drawText(10, y += 16, text);
    }
    painter.end();
    return image;
}

// The child: draws the English main page's labels and writes "cpu rss".
int Labels(int argc, char** argv, bool builtIn, int fd) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const double start = CpuMs();
    QFont font;
    if (builtIn) {
        font = MakeEnglishTextFont();
    } else {
        // The English font without the label's glyphs: the system's CJK face stands in.
        font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                          QStringLiteral("Noto Sans Mono"), QStringLiteral("Liberation Mono")});
        font.setStyleHint(QFont::TypeWriter);
        font.setWeight(QFont::Normal);
        font.setFixedPitch(true);
        font = FitTextFont(font, kEnglishFontHeight, QLatin1Char('0'), kEnglishFontWidth);
    }
    const QImage drawn = MeasureAndDrawTheLabels(font, 800, 640);
    const std::string out = std::to_string(CpuMs() - start) + " " + std::to_string(ResidentMiB());
    return write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 1;
}

// The fit as it was: the families list with the absent faces first and the
// label's face last, and a font database lookup for each size from the cell
// height down.
QFont SizeBySizeEnglishFont() {
    QFont font;
    QStringList families{QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                         QStringLiteral("Noto Sans Mono"), QStringLiteral("Liberation Mono")};
    if (const QStringList label = QFontDatabase::applicationFontFamilies(AddLanguageLabelFont());
        !label.isEmpty())
        families.append(label.first());
    font.setFamilies(families);
    font.setStyleHint(QFont::TypeWriter);
    font.setWeight(QFont::Normal);
    font.setFixedPitch(true);
    int size = kEnglishFontHeight;
    font.setPixelSize(size);
    while (size > 1 && QFontMetrics(font).height() > kEnglishFontHeight)
        font.setPixelSize(--size);
    const int natural = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
    if (natural > 0 && natural != kEnglishFontWidth)
        font.setStretch(static_cast<int>(std::lround(100.0 * kEnglishFontWidth / natural)));
    return font;
}

// The child of the second comparison: makes the English font one way,
// measures and draws the labels, writes "cpu matches sorts".
int FitChild(int argc, char** argv, bool asProgram, int fd) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    (void)QFontDatabase::families(); // fontconfig and Qt's font database loaded: the same for both
    const double start = CpuMs();
    const QFont font = asProgram ? MakeEnglishTextFont() : SizeBySizeEnglishFont();
    const QImage drawn = MeasureAndDrawTheLabels(font, 400, 300);
    const std::string out = std::to_string(CpuMs() - start) + " " + std::to_string(gMatches) + " " +
                            std::to_string(gSorts) + " " + std::to_string(font.pixelSize()) + " " +
                            std::to_string(font.stretch());
    return write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 1;
}

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

constexpr int kCostSteps = 6;
const char* const kCostNames[kCostSteps] = {"fontconfig: configuration parsed",
                                            "fontconfig: font caches loaded",
                                            "the QGuiApplication",
                                            "Qt's font database filled",
                                            "the first font, 12 px",
                                            "a second size: database / resized"};

// The child of the cost breakdown: each step's CPU time, on this thread.
int CostChild(int argc, char** argv, int fd) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    double at[kCostSteps + 2] = {};
    at[0] = ThreadCpuMs();
    FcConfig* config = FcInitLoadConfig();
    at[1] = ThreadCpuMs();
    FcConfigBuildFonts(config);
    FcConfigSetCurrent(config); // what FcInit() leaves, found by Qt
    at[2] = ThreadCpuMs();
    QGuiApplication app(argc, argv);
    at[3] = ThreadCpuMs();
    (void)QFontDatabase::families();
    at[4] = ThreadCpuMs();
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(12);
    const int cell = QFontMetrics(font).height();
    at[5] = ThreadCpuMs();
    QFont larger = font;
    larger.setPixelSize(13);
    const int largerCell = QFontMetrics(larger).height();
    at[6] = ThreadCpuMs();
    QRawFont resized = QRawFont::fromFont(font);
    resized.setPixelSize(13);
    const int resizedCell = qRound(resized.ascent()) + qRound(resized.descent());
    at[7] = ThreadCpuMs();
    std::string out;
    for (int i = 0; i < kCostSteps + 1; ++i)
        out += std::to_string(at[i + 1] - at[i]) + " ";
    out += std::to_string(cell + largerCell - resizedCell);
    return write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 1;
}

// Runs this program again as `mode` in a fresh process, which writes one
// line of figures to the pipe it is handed; that line ("" when it failed).
std::string ChildLine(const char* self, const char* mode) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        const std::string fd = std::to_string(pipeFds[1]);
        execl(self, self, mode, fd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    char buffer[256] = {};
    const ssize_t n = child > 0 ? read(pipeFds[0], buffer, sizeof buffer - 1) : -1;
    close(pipeFds[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

void CostProcesses(const char* self, int runs) {
    std::vector<double> steps[kCostSteps + 1];
    for (int i = 0; i < runs; ++i) {
        const std::string line = ChildLine(self, "--costs");
        double v[kCostSteps + 1] = {};
        int cell = 0;
        if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %d", &v[0], &v[1], &v[2], &v[3], &v[4],
                        &v[5], &v[6], &cell) != 8)
            continue;
        for (int k = 0; k < kCostSteps + 1; ++k)
            steps[k].push_back(v[k]);
    }
    std::printf("a fresh process's first text, step by step: CPU (%zu processes)\n", steps[0].size());
    for (int k = 0; k < kCostSteps - 1; ++k) {
        const Stats s = Summarise(steps[k]);
        std::printf("  %-40s median %.3f ms  p90 %.3f ms\n", kCostNames[k], s.median, s.p90);
    }
    const Stats database = Summarise(steps[kCostSteps - 1]);
    const Stats resized = Summarise(steps[kCostSteps]);
    std::printf("  %-40s median %.3f / %.3f ms  p90 %.3f / %.3f ms\n", kCostNames[kCostSteps - 1],
                database.median, resized.median, database.p90, resized.p90);
    if (resized.median > 0)
        std::printf("  ratio of medians, database / resized: %.1fx\n", database.median / resized.median);
}

void FitProcesses(const char* self, int runs) {
    std::vector<double> cpu[2];
    std::vector<double> matches[2];
    std::vector<double> sorts[2];
    std::string fits[2];
    for (int i = 0; i < 2 * runs; ++i) {
        const int way = i % 2; // 0: as the program makes it, 1: as it was
        const std::string line = ChildLine(self, way == 0 ? "--fit-program" : "--fit-size-by-size");
        double ms = 0;
        double m = 0;
        double s = 0;
        int size = 0;
        int stretch = 0;
        if (std::sscanf(line.c_str(), "%lf %lf %lf %d %d", &ms, &m, &s, &size, &stretch) != 5) continue;
        cpu[way].push_back(ms);
        matches[way].push_back(m);
        sorts[way].push_back(s);
        fits[way] = std::to_string(size) + " px, stretch " + std::to_string(stretch);
    }
    Print("the English font made and the labels measured and drawn: CPU", "ms", cpu[0], cpu[1],
          "as the program makes it", "size by size, absent faces first");
    Print("  ... fontconfig font matches", "", matches[0], matches[1], "as the program makes it",
          "size by size, absent faces first");
    Print("  ... fontconfig fallback sorts", "", sorts[0], sorts[1], "as the program makes it",
          "size by size, absent faces first");
    std::printf("  fits: %s as the program makes it, %s size by size\n", fits[0].c_str(), fits[1].c_str());
}

void FreshProcesses(const char* self, int runs) {
    std::vector<double> cpu[2];
    std::vector<double> rss[2];
    for (int i = 0; i < 2 * runs; ++i) {
        const int way = i % 2; // 0: built in, 1: the system's CJK face
        const std::string line = ChildLine(self, way == 0 ? "--labels-built-in" : "--labels-system");
        double ms = 0;
        double mib = 0;
        if (std::sscanf(line.c_str(), "%lf %lf", &ms, &mib) != 2) continue;
        cpu[way].push_back(ms);
        rss[way].push_back(mib);
    }
    Print("a fresh process drawing the English main page's labels: CPU", "ms", cpu[0], cpu[1],
          "label glyphs built in", "the system's CJK face");
    Print("  ... and its resident set after", "MiB", rss[0], rss[1], "label glyphs built in",
          "the system's CJK face");
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--labels-built-in") == 0)
        return Labels(argc, argv, true, std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--labels-system") == 0)
        return Labels(argc, argv, false, std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--fit-program") == 0)
        return FitChild(argc, argv, true, std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--costs") == 0) return CostChild(argc, argv, std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--fit-size-by-size") == 0)
        return FitChild(argc, argv, false, std::atoi(argv[2]));
    int runs = 20;
    if (argc == 3 && std::strcmp(argv[1], "--runs") == 0 && std::atoi(argv[2]) > 0) {
        runs = std::atoi(argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: bench_text_fonts [--runs N]\n");
        return 2;
    }
    std::printf("load average: ");
    std::fflush(stdout);
    std::system("cut -d' ' -f1-3 /proc/loadavg");
    FreshProcesses(argv[0], runs);
    FitProcesses(argv[0], runs);
    CostProcesses(argv[0], runs);
    return 0;
}
