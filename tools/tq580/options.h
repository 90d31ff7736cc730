#pragma once
// tq580's command line, read before Qt starts, so --help, --version and a
// mistyped option are answered without a display. Qt's own options
// (-platform, -display, ...) are left for Qt.
#include <optional>
#include <string>
#include <vector>

namespace tq580::window {

struct Options {
    bool tray = false;
    std::string folder;         // --dir
    std::string emulator;       // --emulator
    bool platformNamed = false; // -platform given: Qt needs no DISPLAY or WAYLAND_DISPLAY then
};

// Either options to run with, or a text to print and a status to end with
// (to stdout for --help/--version with 0, to stderr with 2 otherwise).
struct CommandLine {
    std::optional<Options> run;
    std::string text;
    int status = 0;
};

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& version);

} // namespace tq580::window
