#pragma once
// The headless compositors a Wayland test runs on, by name and scale, for
// tests parametrised over both.
#include "tests/common/sway_server.h"
#include "tests/common/weston_server.h"

#include <memory>
#include <ostream>
#include <string>

namespace tq580::test {

struct CompositorCase {
    std::string name; // "weston" or "sway"
    int scale = 1;
};

inline std::unique_ptr<HeadlessCompositor>
StartCompositor(const CompositorCase& c, const std::filesystem::path& folder, QColor desktop) {
    if (c.name == "sway") return std::make_unique<SwayServer>(folder, c.scale, desktop);
    return std::make_unique<WestonServer>(folder, c.scale, desktop);
}

inline std::vector<CompositorCase> AllCompositors() {
    return {{"weston", 1}, {"weston", 2}, {"sway", 1}, {"sway", 2}};
}

// "weston_x1": a test name part.
inline std::string CompositorCaseName(const CompositorCase& c) {
    return c.name + "_x" + std::to_string(c.scale);
}

inline void PrintTo(const CompositorCase& c, std::ostream* os) {
    *os << CompositorCaseName(c);
}

} // namespace tq580::test
