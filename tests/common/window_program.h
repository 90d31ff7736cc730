#pragma once
// What the window tests and the window benchmark run the real window on: a
// program folder like the build's and a controller's parts over tq580-emu.
#include "app/controller.h"
#include "tests/common/program_folder_copy.h"
#include "tools/emu/emu_process.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tq580::test {

// Launches nothing: the tests and benchmarks start no desktop programs.
class NoLauncher final : public ProgramLauncher {
  public:
    bool launch(DesktopProgram) override { return false; }
};

// A controller's parts over the emulator `emu` (which must outlive them):
// the steady clock, `desktop` and no program launches.
inline ControllerParts EmulatorParts(const emu::EmulatorProcess& emu,
                                     std::unique_ptr<DesktopPointer> desktop) {
    ControllerParts parts;
    parts.openBus = [&emu](std::string& error) -> std::unique_ptr<HidBus> {
        auto bus = emu.connect();
        if (!bus) error = "tq580-emu does not answer";
        return bus;
    };
    parts.clock = std::make_unique<SteadyClock>();
    parts.desktop = std::move(desktop);
    parts.launcher = std::make_unique<NoLauncher>();
    return parts;
}

} // namespace tq580::test
