#pragma once
// The fixture of the tq580ctl tests: a temporary program folder with a small
// config.ini and macro files, tq580ctl run against the test's tq580-emu.
#include "ini/profile_strings.h"
#include "macros/macro_files.h"
#include "macros/macro_store.h"
#include "tests/common/emulator_test.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tq580::test {

const std::string kCtl = std::string(TQ580_PROGRAM_DIR) + "/tq580ctl";

// Factory profile 1 as text, and small, distinct factory sections 2-5.
constexpr const char* kConfig = R"([Init]
CurConfig=1
VER_SEL=1
[Config1]
K0=1
K1=2
K2=3
K3=15
K4=16
K5=5
K6=4
K7=13
DPI_LEVEL=0
WHEEL_STATUS=0
MACRO_MODE2=0
DPI_SET0=4
DPI_SET_EN0=1
DPI_SET1=6
DPI_SET_EN1=1
DPI_SET2=8
DPI_SET_EN2=1
DPI_SET3=10
DPI_SET_EN3=1
LED_STATUS=0
DPI_SPEED=5
WHEEL_SPEED=2
USB_SPEED=2
FIRE_TIME=50
)";

inline std::string FactorySection(const std::string& name, int k1) {
    return "[" + name + "]\nK0=1\nK1=" + std::to_string(k1) +
           "\nK2=3\nK3=4\nK4=5\nK5=2\nK6=4\nK7=13\nDPI_LEVEL=1\nWHEEL_STATUS=1\nMACRO_MODE2=0\n"
           "DPI_SET0=1\nDPI_SET_EN0=1\nDPI_SET1=3\nDPI_SET_EN1=1\nDPI_SET2=5\nDPI_SET_EN2=0\nDPI_SET3=7\n"
           "DPI_SET_EN3=1\nLED_STATUS=2\nDPI_SPEED=4\nWHEEL_SPEED=1\nUSB_SPEED=3\nFIRE_TIME=100\n";
}

inline MacroRecord Macro(const std::string& name, std::initializer_list<MacroEvent> events) {
    MacroRecord r;
    SetMacroName(r, name);
    for (const auto& e : events)
        r.events[r.eventCount++] = e;
    return r;
}

class CtlTest : public EmulatorTest {
  protected:
    void SetUp() override {
        // The service's single-instance lock lives in this test's own session folder.
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        prog_ = dir_ / "prog";
        fs::create_directories(prog_ / "skins" / "INI_EN");
        std::ofstream(prog_ / "config.ini")
            << kConfig << FactorySection("CfgReset2", 2) << FactorySection("CfgReset3", 3)
            << FactorySection("CfgReset4", 4) << FactorySection("CfgReset5", 5)
            << FactorySection("CfgReset_EN5", 6);
        // User macro 1 types "ab"; the default set has two other macros.
        MacroStore user;
        user.userMacros[0] = Macro("ab", {{0x04, 1, 20}, {0x04, 2, 20}, {0x05, 1, 20}, {0x05, 2, 20}});
        user.userMacroCount = 1;
        ASSERT_TRUE(SaveUserMacros(user, prog_ / "Macro_EN.dat"));
        MacroStore defaults;
        defaults.userMacros[0] = Macro("copy", {{0xE0, 1, 15}, {0x06, 1, 15}, {0x06, 2, 15}, {0xE0, 2, 15}});
        defaults.userMacros[1] = Macro("enter", {{0x28, 1, 15}, {0x28, 2, 15}});
        defaults.userMacroCount = 2;
        ASSERT_TRUE(SaveUserMacros(defaults, prog_ / "skins" / "INI_EN" / "defMacro.dat"));
    }

    // Runs tq580ctl with the folder, the emulator and the desktop left alone.
    std::pair<int, std::string> Ctl(const std::string& args) {
        return RunShell(kCtl + " --dir " + prog_.string() + " --emulator " + socket_ + " --no-desktop " +
                        args);
    }

    std::string Config() const { return ReadAll(prog_ / "config.ini"); }

    std::string Ini(const std::string& section, const std::string& key) const {
        return ini::GetProfileString(prog_ / "config.ini", section, key, 64);
    }

    fs::path prog_;
};

} // namespace tq580::test
