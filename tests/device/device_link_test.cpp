/*
 * Tests DiscoverMouse and IsMouseInterfaceEvent against a FakeHidBus whose collections list is
 * what discovery enumerates and whose opens, opensWith and liveHandles record every handle it
 * hands out. DiscoverMouse walks the list in order, matches the mouse's vendor and product ids
 * plus the usage page and usage of its input and feature collections, opens input for reading and
 * feature for writing, and stores handles, report lengths, path and an epoch in the DeviceLink.
 * IsMouseInterfaceEvent reads what a previous discovery left in that link, so each test runs
 * Discover first. Every test builds its own bus and link.
 */
#include "device/device_link.h"
#include "model/ids.h"
#include "tests/common/fake_hid_bus.h"

#include <gtest/gtest.h>

namespace tq580 {
namespace {

using test::FakeHidBus;
using test::FakeHidHandle;
using test::MouseCollection;

// A collection of another device: n keeps path and product id distinct (n = 3 gives
// "/dev/hidraw-other3" and product 0xC003), and its vendor usage page means only the ids can
// reject it.
HidCollectionInfo Unrelated(int n) {
    HidCollectionInfo info;
    info.path = "/dev/hidraw-other" + std::to_string(n);
    info.vendorId = 0x046D;
    info.productId = static_cast<std::uint16_t>(0xC000 + n);
    info.usagePage = 0xFF00; // vendor pages are common; only the ids tell the mouse apart
    info.usage = 1;
    info.inputReportLength = 20;
    return info;
}

// With these collections a successful discovery reports an input length of 4 and a feature length
// of 8, and DevicePath returns the feature collection's path.
HidCollectionInfo MouseInput(std::string path = "/dev/hidraw4") {
    return MouseCollection(std::move(path), kInputUsagePage, kMouseVendorId, kMouseProductId);
}
HidCollectionInfo MouseFeature(std::string path = "/dev/hidraw5") {
    return MouseCollection(std::move(path), kFeatureUsagePage, kMouseVendorId, kMouseProductId);
}

// Returns DiscoverMouse's result: 1 once both the input and the feature collection are held, 0
// otherwise, as the cases below expect.
std::uint8_t Discover(DeviceLink& link, FakeHidBus& bus) {
    return DiscoverMouse(link, bus, kMouseVendorId, kMouseProductId);
}

// Rejection uses the enumerated ids alone, so not even a Query open happens for devices that are
// not the mouse.
TEST(DiscoverMouseTest, WithoutTheMouseNothingIsOpened) {
    FakeHidBus bus;
    for (int i = 0; i < 3; ++i)
        bus.collections.push_back(Unrelated(i));
    DeviceLink link;

    EXPECT_EQ(Discover(link, bus), 0);
    EXPECT_EQ(link.connected.load(), 0);
    EXPECT_EQ(link.readHandle.load(), nullptr);
    EXPECT_EQ(link.writeHandle.load(), nullptr);
    EXPECT_EQ(DevicePath(link), "");
    EXPECT_EQ(bus.opens.size(), 0u) << "other devices are never opened";
    EXPECT_EQ(bus.liveHandles.load(), 0);
}

// The second input collection on hidraw9 comes after both needed collections were found, so
// discovery stops before it; the first match in list order wins.
TEST(DiscoverMouseTest, OpensInputForReadingAndFeatureForWritingAndStops) {
    FakeHidBus bus;
    bus.collections = {Unrelated(0), MouseInput(), Unrelated(1), MouseFeature(), MouseInput("/dev/hidraw9")};
    DeviceLink link;

    EXPECT_EQ(Discover(link, bus), 1);
    EXPECT_EQ(link.connected.load(), 1);
    EXPECT_EQ(link.inputReportLength.load(), 4);
    EXPECT_EQ(link.featureReportLength.load(), 8);
    EXPECT_EQ(DevicePath(link), "/dev/hidraw5");

    // One open per collection the link keeps: no probes, other devices
    // and the fifth collection never opened.
    EXPECT_EQ(bus.opens.size(), 2u);
    ASSERT_EQ(bus.opensWith(HidAccess::Read), 1u);
    ASSERT_EQ(bus.opensWith(HidAccess::Write), 1u);
    for (const auto& open : bus.opens) {
        if (open.access == HidAccess::Read) {
            EXPECT_EQ(open.path, "/dev/hidraw4");
            EXPECT_EQ(link.readHandle.load(), open.handle);
        }
        if (open.access == HidAccess::Write) {
            EXPECT_EQ(open.path, "/dev/hidraw5");
            EXPECT_EQ(link.writeHandle.load(), open.handle);
        }
    }
    EXPECT_EQ(bus.liveHandles.load(), 2); // only the two the link keeps
}

// One node can carry both collections; each is still opened on its own, giving two distinct
// handles.
TEST(DiscoverMouseTest, BothCollectionsOnOneNode) {
    FakeHidBus bus;
    bus.collections = {MouseFeature("/dev/hidraw2"), MouseInput("/dev/hidraw2")};
    DeviceLink link;

    EXPECT_EQ(Discover(link, bus), 1);
    EXPECT_EQ(DevicePath(link), "/dev/hidraw2");
    EXPECT_NE(link.readHandle.load(), nullptr);
    EXPECT_NE(link.writeHandle.load(), nullptr);
    EXPECT_NE(link.readHandle.load(), link.writeHandle.load()); // separate opens
}

// Only the first 100 entries are examined. With 98 unrelated entries the input sits at index 98
// and the feature at 99, both inside; with 99 the feature lands at index 100 and is missed, so
// nothing connects and no Write open is made.
TEST(DiscoverMouseTest, OnlyTheFirstHundredCollectionsAreExamined) {
    const struct {
        int unrelatedBefore;
        std::uint8_t connected;
    } cases[] = {{98, 1}, {99, 0}, {100, 0}, {150, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unrelatedBefore);
        FakeHidBus bus;
        for (int i = 0; i < c.unrelatedBefore; ++i)
            bus.collections.push_back(Unrelated(i));
        bus.collections.push_back(MouseInput());
        bus.collections.push_back(MouseFeature());
        DeviceLink link;

        EXPECT_EQ(Discover(link, bus), c.connected);
        EXPECT_LE(bus.opensWith(HidAccess::Query), 100u);
        if (c.connected == 0) {
            EXPECT_EQ(bus.opensWith(HidAccess::Write), 0u);
        }
    }
}

// A handle for a collection that was found stays on the link even when discovery returns 0, as the
// single-collection cases show. An input-page collection with usage 2 is not taken as the input,
// and a usage page 0x0001 collection is passed over.
TEST(DiscoverMouseTest, PartialOrUnusableMouse) {
    HidCollectionInfo otherUsage = MouseInput("/dev/hidraw7");
    otherUsage.usage = 2;
    HidCollectionInfo keyboardPage = MouseInput("/dev/hidraw8");
    keyboardPage.usagePage = 0x0001;
    const struct {
        const char* name;
        std::vector<HidCollectionInfo> collections;
        std::uint8_t connected;
        bool readOpened;
        bool writeOpened;
    } cases[] = {
        {"feature collection only", {MouseFeature()}, 0, false, true},
        {"input collection only", {MouseInput()}, 0, true, false},
        {"vendor page with another usage is ignored", {otherUsage, MouseFeature()}, 0, false, true},
        {"standard mouse collection is ignored", {keyboardPage, MouseInput(), MouseFeature()}, 1, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHidBus bus;
        bus.collections = c.collections;
        DeviceLink link;
        EXPECT_EQ(Discover(link, bus), c.connected);
        EXPECT_EQ(link.readHandle.load() != nullptr, c.readOpened);
        EXPECT_EQ(link.writeHandle.load() != nullptr, c.writeOpened);
    }
}

// A failed open leaves InvalidHidHandle() on the link rather than null, so discovery still reports
// the mouse found while every send through that handle returns false and every read returns -1.
TEST(DiscoverMouseTest, ACollectionThatCannotBeOpenedHoldsTheInvalidHandle) {
    FakeHidBus bus;
    bus.collections = {MouseInput(), MouseFeature()};
    bus.failingPaths = {"/dev/hidraw5"};
    DeviceLink link;

    EXPECT_EQ(Discover(link, bus), 1); // found, as the window's prompt expects; sends fail quietly
    EXPECT_NE(link.readHandle.load(), InvalidHidHandle());
    EXPECT_EQ(link.writeHandle.load(), InvalidHidHandle());
    EXPECT_FALSE(InvalidHidHandle()->sendFeatureReport(std::vector<std::uint8_t>{7, 0x20}));
    std::uint8_t buffer[4];
    EXPECT_EQ(InvalidHidHandle()->readInputReport(buffer), -1);
}

// An absent node never yields a live handle, so its input collection cannot match: the read handle
// stays null while the feature is still opened and the result is 0.
TEST(DiscoverMouseTest, UnopenableCollectionsAreNotMatched) {
    FakeHidBus bus;
    bus.collections = {Unrelated(0), MouseInput(), MouseFeature()};
    bus.absentPaths = {"/dev/hidraw4"};
    DeviceLink link;
    EXPECT_EQ(Discover(link, bus), 0);
    EXPECT_EQ(link.readHandle.load(), nullptr);
    EXPECT_NE(link.writeHandle.load(), nullptr);
    for (const auto& open : bus.opens)
        EXPECT_FALSE(open.path == "/dev/hidraw4" && open.handle != nullptr);
}

// Declared report lengths above the 256-byte buffers are clamped to 256, for 1024 as well as for
// 300.
TEST(DiscoverMouseTest, DeclaredLengthsAreCutToTheBuffers) {
    FakeHidBus bus;
    HidCollectionInfo input = MouseInput();
    input.inputReportLength = 1024;
    HidCollectionInfo feature = MouseFeature();
    feature.featureReportLength = 300;
    bus.collections = {input, feature};
    DeviceLink link;

    Discover(link, bus);
    EXPECT_EQ(link.inputReportLength.load(), 256);
    EXPECT_EQ(link.featureReportLength.load(), 256);
}

// A second discovery on the same link replaces both handles and raises handleEpoch, cancels the
// old read handle so a blocked reader returns, and closes nothing: four handles stay live.
TEST(DiscoverMouseTest, RediscoveryReplacesHandlesAndKeepsTheOldOnesAlive) {
    FakeHidBus bus;
    bus.collections = {MouseInput(), MouseFeature()};
    DeviceLink link;
    Discover(link, bus);
    // The cast reaches the test-only remove() and cancelled() of the handle the link holds.
    auto* oldRead = static_cast<FakeHidHandle*>(link.readHandle.load());
    auto* oldWrite = link.writeHandle.load();
    const std::uint32_t epoch = link.handleEpoch.load();

    // The mouse was unplugged and comes back on other nodes.
    oldRead->remove();
    bus.collections = {MouseInput("/dev/hidraw11"), MouseFeature("/dev/hidraw12")};
    EXPECT_EQ(Discover(link, bus), 1);

    EXPECT_NE(link.readHandle.load(), oldRead);
    EXPECT_NE(link.writeHandle.load(), oldWrite);
    EXPECT_EQ(DevicePath(link), "/dev/hidraw12");
    EXPECT_TRUE(oldRead->cancelled()); // a reader blocked on it moves on
    EXPECT_GT(link.handleEpoch.load(), epoch);
    EXPECT_EQ(bus.liveHandles.load(), 4); // another thread may still hold the old pointers
}

// Only the stored feature path counts (the input path "/dev/Input-Ab" does not match), compared in
// full length with only ASCII A-Z folded, so "Ä" never equals "ä". These events carry no ids, so
// Arrival and Removal give the same answer.
TEST(IsMouseInterfaceEventTest, MatchesThePathIgnoringAsciiCase) {
    FakeHidBus bus;
    bus.collections = {MouseInput("/dev/Input-Ab"), MouseFeature("/dev/Mouse-ÄBc")};
    DeviceLink link;
    Discover(link, bus);

    const struct {
        const char* path;
        bool matches;
    } cases[] = {
        {"/dev/Mouse-ÄBc", true},   {"/DEV/MOUSE-ÄBC", true},
        {"/dev/mouse-Äbc", true},   {"/dev/mouse-äbc", false}, // only A-Z fold
        {"/dev/Mouse-ÄBc2", false}, {"/dev/Mouse-ÄB", false},
        {"/dev/Input-Ab", false},   {"", false},
    };
    for (const auto& c : cases) {
        for (auto kind : {HidDeviceEvent::Kind::Arrival, HidDeviceEvent::Kind::Removal}) {
            SCOPED_TRACE(c.path);
            EXPECT_EQ(IsMouseInterfaceEvent(link, HidDeviceEvent{kind, c.path}), c.matches);
        }
    }
}

// With no discovery run, the link holds no path and no ids it looked for, so even an arrival
// carrying the mouse ids is rejected.
TEST(IsMouseInterfaceEventTest, NothingMatchesBeforeTheMouseWasFound) {
    DeviceLink link;
    EXPECT_FALSE(IsMouseInterfaceEvent(link, HidDeviceEvent{HidDeviceEvent::Kind::Arrival, ""}));
    EXPECT_FALSE(IsMouseInterfaceEvent(link, HidDeviceEvent{HidDeviceEvent::Kind::Arrival, "/dev/hidraw0"}));
    EXPECT_FALSE(IsMouseInterfaceEvent(link, HidDeviceEvent{HidDeviceEvent::Kind::Arrival, "/dev/hidraw0",
                                                            kMouseVendorId, kMouseProductId}));
}

// The kernel numbers a node anew at each plug-in: an arrival is recognised by
// the ids it carries once a discovery looked for them, found or not.
TEST(IsMouseInterfaceEventTest, AnArrivalWithTheMouseIdsMatchesUnderAnyPath) {
    using Kind = HidDeviceEvent::Kind;
    // HidDeviceEvent carries 16-bit ids, so the constants are narrowed to match the event's
    // fields.
    const auto vid = static_cast<std::uint16_t>(kMouseVendorId);
    const auto pid = static_cast<std::uint16_t>(kMouseProductId);
    const struct {
        const char* name;
        HidDeviceEvent event;
        bool matches;
    } cases[] = {
        {"new node, mouse ids", {Kind::Arrival, "/dev/hidraw9", vid, pid}, true},
        {"new node, other product",
         {Kind::Arrival, "/dev/hidraw9", vid, static_cast<std::uint16_t>(pid + 1)},
         false},
        {"new node, other vendor",
         {Kind::Arrival, "/dev/hidraw9", static_cast<std::uint16_t>(vid + 1), pid},
         false},
        {"new node, ids not known", {Kind::Arrival, "/dev/hidraw9"}, false},
        {"removal of another node, mouse ids", {Kind::Removal, "/dev/hidraw9", vid, pid}, false},
        {"removal of the mouse's node", {Kind::Removal, "/dev/hidraw5"}, true},
    };
    // Runs every case on a link whose discovery found the mouse and on one whose discovery found
    // nothing, since arrivals match on ids either way but removals need a stored path.
    for (const bool foundBefore : {true, false}) {
        FakeHidBus bus;
        if (foundBefore) bus.collections = {MouseInput(), MouseFeature()};
        DeviceLink link;
        Discover(link, bus);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (foundBefore ? ", found before" : ", not found before"));
            // Removals match only when a path was stored: "removal of the mouse's node" without a
            // previous find gives true && (false || false), which is false.
            const bool expected = c.matches && (foundBefore || c.event.kind == Kind::Arrival);
            EXPECT_EQ(IsMouseInterfaceEvent(link, c.event), expected);
        }
    }
}

// A mouse whose boot interface (same ids) shows up first, then its vendor
// interface on another node: the second arrival is the mouse's, and the
// discovery it starts opens the vendor collections.
TEST(IsMouseInterfaceEventTest, TheVendorInterfaceArrivingAfterTheBootInterfaceIsFound) {
    // The boot interface uses usage page 0x0001 with the mouse ids, so the first discovery finds
    // nothing yet records which ids it looked for.
    HidCollectionInfo boot = MouseCollection("/dev/hidraw2", 0x0001, kMouseVendorId, kMouseProductId);
    boot.usage = 0x0002;
    FakeHidBus bus;
    bus.collections = {boot};
    DeviceLink link;
    EXPECT_EQ(Discover(link, bus), 0);

    bus.collections = {boot, MouseInput("/dev/hidraw3"), MouseFeature("/dev/hidraw3")};
    const HidDeviceEvent arrival{HidDeviceEvent::Kind::Arrival, "/dev/hidraw3",
                                 static_cast<std::uint16_t>(kMouseVendorId),
                                 static_cast<std::uint16_t>(kMouseProductId)};
    ASSERT_TRUE(IsMouseInterfaceEvent(link, arrival));
    EXPECT_EQ(Discover(link, bus), 1);
    EXPECT_EQ(DevicePath(link), "/dev/hidraw3");
    for (const auto& open : bus.opens)
        if (open.access != HidAccess::Query) {
            SCOPED_TRACE(open.usagePage);
            EXPECT_EQ(open.path, "/dev/hidraw3");
        }
}

} // namespace
} // namespace tq580
