#pragma once
// The one QGuiApplication of a test binary that paints or loads pictures
// without widgets, made on first use (offscreen under ctest) and never
// destroyed: destroyed among the static objects at exit, it would outlive
// Qt's font cache and crash on it while letting go of the program's
// application fonts.
#include <QGuiApplication>

namespace tq580::test {

inline void EnsureGuiApplication() {
    if (QGuiApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "tq580-test";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

} // namespace tq580::test
