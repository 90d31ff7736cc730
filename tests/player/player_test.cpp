#include "ini/profile_strings.h"
#include "macros/recorder.h"
#include "player/player.h"
#include "tests/common/player_rig.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace tq580 {
namespace {

using std::chrono::milliseconds;
// The rig's reports, macros and clock.
using namespace test;

// Release steps in the reports of a macro of key events only: each is the one
// MouseButtonState report of a repetition.
std::size_t RepetitionsSent(const std::vector<SentReport>& sent) {
    std::size_t count = 0;
    for (const SentReport& r : sent)
        count += r.bytes[1] == ButtonStateCommand ? 1 : 0;
    return count;
}

// ---------------------------------------------------------------------------
// Repetitions and stop rules, through the hand-over as the reader fills it.

struct Injection {
    std::uint32_t repetition; // during this repetition (1-based), at its first event
    Bytes input;              // the input report the mouse sends
};

struct StopCase {
    const char* name;
    std::int32_t macroMode;
    std::uint8_t looping;
    std::uint16_t loopCount;
    bool staleReleaseBeforePress; // a release reported while the player was idle
    std::vector<Injection> inputs;
    std::size_t repetitions;
};

TEST(PlayerStopRulesTest, RepeatsAndStopsAsTheModeAndTheMouseSay) {
    constexpr std::size_t button = 2; // input byte 0xF3
    const Bytes otherPress{6, 0xF1, 0x00};
    const Bytes ownRelease{6, 0xF3, 0x80};
    const Bytes notAButton{6, 0x00, 0x00};
    const StopCase cases[] = {
        {"counted: plays its loop count", 0, 1, 3, false, {}, 3},
        {"counted: a second press ends it after that repetition", 0, 1, 3, false, {{1, otherPress}}, 1},
        {"counted: its own release does nothing", 0, 1, 3, false, {{1, ownRelease}}, 3},
        {"counted: looping 0 plays once", 0, 0, 9, false, {}, 1},
        {"counted: any nonzero looping counts as 1", 0, 5, 2, false, {}, 2},
        {"counted: loopCount 0 sends nothing", 0, 1, 0, false, {}, 0},
        {"held: repeats until the release", 1, 0, 0, false, {{5, ownRelease}}, 5},
        {"held: ignores looping and further presses", 1, 1, 2, false, {{2, otherPress}, {4, ownRelease}}, 4},
        {"held: a report that is no button event ends it", 1, 0, 0, false, {{2, notAButton}}, 2},
        {"held: stops at the cap when never released", 1, 0, 0, false, {}, kHeldMacroRepetitions},
        {"a release while idle does not stop a later action", 1, 0, 0, true, {{3, ownRelease}}, 3},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        PlayerRig rig(clock);
        rig.settings.macroMode.store(c.macroMode);
        rig.bindUserMacro(button, 0, KeyMacro({20, 20}, c.looping, c.loopCount));
        // Two events and the two release reports per repetition.
        rig.handle.onSend = [&](std::size_t index) {
            if (index % 4 != 0) return;
            for (const Injection& in : c.inputs) {
                if (in.repetition == index / 4 + 1) DecodeInputReport(in.input, c.macroMode, rig.handOver);
            }
        };
        if (c.staleReleaseBeforePress) DecodeInputReport(ownRelease, c.macroMode, rig.handOver);
        rig.press(button);

        EXPECT_TRUE(RunPlayerPass(rig.context));

        const std::vector<SentReport> sent = rig.handle.sent();
        EXPECT_EQ(RepetitionsSent(sent), c.repetitions);
        EXPECT_EQ(sent.size(), c.repetitions * 4);
        EXPECT_EQ(rig.handOver.actionPending.load(), 0u);
        EXPECT_EQ(rig.handOver.stopRequested.load(), 0u);
    }
}

TEST(PlayerStopRulesTest, ConstantMacroPlaysOnceInEitherMode) {
    for (std::int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        VirtualClock clock;
        PlayerRig rig(clock);
        rig.settings.macroMode.store(mode);
        rig.macros.constMacros[3] = KeyMacro({15, 15}, 1, 5);
        rig.settings.buttonFunction[6].store(kFirstConstMacroCode + 3);
        rig.press(6);
        RunPlayerPass(rig.context);
        EXPECT_EQ(RepetitionsSent(rig.handle.sent()), 1u);
    }
}

// ---------------------------------------------------------------------------
// The schedule: one ideal timeline per play, and the 15 ms floor.

TEST(PlayerScheduleTest, SendsEachEventAtStartPlusTheGapsBeforeIt) {
    VirtualClock clock;
    PlayerRig rig(clock);
    // Delays below 15 ms wait 15; the last delay is waited before the release step.
    const std::vector<std::uint16_t> delays{0, 14, 15, 40, 3};
    rig.bindUserMacro(0, 4, KeyMacro(delays, 1, 3));
    rig.settings.buttonFunction[1].store(kFirstUserMacroCode + 4);
    const Clock::TimePoint start = clock.now();
    rig.press(1);
    RunPlayerPass(rig.context);

    std::vector<milliseconds> expected;
    milliseconds t{0};
    for (int repetition = 0; repetition < 3; ++repetition) {
        for (std::uint16_t d : delays) {
            expected.push_back(t);
            t += std::max(milliseconds(d), kMinEventGap);
        }
        expected.push_back(t += milliseconds(10)); // all buttons up
        expected.push_back(t += milliseconds(10)); // all keys up
    }
    const std::vector<SentReport> sent = rig.handle.sent();
    ASSERT_EQ(sent.size(), expected.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(Since(start, sent[i].at), expected[i]) << "report " << i;
    }
    // One repetition: 15 + 15 + 15 + 40 + 15 of events and 20 of release step.
    EXPECT_EQ(Since(start, sent[7].at), milliseconds(120));
    EXPECT_EQ(Since(start, sent.back().at), milliseconds(360));
    EXPECT_EQ(sent[5].bytes[1], ButtonStateCommand);
    EXPECT_EQ(sent[6].bytes[1], KeyStateCommand);
}

// The ideal place of every report of `repetitions` plays of a macro with
// these delays: each event after the gaps before it (at least 15 ms each),
// then the release step's two reports 10 ms apart after the last delay, and
// the next repetition's first event at once after that.
std::vector<milliseconds> IdealTimeline(const std::vector<std::uint16_t>& delays, int repetitions) {
    std::vector<milliseconds> ideal;
    milliseconds t{0};
    for (int r = 0; r < repetitions; ++r) {
        for (std::uint16_t d : delays) {
            ideal.push_back(t);
            t += std::max(milliseconds(d), kMinEventGap);
        }
        ideal.push_back(t += milliseconds(10));
        ideal.push_back(t += milliseconds(10));
    }
    return ideal;
}

// Every send of a play, with the moment it ended (a slow send ends later
// than it began).
struct TimedSend {
    Clock::Duration begin; // since the start of the play
    Clock::Duration end;
    bool event; // a macro event, not a report of the release step
};

std::vector<TimedSend> Timed(const std::vector<SentReport>& sent, const std::vector<Clock::TimePoint>& ends,
                             Clock::TimePoint start, std::size_t eventsPerRepetition) {
    std::vector<TimedSend> timed;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        timed.push_back(
            {sent[i].at - start, ends[i] - start, i % (eventsPerRepetition + 2) < eventsPerRepetition});
    }
    return timed;
}

