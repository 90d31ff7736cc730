#pragma once
// The one QApplication of a widget test binary, made on first use and never
// destroyed: destroyed among the static objects at exit, it would outlive the
// keyboard device QTest registers and crash on it.
#include <QApplication>

namespace tq580::test {

inline void EnsureApplication() {
    if (QApplication::instance() != nullptr) return;
    static int argc = 1;
    static char name[] = "tq580-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace tq580::test
