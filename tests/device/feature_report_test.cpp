/*
 * Tests the feature report builders and SendInputEvent/ReleaseAllInputs, with a FakeHidHandle as
 * the link's writeHandle recording each report sent. Each call fills the shared FeatureReport
 * buffer and sends it at the link's declared feature length, capped at 256; byte 0 is 0x07 and
 * byte 1 selects the command. The FeatureReport also carries input state, KeySlots and
 * MouseButtonBits, that persists across calls, so a press and its release must go through the same
 * report object. Sends through one report never interleave, even from two threads.
 */
#include "device/feature_report.h"
#include "tests/common/fake_hid_bus.h"
#include "tests/common/virtual_clock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace tq580 {
namespace {

using test::Bytes;
using test::FakeHidHandle;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A link whose feature collection is the given handle, declaring `length` bytes.
void Attach(DeviceLink& link, HidHandle* handle, std::uint16_t length = 9) {
    // The default length of 9 is the report size the builder cases expect on the wire.
    link.featureReportLength.store(length);
    link.writeHandle.store(handle);
}

// Keeps at most n bytes; a shorter report is returned whole so the comparison fails instead of
// reading past its end.
Bytes Prefix(const Bytes& report, std::size_t n) {
    return Bytes(report.begin(), report.begin() + std::min(n, report.size()));
}

struct BuilderCase {
    const char* name;
    std::function<void(FeatureReport&, const DeviceLink&)> build;
    Bytes expected; // first bytes of the report
};

// Fire time goes out in units of 8, truncated, high byte first: 300 / 8 = 37 = 0x25, 50 gives
// 0x06, 2047 gives 0x00 0xFF and 2048 gives 0x01 0x00; a negative time sends 0. Consumer usages
// also go high byte first, 0x0223 as 0x02 0x23.
TEST(FeatureReportTest, BuildersPutTheirPayloadOnTheWire) {
    const BuilderCase cases[] = {
        {"dpi step 2, 2400 dpi, all enabled, level 1",
         [](auto& r, auto& l) { SetDpiStep(r, l, 2, 1, 11, 0x0F); },
         {0x07, 0x09, 0x41, 0xBA, 0x0F}},
        {"dpi step 0, 1000 dpi, level 0",
         [](auto& r, auto& l) { SetDpiStep(r, l, 0, 0, 5, 0x0F); },
         {0x07, 0x09, 0x40, 0x58, 0x0F}},
        {"button 3 (id 8), function 15 (device code 0x0B)",
         [](auto& r, auto& l) { SetButtonFunction(r, l, 8, 0x0B); },
         {0x07, 0x10, 0x08, 0x0B}},
        {"wheel status 1", [](auto& r, auto& l) { SetWheelStatus(r, l, 1); }, {0x07, 0x11, 0x01, 0x00}},
        {"fire time 300",
         [](auto& r, auto& l) { SetFireTime(r, l, 300); },
         {0x07, 0x12, 0x00, 0x25, 0x00, 0x00, 0x00, 0x00}},
        {"fire time 50",
         [](auto& r, auto& l) { SetFireTime(r, l, 50); },
         {0x07, 0x12, 0x00, 0x06, 0x00, 0x00, 0x00, 0x00}},
        {"fire time 2047 uses the high byte",
         [](auto& r, auto& l) { SetFireTime(r, l, 2047); },
         {0x07, 0x12, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00}},
        {"fire time 2048 uses the high byte",
         [](auto& r, auto& l) { SetFireTime(r, l, 2048); },
         {0x07, 0x12, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"negative fire time sends 0",
         [](auto& r, auto& l) { SetFireTime(r, l, -40); },
         {0x07, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"lighting code 6 (steady)",
         [](auto& r, auto& l) { SetLighting(r, l, 6); },
         {0x07, 0x13, 0x7F, 0x16}},
        {"volume increment", [](auto& r, auto& l) { ConsumerKey(r, l, 0x00E9); }, {0x07, 0x17, 0x00, 0xE9}},
        {"AC home", [](auto& r, auto& l) { ConsumerKey(r, l, 0x0223); }, {0x07, 0x17, 0x02, 0x23}},
        {"host exit", [](auto& r, auto& l) { HostExit(r, l); }, {0x07, 0x20, 0x00, 0x00}},
    };
    for (const BuilderCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHidHandle handle;
        DeviceLink link;
        Attach(link, &handle);
        FeatureReport report;
        report.bytes.fill(0xEE); // what earlier reports left behind must not leak into the payload
        c.build(report, link);
        const auto sent = handle.sent();
        ASSERT_EQ(sent.size(), 1u);
        // Each builder sends exactly the declared 9 bytes regardless of how long its payload is.
        EXPECT_EQ(sent[0].size(), 9u);
        EXPECT_EQ(Prefix(sent[0], c.expected.size()), c.expected);
    }
}

// The declared length is sent as given up to the 256-byte buffer: a declared 300 sends 256.
TEST(FeatureReportTest, SendsTheDeclaredLengthCappedAtTheBuffer) {
    const struct {
        std::uint16_t declared;
        std::size_t sent;
    } cases[] = {{9, 9}, {65, 65}, {256, 256}, {300, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared);
        FakeHidHandle handle;
        DeviceLink link;
        Attach(link, &handle, c.declared);
        FeatureReport report;
        HostExit(report, link);
        ASSERT_EQ(handle.sent().size(), 1u);
        EXPECT_EQ(handle.sent()[0].size(), c.sent);
    }
}

// A null handle, the invalid handle or a zero length makes every call return false and send
// nothing, but SendInputEvent still records the key in slot 0 and clears bit 0 for the left button
// (0xFE).
TEST(FeatureReportTest, WithoutAUsableHandleNothingIsSentButInputStateStillChanges) {
    FakeHidHandle handle;
    const struct {
        const char* name;
        HidHandle* writeHandle;
        std::uint16_t length;
    } cases[] = {
        {"never opened", nullptr, 9}, {"open failed", InvalidHidHandle(), 9}, {"no length", &handle, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceLink link;
        Attach(link, c.writeHandle, c.length);
        FeatureReport report;
        EXPECT_FALSE(SetButtonFunction(report, link, 1, 1));
        EXPECT_FALSE(HostExit(report, link));
        EXPECT_FALSE(SendInputEvent(report, link, 0x04, kPress));
        EXPECT_FALSE(SendInputEvent(report, link, kLeftButtonCode, kPress));
        EXPECT_THAT(report.KeySlots, ElementsAre(0x04, 0, 0, 0, 0, 0));
        EXPECT_EQ(report.MouseButtonBits, 0xFE);
    }
    EXPECT_TRUE(handle.sent().empty());
}

// A handle that refuses the report makes the builder return false.
TEST(FeatureReportTest, ARefusedReportIsReportedAsFailed) {
    FakeHidHandle handle;
    handle.remove();
    DeviceLink link;
    Attach(link, &handle);
    FeatureReport report;
    EXPECT_FALSE(SetLighting(report, link, 0));
}

// One SendInputEvent call: the key or button code and its press or release kind.
struct KeyEvent {
    std::uint8_t code;
    std::uint8_t kind;
};

// `events` played through SendInputEvent on a fresh buffer: every report sent
// and the input state left.
struct Played {
    // Every report the handle received, then the key slots and button bits left in the report
    // afterwards.
    std::vector<Bytes> sent;
    std::array<std::uint8_t, kKeySlotCount> slots{};
    std::uint8_t buttonBits = 0;
};
// A fresh handle, link and report per call, so every sequence starts with empty slots and no
// buttons held.
Played Play(const std::vector<KeyEvent>& events) {
    FakeHidHandle handle;
    DeviceLink link;
    Attach(link, &handle);
    FeatureReport report;
    for (const KeyEvent& e : events)
        SendInputEvent(report, link, e.code, e.kind);
    return {handle.sent(), report.KeySlots, report.MouseButtonBits};
}

// Slots keep press order: a press fills the next free slot, a seventh press with all six full is
// dropped, and a release removes the first matching slot and shifts later ones left. Releasing an
// unheld key with all slots full clears the last slot, but with free slots it changes nothing.
TEST(FeatureReportTest, KeySlotsFollowPressesAndReleases) {
    constexpr std::uint8_t A = 0x04, B = 0x05, C = 0x06, D = 0x07, E = 0x08, F = 0x09, G = 0x0A;
    constexpr std::uint8_t down = kPress, up = kRelease;
    const struct {
        const char* name;
        std::vector<KeyEvent> events;
        std::array<std::uint8_t, 6> slots;
    } cases[] = {
        {"A B C D, release C", {{A, down}, {B, down}, {C, down}, {D, down}, {C, up}}, {A, B, D, 0, 0, 0}},
        {"release the first of six",
         {{A, down}, {B, down}, {C, down}, {D, down}, {E, down}, {F, down}, {A, up}},
         {B, C, D, E, F, 0}},
        {"seventh key is not entered",
         {{A, down}, {B, down}, {C, down}, {D, down}, {E, down}, {F, down}, {G, down}},
         {A, B, C, D, E, F}},
        {"releasing the unentered seventh key empties slot 5",
         {{A, down}, {B, down}, {C, down}, {D, down}, {E, down}, {F, down}, {G, down}, {G, up}},
         {A, B, C, D, E, 0}},
        {"release of a key not held", {{A, down}, {B, up}}, {A, 0, 0, 0, 0, 0}},
        {"key pressed twice takes two slots, release frees the first",
         {{A, down}, {A, down}, {B, down}, {A, up}},
         {A, B, 0, 0, 0, 0}},
        {"other kinds change nothing", {{A, down}, {B, 0}, {A, 3}}, {A, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Played played = Play(c.events);
        EXPECT_THAT(played.slots, ElementsAreArray(c.slots));
        const auto& sent = played.sent;
        // Each event sends a 0x15 report whose bytes 2 to 7 are the six slots.
        ASSERT_EQ(sent.size(), c.events.size()); // every event sends, even one that changes nothing
        Bytes expected{0x07, 0x15};
        expected.insert(expected.end(), c.slots.begin(), c.slots.end());
        EXPECT_EQ(Prefix(sent.back(), 8), expected);
    }
}

// Button bits are active low in byte 3 of a 0x16 report: left clears bit 0 (0xFE), right bit 1
// (0xFD), middle bit 2, so right plus middle is 0xF9 and releasing right leaves 0xFB. Codes 0xF5
// and 0xFF, and kinds other than press or release, leave the bits alone but still send.
TEST(FeatureReportTest, MouseButtonBitsFollowPressesAndReleases) {
    const struct {
        const char* name;
        std::vector<KeyEvent> events;
        std::vector<std::uint8_t> sentBits; // byte 3 of each report
    } cases[] = {
        {"left press then release", {{kLeftButtonCode, 1}, {kLeftButtonCode, 2}}, {0xFE, 0xFF}},
        {"right and middle held together",
         {{kRightButtonCode, 1}, {kMiddleButtonCode, 1}, {kRightButtonCode, 2}},
         {0xFD, 0xF9, 0xFB}},
        {"code 0xF5 changes nothing", {{kLeftButtonCode, 1}, {0xF5, 1}, {0xF5, 2}}, {0xFE, 0xFE, 0xFE}},
        {"code 0xFF changes nothing", {{0xFF, 1}}, {0xFF}},
        {"other kinds change nothing", {{kLeftButtonCode, 0}, {kLeftButtonCode, 7}}, {0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Played played = Play(c.events);
        const auto& sent = played.sent;
        ASSERT_EQ(sent.size(), c.sentBits.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i][0], 0x07);
            EXPECT_EQ(sent[i][1], 0x16);
            EXPECT_EQ(sent[i][3], c.sentBits[i]) << "report " << i;
        }
        EXPECT_EQ(played.buttonBits, c.sentBits.back());
        EXPECT_THAT(played.slots, ElementsAre(0, 0, 0, 0, 0, 0));
    }
}

// The first two reports are the presses. ReleaseAllInputs waits 10 ms, sends all buttons up
// (0xFF), waits another 10 ms, then sends empty key slots, and leaves the report's state cleared
// to match.
TEST(FeatureReportTest, ReleaseAllInputsReleasesButtonsThenKeysEachAfterTenMilliseconds) {
    FakeHidHandle handle;
    DeviceLink link;
    Attach(link, &handle);
    FeatureReport report;
    SendInputEvent(report, link, kRightButtonCode, kPress);
    SendInputEvent(report, link, 0x04, kPress);
    test::VirtualClock clock;
    // Records how many reports had gone out at each sleep, which places each wait between two
    // sends.
    std::vector<std::pair<std::size_t, Clock::Duration>> waits; // with the reports sent before each
    clock.onSleep = [&](Clock::Duration asked) { waits.emplace_back(handle.sent().size(), asked); };

    ReleaseAllInputs(report, link, clock);

    const auto sent = handle.sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2][1], 0x16);
    EXPECT_EQ(sent[2][3], 0xFF);
    EXPECT_EQ(Prefix(sent[3], 8), (Bytes{0x07, 0x15, 0, 0, 0, 0, 0, 0}));
    using std::chrono::milliseconds;
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0], (std::pair<std::size_t, Clock::Duration>{2, milliseconds(10)}));
    EXPECT_EQ(waits[1], (std::pair<std::size_t, Clock::Duration>{3, milliseconds(10)}));
    EXPECT_EQ(report.MouseButtonBits, 0xFF);
    EXPECT_THAT(report.KeySlots, ElementsAre(0, 0, 0, 0, 0, 0));
}

// Two threads share one report and link while sendDelay widens each send; every sent report must
// match one builder's first four bytes exactly, all 1000 of each must arrive, and
// changedDuringSend stays 0, so building and sending happen under one lock.
TEST(FeatureReportTest, ConcurrentSendersNeverMixAReport) {
    FakeHidHandle handle;
    handle.sendDelay = std::chrono::microseconds(20);
    DeviceLink link;
    Attach(link, &handle);
    FeatureReport report;
    constexpr int rounds = 1000;
    std::thread settings([&] {
        for (int i = 0; i < rounds; ++i)
            SetButtonFunction(report, link, 0xAA, 0xBB);
    });
    std::thread player([&] {
        for (int i = 0; i < rounds; ++i)
            ConsumerKey(report, link, 0x1234);
    });
    settings.join();
    player.join();

    const Bytes button{0x07, 0x10, 0xAA, 0xBB};
    const Bytes consumer{0x07, 0x17, 0x12, 0x34};
    int buttons = 0, consumers = 0;
    for (const Bytes& sent : handle.sent()) {
        const Bytes head = Prefix(sent, 4);
        if (head == button)
            ++buttons;
        else if (head == consumer)
            ++consumers;
        else
            ADD_FAILURE() << "mixed report " << int(head[1]) << " " << int(head[2]) << " " << int(head[3]);
    }
    EXPECT_EQ(buttons, rounds);
    EXPECT_EQ(consumers, rounds);
    EXPECT_EQ(handle.changedDuringSend(), 0);
}

} // namespace
} // namespace tq580