// Between the end of one macro event's send and the beginning of the next
// event's, at least 15 ms; and nothing ever goes out before its place.
void ExpectFloorAndNothingEarly(const std::vector<TimedSend>& timed, const std::vector<milliseconds>& ideal) {
    ASSERT_EQ(timed.size(), ideal.size());
    std::optional<Clock::Duration> lastEventEnd;
    for (std::size_t i = 0; i < timed.size(); ++i) {
        EXPECT_GE(timed[i].begin, ideal[i]) << "report " << i;
        if (!timed[i].event) continue;
        if (lastEventEnd) {
            EXPECT_GE(timed[i].begin - *lastEventEnd, kMinEventGap) << "report " << i;
        }
        lastEventEnd = timed[i].end;
    }
}

enum class Lateness { WakeUp, Send }; // the wait before the report ends late, or its send takes long

struct LateCase {
    const char* name;
    std::vector<std::uint16_t> delays;
    int repetitions;
    std::size_t lateReport; // index of the report that is late
    // How late each report goes out for a lateness of `late`, worked out by
    // hand from max(ideal place, end of the previous send + floor).
    std::function<std::map<std::size_t, milliseconds>(milliseconds late, Lateness how)> expectedLateness;
};

TEST(PlayerScheduleTest, ALateSendKeepsTheFloorAndALongerGapWinsItBack) {
    using ms = milliseconds;
    const LateCase cases[] = {
        // Reports 0-5 events at 0..75, release at 100 and 110. The 15 ms gaps
        // after event 2 cannot catch up; the 25 ms from event 5 to the
        // release step wins back up to 10 ms.
        {"followed by 15 ms delays",
         {15, 15, 15, 15, 15, 15},
         1,
         2,
         [](ms late, Lateness how) {
             std::map<std::size_t, ms> m;
             if (how == Lateness::WakeUp) m[2] = late;
             for (std::size_t i : {3, 4, 5})
                 m[i] = late;
             if (late > ms(10)) m[6] = m[7] = late - ms(10);
             return m;
         }},
        // Event 3 is due 100 ms after event 2: back on its place whatever
        // the lateness up to 85 ms.
        {"followed by a 100 ms delay",
         {15, 15, 100, 15, 15, 15},
         1,
         2,
         [](ms late, Lateness how) {
             std::map<std::size_t, ms> m;
             if (how == Lateness::WakeUp) m[2] = late;
             return m;
         }},
        // Two repetitions of 40 ms events: 0, 40, release 90, 100; 100, 140,
        // release 190, 200. The keys-up report of the first release step is
        // late; the second repetition's first event follows it at once, its
        // 40 ms delay wins back up to 25 ms and the second release the rest.
        {"late in the release step",
         {40, 40},
         2,
         3,
         [](ms late, Lateness how) {
             std::map<std::size_t, ms> m;
             // A slow keys-up send begins on time and ends late.
             if (how == Lateness::WakeUp) m[3] = late;
             m[4] = late;
             if (late > ms(25)) m[5] = late - ms(25);
             return m;
         }},
    };
    for (const LateCase& c : cases) {
        for (const ms late : {ms(1), ms(3), ms(30)}) {
            for (const Lateness how : {Lateness::WakeUp, Lateness::Send}) {
                SCOPED_TRACE(std::string(c.name) + ", late by " + std::to_string(late.count()) + " ms, " +
                             (how == Lateness::WakeUp ? "waking up late" : "sending slowly"));
                VirtualClock clock;
                PlayerRig rig(clock);
                std::vector<Clock::TimePoint> ends;
                rig.handle.onSend = [&](std::size_t index) {
                    if (how == Lateness::WakeUp && index + 1 == c.lateReport) clock.overshootNextSleep(late);
                    if (how == Lateness::Send && index == c.lateReport) clock.advance(late);
                    ends.push_back(clock.now());
                };
                EventSchedule schedule(clock);
                const Clock::TimePoint start = clock.now();

                PlayMacro(rig.context, KeyMacro(c.delays, 1, static_cast<std::uint16_t>(c.repetitions)),
                          static_cast<std::uint32_t>(c.repetitions), schedule);

                const std::vector<milliseconds> ideal = IdealTimeline(c.delays, c.repetitions);
                const std::vector<TimedSend> timed = Timed(rig.handle.sent(), ends, start, c.delays.size());
                ExpectFloorAndNothingEarly(timed, ideal);
                const std::map<std::size_t, ms> lateness = c.expectedLateness(late, how);
                for (std::size_t i = 0; i < timed.size(); ++i) {
                    const auto found = lateness.find(i);
                    const ms expected = ideal[i] + (found == lateness.end() ? ms(0) : found->second);
                    EXPECT_EQ(timed[i].begin, expected) << "report " << i;
                }
            }
        }
    }
}

