// A macro bound to a button, played end to end: the real tq580-emu, the
// emulator bus, discovery, the input reader and the player on the real clock.
#include "device/device_link.h"
#include "device/feature_report.h"
#include "device/input_reader.h"
#include "model/ids.h"
#include "player/player.h"
#include "tests/common/emulator_test.h"
#include "tests/player/player_rig.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>

namespace tq580 {
namespace {

using emu::LogLine;
using test::KeyMacro;

std::vector<LogLine> HostEvents(const std::vector<LogLine>& log) {
    std::vector<LogLine> host;
    for (const LogLine& line : log) {
        if (line.event == "host") host.push_back(line);
    }
    return host;
}

using PlayerEndToEndTest = test::EmulatorTest;

TEST_F(PlayerEndToEndTest, MacroBoundToAButtonReachesTheHostInOrder) {
    DeviceLink link;
    const auto bus = serveAndDiscover(link);
    ASSERT_FALSE(HasFailure());

    MouseSettings settings;
    MacroStore macros;
    FeatureReport report;
    ButtonHandOver handOver;
    SteadyClock clock;
    test::RecordingLauncher launcher;

    constexpr std::size_t button = 5;
    // Device function 0: the mouse reports the button to the program.
    ASSERT_TRUE(SetButtonFunction(report, link, ButtonHardwareId[button], 0));
    MacroRecord record = KeyMacro({20, 20, 20, 20}, 1, 2); // A down, A up, B down, B up
    record.events[4] = {kRightButtonCode, kPress, 20};
    record.events[5] = {kRightButtonCode, kRelease, 20};
    record.eventCount = 6;
    macros.userMacros[0] = record;
    macros.userMacroCount = 1;
    settings.buttonFunction[button].store(kFirstUserMacroCode);

    InputReader reader(
        link, handOver, [&] { return settings.macroMode.load(); }, clock);
    ButtonActionPlayer player(
        PlayerContext{settings, macros, link, report, handOver, clock, launcher, {}, {}});
    reader.start();
    player.start();

    expectCtl("click " + std::to_string(button + 1)); // the emulator counts buttons 1-8
    const std::vector<std::pair<std::string, std::int64_t>> once{
        {"key_down", 4}, {"key_up", 4}, {"key_down", 5}, {"key_up", 5}, {"button_down", 1}, {"button_up", 1}};
    std::vector<LogLine> host;
    test::WaitUntil([&] { return (host = HostEvents(emu_.log())).size() >= 2 * once.size(); });
    player.stop();
    reader.stop();

    std::vector<std::pair<std::string, std::int64_t>> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    std::vector<std::pair<std::string, std::int64_t>> seen;
    for (const LogLine& line : host)
        seen.emplace_back(line.what, line.value);
    EXPECT_EQ(seen, expected);

    // The press went to the program before the first synthetic input came back.
    const std::vector<LogLine> log = emu_.log();
    const auto input =
        std::find_if(log.begin(), log.end(), [](const LogLine& l) { return l.event == "input"; });
    ASSERT_NE(input, log.end());
    ASSERT_FALSE(host.empty());
    EXPECT_LE(input->tUs, host.front().tUs);
    EXPECT_TRUE(launcher.launches().empty());
}

} // namespace
} // namespace tq580
