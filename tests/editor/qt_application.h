#pragma once
// The one QApplication of a widget test binary, made on first use.
#include <QApplication>

namespace tq580::test {

inline void EnsureApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "tq580-test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

} // namespace tq580::test