TEST(PlayerScheduleTest, SendCostsNeverAccumulateOverManyRepetitions) {
    VirtualClock clock;
    PlayerRig rig(clock);
    std::vector<Clock::TimePoint> ends;
    rig.handle.onSend = [&](std::size_t) {
        clock.advance(std::chrono::microseconds(1500));
        ends.push_back(clock.now());
    };
    EventSchedule schedule(clock);
    const Clock::TimePoint start = clock.now();

    const std::uint32_t played = PlayMacro(rig.context, KeyMacro({15, 15}), 500, schedule);

    EXPECT_EQ(played, 500u);
    const std::vector<milliseconds> ideal = IdealTimeline({15, 15}, 500);
    const std::vector<TimedSend> timed = Timed(rig.handle.sent(), ends, start, 2);
    ExpectFloorAndNothingEarly(timed, ideal);
    // Each send costs 1.5 ms: the second event and the keys-up report wait
    // for the floor after the send before them, and every release step wins
    // it back, so the last repetition is as late as the second, no later.
    ASSERT_EQ(timed.size(), 2000u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(timed[1996 + i].begin - ideal[1996 + i], timed[4 + i].begin - ideal[4 + i]) << i;
    }
    EXPECT_EQ(timed.back().begin - ideal.back(), std::chrono::microseconds(1500));
}

