#pragma once
// Cold starts under a private Xvfb (with trayer as the tray where it is
// installed): tq580 against tq580-emu beside a bare Qt window showing one
// 800 x 640 picture, the two alternating. Each run measures the time from
// exec to the window mapped, the CPU time until then, the resident (RSS) and
// proportional (PSS) memory once shown, after `hiddenSeconds` hidden (closed:
// tq580 hides to the tray) and once shown again (the first hiddenRuns of
// each), the time a second start takes to bring the window back, and what
// holds tq580's resident set mapping by mapping in its first run that hides.
// Prints median and p90 of each and the ratios of the medians.
#include <filesystem>
#include <string>

namespace tq580::bench {

struct ColdStartOptions {
    int runs = 15; // of each program
    // How long each stays hidden before its memory is read: past the
    // window's delay before it lets go of its pictures (gui/main_window.h,
    // 10 s); past 60 s it has trimmed the files' pages too.
    int hiddenSeconds = 12;
    int hiddenRuns = 4; // the first runs of each that hide and show again
    // A tq580 of another build (e.g. of main), alternated with the two when
    // given: its start, its memory shown and hidden, and a second start's
    // time to bring its window back, against this build's.
    std::filesystem::path otherTq580;
};

// `folder`: a program folder like the build's; `self`: this benchmark (the
// bare window is its --bare-window mode).
void ColdStart(const std::filesystem::path& programDir, const std::filesystem::path& folder,
               const std::string& self, const ColdStartOptions& options);

// The bare window's mode: shows `picture` in a frameless 800 x 640 window;
// closing hides it, SIGUSR1 shows it again.
int BareWindow(int argc, char** argv);

} // namespace tq580::bench
