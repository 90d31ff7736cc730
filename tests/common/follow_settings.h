#pragma once
// The settings the focus-following tests and benchmarks start from: profiles
// 1, 2 and 3 told apart on the wire by their fire time (48, 160 and 240 ms),
// the last report of every apply being SetFireTime "07 12 00 <ms / 8>", so
// bytes 06, 14 and 1E; profile 1 current; `rules` are the [AppProfiles] lines.
#include <filesystem>
#include <fstream>
#include <string>

namespace tq580::test {

inline std::string FollowProfile(int fireTimeMs) {
    return "K0=1\nK1=2\nK2=3\nK3=41\nK4=16\nK5=5\nK6=4\nK7=13\nDPI_LEVEL=0\nDPI_SET0=4\nDPI_SET_EN0=1\n"
           "DPI_SET1=6\nDPI_SET_EN1=1\nDPI_SET2=8\nDPI_SET_EN2=1\nDPI_SET3=10\nDPI_SET_EN3=1\nDPI_SPEED=5\n"
           "WHEEL_SPEED=2\nUSB_SPEED=2\nFIRE_TIME=" +
           std::to_string(fireTimeMs) + "\n";
}

inline void WriteFollowSettings(const std::filesystem::path& programFolder, const std::string& rules) {
    std::ofstream(programFolder / "config.ini") << "[Init]\nCurConfig=1\nVER_SEL=1\n[Config1]\n"
                                                << FollowProfile(48) << "[Config2]\n"
                                                << FollowProfile(160) << "[Config3]\n"
                                                << FollowProfile(240) << "[AppProfiles]\n"
                                                << rules;
}

} // namespace tq580::test