TEST(PlayerScheduleTest, TheTimelineStartsAtThePressTheReaderRead) {
    using ms = milliseconds;
    struct Case {
        const char* name;
        std::optional<ms> readAt; // after the start; nullopt: the read time is not known
        std::vector<ms> expected; // after the start; the player takes the press up at 30 ms
    };
    const Case cases[] = {
        // The first event goes at once, the second keeps the floor, the
        // third is back on the press's timeline: 0, 40, 80, release 130, 140.
        {"read at the start: the 40 ms delays win the 30 ms back",
         ms(0),
         {ms(30), ms(45), ms(80), ms(130), ms(140)}},
        {"read time not known: the timeline starts when the press is taken up",
         std::nullopt,
         {ms(30), ms(70), ms(110), ms(160), ms(170)}},
        {"a read time ahead of the player's clock is not trusted",
         ms(3600000),
         {ms(30), ms(70), ms(110), ms(160), ms(170)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        PlayerRig rig(clock);
        rig.bindUserMacro(4, 0, KeyMacro({40, 40, 40}));
        const Clock::TimePoint start = clock.now();
        DecodeInputReport(Bytes{6, ButtonByte(4), 0}, 0, rig.handOver,
                          c.readAt ? start + *c.readAt : Clock::TimePoint{});
        clock.advance(ms(30));
        RunPlayerPass(rig.context);

        const std::vector<SentReport> sent = rig.handle.sent();
        ASSERT_EQ(sent.size(), c.expected.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(Since(start, sent[i].at), c.expected[i]) << "report " << i;
        }
    }
}

TEST(PlayerScheduleTest, EmptyMacroSendsOnlyTheReleaseStep) {
    VirtualClock clock;
    PlayerRig rig(clock);
    rig.bindUserMacro(5, 0, KeyMacro({}, 1, 2));
    const Clock::TimePoint start = clock.now();
    rig.press(5);
    RunPlayerPass(rig.context);

    const std::vector<SentReport> sent = rig.handle.sent();
    ASSERT_EQ(sent.size(), 4u);
    const std::uint8_t commands[] = {ButtonStateCommand, KeyStateCommand, ButtonStateCommand,
                                     KeyStateCommand};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].bytes[1], commands[i]);
        EXPECT_EQ(Since(start, sent[i].at), milliseconds(10 * (i + 1)));
    }
}

