/*
 * Checks two layers of the button input path. DecodeInputReport is driven straight from a table of
 * report bytes, macro mode and earlier flags, and its effect is read back from the ButtonHandOver
 * atomics. InputReader then runs as a thread over a DeviceLink. The fixture hands it a handle by
 * storing the report length and the handle and then bumping handleEpoch. FakeHidHandle supplies
 * and counts the reads, and VirtualClock records each pause the reader takes. The reader tests
 * cover waiting for a handle, removal, stop cancelling a blocked read, and stop before start or
 * racing it.
 */
#include "device/input_reader.h"
#include "model/ids.h"
#include "tests/common/fake_hid_bus.h"
#include "tests/common/virtual_clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace tq580 {
namespace {

using test::Bytes;
using test::FakeHidBus;
using test::FakeHidHandle;
using test::VirtualClock;

// One row of the decoding table: the report, the mode the reader would pass in, the pending flag
// before and after, and the expected pressed byte and stop flag.
struct DecodeCase {
    const char* name;
    Bytes report;
    std::int32_t macroMode;
    std::uint32_t pendingBefore;
    std::uint32_t pendingAfter;
    std::uint8_t pressedAfter; // pressedButtonByte; 0x11 = untouched
    std::uint32_t stopAfter;
};

// Reports shorter than three bytes, or with an ID other than 6, leave every flag alone. A press
// byte found while nothing is pending sets pending and records the byte, whatever the mode. A
// press found while an action is pending only requests a stop in mode 0. A 0x80 value byte
// requests a stop in mode 1 only.
TEST(DecodeInputReportTest, FollowsTheDecodingTable) {
    const DecodeCase cases[] = {
        {"press while idle", {6, 0xF3, 0x00}, 0, 0, 1, 0xF3, 0},
        {"press while idle, repeat mode", {6, 0xF9, 0x02}, 1, 0, 1, 0xF9, 0},
        {"unlisted button byte is still handed over", {6, 0xFF, 0x00}, 0, 0, 1, 0xFF, 0},
        {"second press stops a counted action", {6, 0xF1, 0x00}, 0, 1, 1, 0x11, 1},
        {"second press is ignored by a repeating action", {6, 0xF1, 0x00}, 1, 1, 1, 0x11, 0},
        {"release ends a repeating action", {6, 0xF3, 0x80}, 1, 1, 1, 0x11, 1},
        {"release sets stop in repeat mode even when idle", {6, 0xF3, 0x80}, 1, 0, 0, 0x11, 1},
        {"release does nothing in counted mode", {6, 0xF3, 0x80}, 0, 1, 1, 0x11, 0},
        {"release while idle does nothing in counted mode", {6, 0xF3, 0x80}, 0, 0, 0, 0x11, 0},
        {"0xF0 is not a button event: stops a pending action", {6, 0xF0, 0x00}, 0, 1, 1, 0x11, 1},
        {"0xF0 while idle does nothing", {6, 0xF0, 0x00}, 1, 0, 0, 0x11, 0},
        {"low byte 1 stops a pending action in any mode", {6, 0x00, 0x80}, 1, 1, 1, 0x11, 1},
        {"report ID 5 is ignored", {5, 0xF3, 0x00}, 0, 0, 0, 0x11, 0},
        {"report ID 7 is ignored while pending", {7, 0x00, 0x00}, 0, 1, 1, 0x11, 0},
        {"short report is ignored", {6, 0xF3}, 0, 0, 0, 0x11, 0},
        {"empty report is ignored", {}, 0, 0, 0, 0x11, 0},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonHandOver handOver;
        handOver.actionPending = c.pendingBefore;
        // The 0x11 sentinel shows whether decoding wrote the byte at all, since no row expects
        // 0x11 as a decoded value.
        handOver.pressedButtonByte = 0x11;
        DecodeInputReport(c.report, c.macroMode, handOver);
        EXPECT_EQ(handOver.actionPending.load(), c.pendingAfter);
        EXPECT_EQ(handOver.pressedButtonByte.load(), c.pressedAfter);
        EXPECT_EQ(handOver.stopRequested.load(), c.stopAfter);
    }
}

TEST(DecodeInputReportTest, KeepsTheValueByteOfThePressThatStartedTheAction) {
    ButtonHandOver handOver;
    DecodeInputReport(Bytes{6, 0xF8, 0x02}, 0, handOver); // DPI button: new step 2
    DecodeInputReport(Bytes{6, 0xF8, 0x80}, 0, handOver); // its release must not overwrite it
    DecodeInputReport(Bytes{6, 0xF1, 0x00}, 0, handOver); // a second press neither
    // Only the first report found nothing pending, so it alone wrote both bytes. The release and
    // the second press left them as 0xF8 and 0x02.
    EXPECT_EQ(handOver.pressedButtonByte.load(), 0xF8);
    EXPECT_EQ(handOver.pressedValueByte.load(), 0x02);
}

// Polls `done` for up to ten seconds; a liveness bound, not a timing check.
template <typename Predicate> bool Eventually(Predicate done) {
    for (int i = 0; i < 10000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last check after the loop, so a condition that became true during the final sleep still
    // counts as success.
    return done();
}

// A reader over a link whose input collection is one fake handle.
struct ReaderFixture : ::testing::Test {
    FakeHidBus bus; // outlives the link, which owns the handles it opens
    FakeHidHandle handle;
    FakeHidHandle replacement;
    DeviceLink link;
    ButtonHandOver handOver;
    VirtualClock clock;
    // Atomic because the reader thread reads the mode through the lambda below while the test body
    // changes it.
    std::atomic<std::int32_t> macroMode{0};
    // Declared last, so it is built after, and destroyed before, the link, hand-over, clock and
    // mode it refers to.
    InputReader reader{link, handOver, [this] { return macroMode.load(); }, clock};

    // The length is stored before the handle, and the epoch is bumped after both, so a reader
    // woken by the epoch change finds both values set.
    void attach(HidHandle* h, std::uint16_t length = 3) {
        link.inputReportLength.store(length);
        link.readHandle.store(h);
        link.handleEpoch.fetch_add(1);
        link.handleEpoch.notify_all();
    }
};

TEST_F(ReaderFixture, DecodesReportsAndPausesAfterEach) {
    attach(&handle);
    reader.start();
    handle.queue({5, 0xF3, 0x00});
    handle.queue({6, 0xF3, 0x01});
    // A third read has begun only after both queued reports were read and decoded. The ID-5 report
    // changes nothing; the ID-6 press sets all three fields.
    handle.waitForReads(3);
    EXPECT_EQ(handOver.actionPending.load(), 1u);
    EXPECT_EQ(handOver.pressedButtonByte.load(), 0xF3);
    EXPECT_EQ(handOver.pressedValueByte.load(), 0x01);

    // Mode 1 makes the following release (value byte 0x80) request a stop.
    macroMode = 1;
    handle.queue({6, 0xF3, 0x80});
    handle.waitForReads(4);
    EXPECT_EQ(handOver.stopRequested.load(), 1u);
    reader.stop();
    const auto waits = clock.waits();
    // Three reports were read, so there were three 2 ms pauses, one after each report, the ignored
    // ID-5 report included.
    EXPECT_EQ(waits.size(), 3u);
    for (auto wait : waits)
        EXPECT_EQ(wait, std::chrono::milliseconds(2));
}

// With a declared length of 3, the five queued bytes arrive as {6, 0xF3, 0x00}, which still
// decodes as a press.
TEST_F(ReaderFixture, ReadsAtMostTheDeclaredLength) {
    attach(&handle, 3);
    reader.start();
    handle.queue({6, 0xF3, 0x00, 0x55, 0x66}); // longer than declared: the tail is cut
    handle.waitForReads(2);
    EXPECT_EQ(handOver.actionPending.load(), 1u);
}

TEST_F(ReaderFixture, APressWakesAPlayerWaitingOnThePendingFlag) {
    attach(&handle);
    reader.start();
    std::uint8_t seen = 0;
    // The player blocks until actionPending leaves 0. join would hang if the reader did not notify
    // waiters, and seen checks that the button byte is already stored when the flag changes.
    std::thread player([&] {
        handOver.actionPending.wait(0);
        seen = handOver.pressedButtonByte.load();
    });
    handle.queue({6, 0xF2, 0x00});
    player.join();
    EXPECT_EQ(seen, 0xF2);
}

// The reader starts on the invalid handle and must not read it. It must pick up the handle that
// DiscoverMouse stores, with no call to attach.
TEST_F(ReaderFixture, WaitsForTheHandleWithoutReadingAndPicksUpDiscovery) {
    attach(InvalidHidHandle());
    reader.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    // Both collections sit on one path, one with the input usage page and one with the feature
    // usage page, which together count as the single mouse found.
    bus.collections = {
        test::MouseCollection("/dev/hidraw1", kInputUsagePage, kMouseVendorId, kMouseProductId),
        test::MouseCollection("/dev/hidraw1", kFeatureUsagePage, kMouseVendorId, kMouseProductId)};
    ASSERT_EQ(DiscoverMouse(link, bus, kMouseVendorId, kMouseProductId), 1);
    auto* discovered = static_cast<FakeHidHandle*>(link.readHandle.load());
    discovered->queue({6, 0xF4, 0x00});
    EXPECT_TRUE(Eventually([&] { return handOver.actionPending.load() == 1; }));
}

TEST_F(ReaderFixture, ARemovedDeviceIsNotReadAgainUntilRediscovered) {
    attach(&handle);
    reader.start();
    handle.waitForReads(1);
    // After the failed read the reader neither reads the old handle again nor pauses, as the read
    // count of 1 and the empty clock log show.
    handle.remove(); // the blocked read returns -1
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(handle.reads(), 1);
    EXPECT_TRUE(clock.waits().empty());

    // Only a new handle from attach resumes reading. The old handle's count stays at 1.
    attach(&replacement);
    replacement.queue({6, 0xF5, 0x00});
    EXPECT_TRUE(Eventually([&] { return handOver.actionPending.load() == 1; }));
    EXPECT_EQ(handle.reads(), 1);
}

// Here the handle is gone before the first read: the reader tries it exactly once and then waits.
TEST_F(ReaderFixture, ADeviceGoneBeforeTheReadIsTriedOnce) {
    handle.remove();
    attach(&handle);
    reader.start();
    handle.waitForReads(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(handle.reads(), 1);
    reader.stop();
}

TEST_F(ReaderFixture, StopEndsABlockedRead) {
    attach(&handle);
    reader.start();
    handle.waitForReads(1);
    // stop has to cancel the read that is still blocked, not wait for a report to arrive.
    reader.stop();
    EXPECT_TRUE(handle.cancelled());
    EXPECT_EQ(handle.reads(), 1);
}

// No handle is ever attached, so the reader is still waiting for the epoch when stop ends the
// wait. A second stop must also return.
TEST_F(ReaderFixture, StopEndsTheWaitForAHandle) {
    reader.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    reader.stop();
    reader.stop();
    EXPECT_EQ(handle.reads(), 0);
}

TEST_F(ReaderFixture, StopEndsTheWaitAfterARemoval) {
    attach(&handle);
    reader.start();
    handle.waitForReads(1);
    handle.remove();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    reader.stop();
    EXPECT_EQ(handle.reads(), 1);
}

// Each of the 200 rounds sets the handle directly, without an epoch bump. Odd rounds queue a
// press, so stop can land before the first read, during it, or while a report is being decoded.
TEST(InputReaderTest, StopRacingStartNeverHangs) {
    for (int i = 0; i < 200; ++i) {
        FakeHidHandle handle;
        DeviceLink link;
        link.inputReportLength = 3;
        link.readHandle = &handle;
        ButtonHandOver handOver;
        VirtualClock clock;
        InputReader reader(link, handOver, {}, clock);
        reader.start();
        if (i % 2) handle.queue({6, 0xF1, 0x00});
        reader.stop();
    }
}

// stop before start must return at once and leave the reader stopped, so the later start does
// nothing.
TEST(InputReaderTest, StopWithoutStartIsHarmless) {
    DeviceLink link;
    ButtonHandOver handOver;
    VirtualClock clock;
    InputReader reader(link, handOver, {}, clock);
    reader.stop();
    reader.start(); // stopped for good: does not start
    reader.stop();
}

} // namespace
} // namespace tq580
