// The player's presses: what the mouse changed by itself, the reader's first
// report, and the player thread.
#include "player/player.h"
#include "tests/common/player_rig.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

namespace tq580 {
namespace {

using std::chrono::milliseconds;
// The rig's reports, macros and clock.
using namespace test;

// Polls for up to ten seconds: a bound on a hang, not a timing check.
template <typename Predicate> bool Eventually(Predicate done) {
    for (int i = 0; i < 10000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(milliseconds(1));
    }
    return done();
}

// ---------------------------------------------------------------------------
// DPI-step and report-rate bookkeeping, saved into the current profile.

TEST(PlayerBookkeepingTest, ReportRateCyclesAndIsReportedAfterEveryPress) {
    VirtualClock clock;
    PlayerRig rig(clock);
    rig.answerPresses();
    std::vector<std::pair<MouseSettingChange, int>> changes; // with usbSpeed at the call
    rig.context.settingChanged = [&](MouseSettingChange change) {
        changes.emplace_back(change, rig.settings.usbSpeed.load());
    };
    rig.settings.usbSpeed.store(1);
    rig.settings.buttonFunction[4].store(kUsbSpeedCycleCode);
    rig.settings.cyclesUsbSpeed[4].store(true);

    std::vector<std::pair<MouseSettingChange, int>> expected;
    for (int speed : {2, 3, 0, 1}) {
        rig.press(4);
        RunPlayerPass(rig.context);
        EXPECT_EQ(rig.settings.usbSpeed.load(), speed);
        expected.emplace_back(MouseSettingChange::UsbSpeed, speed);
    }
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(rig.handle.count(), 0u);
}

TEST(PlayerBookkeepingTest, DpiStepIsCopiedFromThePressAndReported) {
    struct Case {
        const char* name;
        std::uint8_t reportedStep;
        std::int32_t dpiLevelAfter;
        bool reported;
    };
    const Case cases[] = {
        {"step 2 reported", 2, 2, true},
        {"step 0 reported", 0, 0, true},
        {"a step the record does not have is not taken", 7, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        PlayerRig rig(clock);
        rig.answerPresses();
        std::vector<MouseSettingChange> changes;
        rig.context.settingChanged = [&](MouseSettingChange change) { changes.push_back(change); };
        rig.settings.dpiLevel.store(1);
        rig.settings.buttonFunction[3].store(kDpiLevelReportCode);
        rig.settings.reportsDpiLevel[3].store(true);

        rig.press(3, c.reportedStep);
        RunPlayerPass(rig.context);

        EXPECT_EQ(rig.settings.dpiLevel.load(), c.dpiLevelAfter);
        EXPECT_EQ(changes,
                  c.reported ? std::vector{MouseSettingChange::DpiLevel} : std::vector<MouseSettingChange>{});
        EXPECT_EQ(rig.handle.count(), 0u);
        EXPECT_TRUE(rig.launcher.launches().empty());
    }
}

// The mouse moves its DPI step or report rate whatever the program does: a
// press while a macro plays (or anything else is pending) is taken all the
// same, once, and the playing macro is stopped as any press stops it.
TEST(PlayerBookkeepingTest, TheMouseChangesAreTakenWhileAMacroPlays) {
    struct Case {
        const char* name;
        std::size_t button;
        ButtonFunctionCode code;
        std::uint8_t valueByte;
        MouseSettingChange change;
    };
    const Case cases[] = {
        {"DPI step 3", 3, kDpiLevelReportCode, 3, MouseSettingChange::DpiLevel},
        {"the next report rate", 5, kUsbSpeedCycleCode, 0, MouseSettingChange::UsbSpeed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        PlayerRig rig(clock);
        rig.answerPresses();
        std::vector<MouseSettingChange> changes;
        rig.context.settingChanged = [&](MouseSettingChange change) { changes.push_back(change); };
        rig.settings.dpiLevel.store(1);
        rig.settings.usbSpeed.store(1);
        rig.settings.buttonFunction[c.button].store(c.code);
        rig.settings.reportsDpiLevel[c.button].store(c.code == kDpiLevelReportCode);
        rig.settings.cyclesUsbSpeed[c.button].store(c.code == kUsbSpeedCycleCode);
        rig.bindUserMacro(4, 0, KeyMacro({5000, 5000}));

        rig.press(4); // the macro starts: the hand-over is busy until it ends
        ASSERT_EQ(rig.handOver.actionPending.load(), 1u);
        rig.press(c.button, c.valueByte);

        EXPECT_EQ(changes, std::vector{c.change});
        EXPECT_EQ(rig.settings.dpiLevel.load(), c.change == MouseSettingChange::DpiLevel ? 3 : 1);
        EXPECT_EQ(rig.settings.usbSpeed.load(), c.change == MouseSettingChange::UsbSpeed ? 2 : 1);
        EXPECT_EQ(rig.handOver.stopRequested.load(), 1u);
        RunPlayerPass(rig.context); // the macro, stopped after its repetition: nothing taken twice
        EXPECT_EQ(changes, std::vector{c.change});
    }
}

// ---------------------------------------------------------------------------
// A press answered on the reader's thread: its first report goes out before
// the player wakes; the player goes on from it, keeping the timeline, the
// floor after that send and the release step.

TEST(PlayerAnswerTest, TheReaderSendsTheFirstReportAndThePlayerGoesOnFromIt) {
    using ms = milliseconds;
    struct Case {
        const char* name;
        ButtonFunctionCode code;
        std::vector<std::uint16_t> delays; // of user macro 1 when the code names it
        ms wakeUp;                         // the player takes the press up this late
        std::size_t sentByReader;
        std::vector<ms> expected; // every report, after the press
    };
    const Case cases[] = {
        {"a consumer key", 24, {}, ms(3), 1, {ms(0)}},
        // Events at 0, 40, 80, the release step 130 and 140: the same
        // timeline whenever the player wakes.
        {"a macro, the player 3 ms late",
         kFirstUserMacroCode,
         {40, 40, 40},
         ms(3),
         1,
         {ms(0), ms(40), ms(80), ms(130), ms(140)}},
        // The floor counts from the end of the reader's send, not from the
        // player's wake-up (that would put the second event at 25 ms).
        {"a macro, the player 10 ms late",
         kFirstUserMacroCode,
         {15, 15},
         ms(10),
         1,
         {ms(0), ms(15), ms(40), ms(50)}},
        {"a launch is the player's", kCalculatorCode, {}, ms(3), 0, {}},
        {"an empty macro is the player's", kFirstUserMacroCode + 1, {}, ms(3), 0, {ms(13), ms(23)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        PlayerRig rig(clock);
        rig.answerPresses();
        rig.bindUserMacro(6, 0, KeyMacro(c.delays));
        rig.bindUserMacro(6, 1, KeyMacro({}));
        rig.settings.buttonFunction[6].store(c.code);
        const Clock::TimePoint start = clock.now();

        DecodeInputReport(Bytes{6, ButtonByte(6), 0}, 0, rig.handOver, start, &rig.answer);
        EXPECT_EQ(rig.handle.count(), c.sentByReader);
        EXPECT_EQ(rig.handOver.actionPending.load(), 1u);
        clock.advance(c.wakeUp);
        RunPlayerPass(rig.context);

        const std::vector<SentReport> sent = rig.handle.sent();
        ASSERT_EQ(sent.size(), c.expected.size());
        for (std::size_t i = 0; i < sent.size(); ++i)
            EXPECT_EQ(Since(start, sent[i].at), c.expected[i]) << "report " << i;
        if (!sent.empty() && c.code == kFirstUserMacroCode) {
            EXPECT_EQ(Bytes(sent[0].bytes.begin(), sent[0].bytes.begin() + 3),
                      (Bytes{7, KeyStateCommand, 4}));
        }
        EXPECT_EQ(rig.launcher.launches().size(), c.code == kCalculatorCode ? 1u : 0u);
        EXPECT_EQ(rig.handOver.firstReportSent.load(), 0u) << "nothing left for the next press";
    }
}

// ---------------------------------------------------------------------------
// The thread.

TEST(ButtonActionPlayerTest, PicksUpAPressWithoutPolling) {
    VirtualClock clock;
    PlayerRig rig(clock);
    rig.settings.buttonFunction[2].store(28); // Mute
    ButtonActionPlayer player(rig.context);
    player.start();
    std::this_thread::sleep_for(milliseconds(30)); // idle for a while

    rig.press(2);
    ASSERT_TRUE(
        Eventually([&] { return rig.handOver.actionPending.load() == 0 && rig.handle.count() == 1; }));
    rig.press(2);
    ASSERT_TRUE(
        Eventually([&] { return rig.handOver.actionPending.load() == 0 && rig.handle.count() == 2; }));
    player.stop();

    // An idle player sleeps on the hand-over, never on the clock.
    EXPECT_EQ(clock.sleeps(), 0);
    EXPECT_EQ(rig.handOver.actionPending.load(), 0u);
}

TEST(ButtonActionPlayerTest, StopEndsALongMacroReleasesEverythingAndJoins) {
    SteadyClock clock;
    PlayerRig rig(clock);
    MacroRecord record = KeyMacro({60000, 60000}, 1, 1000);
    record.events[2] = {kLeftButtonCode, kPress, 60000};
    record.eventCount = 3;
    rig.bindUserMacro(0, 0, record);
    ButtonActionPlayer player(rig.context);
    player.start();
    rig.press(0);
    ASSERT_TRUE(Eventually([&] { return rig.handle.count() == 1; })); // key A down, then a minute's wait

    player.stop();

    const std::vector<SentReport> sent = rig.handle.sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].bytes, (Bytes{7, ButtonStateCommand, 4, 0xFF, 0, 0, 0, 0}));
    EXPECT_EQ(sent[2].bytes, (Bytes{7, KeyStateCommand, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(rig.handOver.actionPending.load(), 0u);
    player.stop(); // a second stop is harmless
}

TEST(ButtonActionPlayerTest, TheThreadStartedHookRunsOnThePlayerThreadBeforeAnyPress) {
    VirtualClock clock;
    PlayerRig rig(clock);
    rig.settings.buttonFunction[2].store(28); // Mute
    std::thread::id hookThread, sendThread;
    std::size_t sentBeforeHook = 99;
    rig.handle.onSend = [&](std::size_t) { sendThread = std::this_thread::get_id(); };
    ButtonActionPlayer player(rig.context);
    player.start([&] {
        sentBeforeHook = rig.handle.count();
        hookThread = std::this_thread::get_id();
    });
    rig.press(2);
    ASSERT_TRUE(Eventually([&] { return rig.handle.count() == 1; }));
    player.stop(); // joins: what the thread wrote is visible from here on

    EXPECT_EQ(sentBeforeHook, 0u);
    EXPECT_EQ(hookThread, sendThread);
    EXPECT_NE(hookThread, std::this_thread::get_id());
}

TEST(ButtonActionPlayerTest, StopWhileIdleLeavesTheHandOverIdle) {
    VirtualClock clock;
    PlayerRig rig(clock);
    ButtonActionPlayer player(rig.context);
    player.start();
    player.stop();
    EXPECT_EQ(rig.handOver.actionPending.load(), 0u);
    EXPECT_EQ(rig.handle.count(), 0u);
}

} // namespace
} // namespace tq580