// A button bound to the macro being recorded plays it as the blank slot
// left it (no events, only the release step) until the recording stops.
TEST(PlayerScheduleTest, PlaysTheSlotBeingRecordedAsEmpty) {
    VirtualClock clock;
    PlayerRig rig(clock);
    rig.bindUserMacro(5, 0, KeyMacro({40, 40, 40, 40}));
    MacroEditor editor;
    editor.macroList = {"test"};
    editor.macroListSelection = 0;
    ASSERT_TRUE(ToggleRecording(editor, rig.macros));
    const auto at = [](int ms) { return std::chrono::steady_clock::time_point(milliseconds(ms)); };
    RecordKeyMessage(editor, rig.macros, {KeyMessageKind::KeyDown, 65}, at(0));
    RecordKeyMessage(editor, rig.macros, {KeyMessageKind::KeyUp, 65}, at(50));

    rig.press(5);
    RunPlayerPass(rig.context);
    EXPECT_EQ(rig.handle.count(), 2u) << "the release step alone";

    ToggleRecording(editor, rig.macros);
    rig.press(5);
    RunPlayerPass(rig.context);
    const std::vector<SentReport> sent = rig.handle.sent();
    ASSERT_EQ(sent.size(), 2u + 2u + 2u);
    EXPECT_EQ(sent[2].bytes[1], KeyStateCommand);
    EXPECT_EQ(sent[2].bytes[2], 4) << "A pressed in the first key slot";
    EXPECT_EQ(Since(sent[2].at, sent[3].at), milliseconds(50));
}

// ---------------------------------------------------------------------------
// Functions other than macros.

TEST(PlayerFunctionTest, ConsumerKeySendsOneReportPerPress) {
    VirtualClock clock;
    PlayerRig rig(clock);
    rig.settings.buttonFunction[2].store(24); // Volume Increment
    for (int press = 0; press < 2; ++press) {
        rig.press(2);
        RunPlayerPass(rig.context);
    }
    const std::vector<SentReport> sent = rig.handle.sent();
    ASSERT_EQ(sent.size(), 2u);
    for (const SentReport& r : sent)
        EXPECT_EQ(Bytes(r.bytes.begin(), r.bytes.begin() + 4), (Bytes{7, 0x17, 0x00, 0xE9}));
}

TEST(PlayerFunctionTest, LaunchCodesStartTheirProgramAndSendNothing) {
    const std::pair<ButtonFunctionCode, DesktopProgram> cases[] = {
        {kCalculatorCode, DesktopProgram::Calculator},
        {kCommandPromptCode, DesktopProgram::Terminal},
    };
    for (const auto& [code, program] : cases) {
        SCOPED_TRACE(code);
        VirtualClock clock;
        PlayerRig rig(clock);
        rig.settings.buttonFunction[7].store(code);
        rig.press(7);
        RunPlayerPass(rig.context);
        EXPECT_EQ(rig.launcher.launches(), std::vector<DesktopProgram>{program});
        EXPECT_EQ(rig.handle.count(), 0u);
    }
}

TEST(PlayerFunctionTest, PressesThatMatchNoHostFunctionDoNothing) {
    struct Case {
        const char* name;
        std::uint8_t inputByte;
        ButtonFunctionCode code;
    };
    const Case cases[] = {
        {"button byte of no button", 0xF7, 24},
        {"a function the mouse performs itself", ButtonByte(3), 5},
        {"code beyond the table", ButtonByte(3), 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualClock clock;
        PlayerRig rig(clock);
        for (std::size_t b = 0; b < ButtonCount; ++b)
            rig.settings.buttonFunction[b].store(c.code);
        DecodeInputReport(Bytes{6, c.inputByte, 0}, 0, rig.handOver);
        EXPECT_TRUE(RunPlayerPass(rig.context));
        EXPECT_EQ(rig.handle.count(), 0u);
        EXPECT_TRUE(rig.launcher.launches().empty());
        EXPECT_EQ(rig.handOver.actionPending.load(), 0u);
    }
}

TEST(PlayerFunctionTest, IdlePassOnlyClearsAStopRequest) {
    VirtualClock clock;
    PlayerRig rig(clock);
    rig.handOver.stopRequested.store(1);
    EXPECT_FALSE(RunPlayerPass(rig.context));
    EXPECT_EQ(rig.handOver.stopRequested.load(), 0u);
    EXPECT_EQ(rig.handle.count(), 0u);
}

} // namespace
} // namespace tq580
