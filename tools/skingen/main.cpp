// tq580-skingen: draws the skin and writes the program's generated data files.
//
//   tq580-skingen all <source folder>     pictures, layout files and macro files
//                                         into data/, icons into resources/icons
//   tq580-skingen skin <skin folder>      pictures, layout and default macro files
//   tq580-skingen outlines <skin folder>  the mask outlines only, from the pictures there
//   tq580-skingen preview <skin folder> <output folder>
//                                         PNGs of every window as the program shows it
//
// Output is deterministic: fixed fonts from their Debian files, no randomness,
// no dates.
#include "platform/file_io.h"
#include "tools/skingen/art.h"
#include "tools/skingen/generate.h"
#include "tools/skingen/preview.h"

#include <QGuiApplication>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

int Usage() {
    std::fputs("usage: tq580-skingen all <source folder>\n"
               "       tq580-skingen skin <skin folder>\n"
               "       tq580-skingen outlines <skin folder>\n"
               "       tq580-skingen preview <skin folder> <output folder>\n",
               stderr);
    return 2;
}

int Report(const std::string& error) {
    if (error.empty()) return 0;
    std::fprintf(stderr, "tq580-skingen: %s\n", error.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    tq580::platform::UseSystemFileStore();
    // Drawing needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    const std::filesystem::path first = argv[2];

    if (const QString e = tq580::skingen::LoadArtFonts(); !e.isEmpty()) return Report(e.toStdString());

    if (command == "all") {
        const auto data = first / "data";
        if (auto e = tq580::skingen::WriteSkin(data / "skins"); !e.empty()) return Report(e);
        if (auto e = tq580::skingen::WriteProgramMacros(data); !e.empty()) return Report(e);
        return Report(tq580::skingen::WriteIcons(first / "resources" / "icons"));
    }
    if (command == "skin") return Report(tq580::skingen::WriteSkin(first));
    if (command == "outlines") return Report(tq580::skingen::WriteMaskOutlines(first));
    if (command == "preview" && argc >= 4) return Report(tq580::skingen::WritePreviews(first, argv[3]));
    return Usage();
}
