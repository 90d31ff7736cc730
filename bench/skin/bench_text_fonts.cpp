// The English main page's labels drawn by a fresh process, "中文" included:
// with the label's two glyphs built in, against the English font falling
// back to the system's CJK face for them, the two alternating. CPU time from
// the QGuiApplication to the drawn labels, and the resident set after, as
// median and p90.
// Usage: bench_text_fonts [--runs N]
#include "bench/common/percentile.h"
#include "skin/qt/text_fonts.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace tq580;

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
    QImage image(800, 640, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    int y = 0;
    for (const char* label : {"Save", "Profile", "Hide", "Apply", "Main", "Advanced", "Lighting", "Import",
                              "Export", "Reset All", "中文", "English", "Button Assignment", "DPI Steps"}) {
        const QString text = QString::fromUtf8(label);
        (void)QFontMetrics(font).horizontalAdvance(text);
        painter.drawText(10, y += 16, text);
    }
    painter.end();
    const std::string out = std::to_string(CpuMs() - start) + " " + std::to_string(ResidentMiB());
    return write(fd, out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 1;
}

void FreshProcesses(const char* self, int runs) {
    std::vector<double> cpu[2];
    std::vector<double> rss[2];
    for (int i = 0; i < 2 * runs; ++i) {
        const int way = i % 2; // 0: built in, 1: the system's CJK face
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        const pid_t child = fork();
        if (child == 0) {
            close(pipeFds[0]);
            const std::string fd = std::to_string(pipeFds[1]);
            execl(self, self, way == 0 ? "--labels-built-in" : "--labels-system", fd.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        char buffer[128] = {};
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer - 1);
        close(pipeFds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        double ms = 0;
        double mib = 0;
        if (n <= 0 || std::sscanf(buffer, "%lf %lf", &ms, &mib) != 2) continue;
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
    return 0;
}
