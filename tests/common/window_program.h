#pragma once
// What the window tests and the window benchmark run the real window on: a
// program folder like the build's and a controller's parts over tq580-emu.
#include "app/controller.h"
#include "tools/emu/emu_process.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tq580::test {

// Fills `folder` as the build fills its program folder on a first start:
// config.ini, constMacro.dat and the skins of `programDir`, with the shipped
// default macros as the user's (Macro_EN.dat, Macro_CN.dat).
inline void CopyProgramFolder(const std::filesystem::path& programDir, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    for (const char* file : {"config.ini", "constMacro.dat"})
        fs::copy_file(programDir / file, folder / file);
    fs::copy(programDir / "skins", folder / "skins", fs::copy_options::recursive);
    fs::copy_file(programDir / "skins/INI_EN/defMacro.dat", folder / "Macro_EN.dat");
    fs::copy_file(programDir / "skins/INI_CN/defMacro.dat", folder / "Macro_CN.dat");
}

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
