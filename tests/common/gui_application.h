#pragma once
// The one QGuiApplication of a test binary that paints or loads pictures
// without widgets, made on first use (offscreen under ctest).
#include <QGuiApplication>

namespace tq580::test {

inline void EnsureGuiApplication() {
    if (QGuiApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "tq580-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

} // namespace tq580::test
