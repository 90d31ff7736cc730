#include "device/device_link.h"
#include "model/ids.h"
#include "model/report_descriptor.h"
#include "platform/hid/hidraw_bus.h"
#include "platform/hid/hidraw_collections.h"
#include "platform/hid/hidraw_read_handle.h"
#include "tests/common/fake_hid_bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tq580::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The mouse's one node carrying both vendor collections.
const Bytes SharedNodeDescriptor(kMouseReportDescriptor.begin(), kMouseReportDescriptor.end());
// A vendor collection without report IDs: 4-byte input reports.
const Bytes UnnumberedDescriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75,
                                    0x08, 0x95, 0x04, 0x09, 0x01, 0x81, 0x02, 0xC0};

ReportDescriptor Parse(const Bytes& bytes) {
    auto parsed = ParseReportDescriptor(bytes);
    EXPECT_TRUE(parsed);
    return parsed.value_or(ReportDescriptor{});
}

TEST(HidrawCollectionsTest, SysfsPathOfANode) {
    const struct {
        const char* node;
        const char* sysfs;
    } cases[] = {
        {"/dev/hidraw0", "/sys/class/hidraw/hidraw0/device/report_descriptor"},
        {"/dev/hidraw12", "/sys/class/hidraw/hidraw12/device/report_descriptor"},
        {"/dev/hidraw", ""},
        {"/dev/hidraw1/../../etc/passwd", ""},
        {"/dev/sda", ""},
        {"hidraw0", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_EQ(ReportDescriptorSysfsPath(c.node), c.sysfs);
    }
}

TEST(HidrawCollectionsTest, NodesSortByNumber) {
    std::vector<std::string> nodes = {"/dev/hidraw10", "/dev/hidraw2", "/dev/hidraw1", "/dev/hidraw02",
                                      "/dev/hidraw0"};
    std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return NodePathLess(a, b); });
    EXPECT_EQ(nodes, (std::vector<std::string>{"/dev/hidraw0", "/dev/hidraw1", "/dev/hidraw02",
                                               "/dev/hidraw2", "/dev/hidraw10"}));
    EXPECT_FALSE(NodePathLess("/dev/hidraw3", "/dev/hidraw3"));
}

TEST(HidrawCollectionsTest, ASharedNodeYieldsBothCollectionsForDiscovery) {
    const auto collections =
        NodeCollections("/dev/hidraw3", static_cast<std::uint16_t>(kMouseVendorId),
                        static_cast<std::uint16_t>(kMouseProductId), Parse(SharedNodeDescriptor));
    ASSERT_EQ(collections.size(), 2u);
    EXPECT_EQ(collections[0].usagePage, kInputUsagePage);
    EXPECT_EQ(collections[0].inputReportLength, 4);
    EXPECT_EQ(collections[1].usagePage, kFeatureUsagePage);
    EXPECT_EQ(collections[1].featureReportLength, 8);

    test::FakeHidBus bus;
    bus.collections = collections;
    DeviceLink link;
    EXPECT_EQ(DiscoverMouse(link, bus, kMouseVendorId, kMouseProductId), 1);
    EXPECT_EQ(link.inputReportLength.load(), 4);
    EXPECT_EQ(link.featureReportLength.load(), 8);
    EXPECT_EQ(DevicePath(link), "/dev/hidraw3");
}

TEST(HidrawCollectionsTest, ReadsDeliverOnlyTheOpenedCollectionsReports) {
    const ReportDescriptor shared = Parse(SharedNodeDescriptor);
    const ReportDescriptor unnumbered = Parse(UnnumberedDescriptor);
    const struct {
        const char* name;
        InputFilter filter;
        Bytes raw;
        std::size_t outSize;
        Bytes expected; // empty: dropped
    } cases[] = {
        {"own report ID", InputFilterFor(shared, 0xFF00, 1), {6, 0xF3, 0x00}, 256, {6, 0xF3, 0x00}},
        {"other collection's ID", InputFilterFor(shared, 0xFF00, 1), {7, 0xF3, 0x00}, 256, {}},
        {"unknown ID", InputFilterFor(shared, 0xFF00, 1), {5, 0xF3, 0x00}, 256, {}},
        {"cut to the buffer", InputFilterFor(shared, 0xFF00, 1), {6, 0xF3, 0x00}, 2, {6, 0xF3}},
        {"collection without input", InputFilterFor(shared, 0xFF01, 1), {6, 0xF3, 0x00}, 256, {}},
        {"collection not on the node", InputFilterFor(shared, 0x0001, 2), {6, 0xF3, 0x00}, 256, {}},
        {"no IDs: a zero ID byte first",
         InputFilterFor(unnumbered, 0xFF00, 1),
         {1, 2, 3, 4},
         256,
         {0, 1, 2, 3, 4}},
        {"no IDs, cut", InputFilterFor(unnumbered, 0xFF00, 1), {1, 2, 3, 4}, 3, {0, 1, 2}},
        {"empty read", InputFilterFor(shared, 0xFF00, 1), {}, 256, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(c.outSize, 0xEE);
        const std::size_t n = FilterInputReport(c.filter, c.raw, out);
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), c.expected);
    }
}

// A socket pair keeps report boundaries like a hidraw node; closing the peer
// stands for unplugging the device.
struct NodeReadFixture : ::testing::Test {
    int device = -1;
    std::unique_ptr<HidHandle> handle;
    std::atomic<int> goneCalls{0};

    void SetUp() override {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        device = fds[1];
        handle = MakeNodeReadHandle(fds[0], InputFilterFor(Parse(SharedNodeDescriptor), 0xFF00, 1),
                                    [this] { ++goneCalls; });
        ASSERT_TRUE(handle);
    }
    void TearDown() override { unplug(); }

    void send(const Bytes& report) {
        ASSERT_EQ(::write(device, report.data(), report.size()), ssize_t(report.size()));
    }
    void unplug() {
        if (device >= 0) ::close(device);
        device = -1;
    }
    Bytes read() {
        Bytes buffer(256);
        const int n = handle->readInputReport(buffer);
        buffer.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return buffer;
    }
};

TEST_F(NodeReadFixture, SkipsOtherCollectionsReports) {
    send({7, 1, 2});
    send({6, 0xF1, 0x00});
    EXPECT_EQ(read(), (Bytes{6, 0xF1, 0x00}));
}

TEST_F(NodeReadFixture, CancelWakesABlockedReadForGood) {
    int result = 99;
    std::thread reader([&] {
        Bytes buffer(8);
        result = handle->readInputReport(buffer);
    });
    handle->cancel();
    reader.join();
    EXPECT_EQ(result, 0);
    send({6, 0xF1, 0x00}); // later reads return at once, even with a report waiting
    Bytes buffer(8);
    EXPECT_EQ(handle->readInputReport(buffer), 0);
    unplug();
    EXPECT_EQ(handle->readInputReport(buffer), 0);
    EXPECT_EQ(goneCalls, 0); // a handle let go of is not a removed mouse
}

TEST_F(NodeReadFixture, UnplugEndsABlockedRead) {
    int result = 99;
    std::thread reader([&] {
        Bytes buffer(8);
        result = handle->readInputReport(buffer);
    });
    unplug();
    reader.join();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(goneCalls, 1); // the removal is told even when no udev event comes
    Bytes buffer(8);
    EXPECT_EQ(handle->readInputReport(buffer), -1);
    EXPECT_EQ(goneCalls, 1);
}

TEST(HidrawCollectionsTest, EachRemovalIsToldOnceUntilTheNodeArrivesAgain) {
    using Kind = HidDeviceEvent::Kind;
    const struct {
        const char* name;
        std::vector<HidDeviceEvent> events;
        std::vector<bool> passed;
    } cases[] = {
        {"read failure, then udev",
         {{Kind::Removal, "/dev/hidraw1"}, {Kind::Removal, "/dev/hidraw1"}},
         {true, false}},
        {"two nodes", {{Kind::Removal, "/dev/hidraw1"}, {Kind::Removal, "/dev/hidraw2"}}, {true, true}},
        {"back again",
         {{Kind::Removal, "/dev/hidraw1"}, {Kind::Arrival, "/dev/hidraw1"}, {Kind::Removal, "/dev/hidraw1"}},
         {true, true, true}},
        {"arrivals always pass",
         {{Kind::Arrival, "/dev/hidraw1"}, {Kind::Arrival, "/dev/hidraw1"}},
         {true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RemovalOnce gate;
        std::vector<bool> passed;
        for (const auto& event : c.events)
            passed.push_back(gate.pass(event));
        EXPECT_EQ(passed, c.passed);
    }
}

TEST(HidrawBusTest, WorksWithoutDevices) {
    auto bus = MakeHidrawBus();
    ASSERT_TRUE(bus);
    for (const HidCollectionInfo& c : bus->enumerate())
        EXPECT_FALSE(c.path.empty());

    HidCollectionInfo absent;
    absent.path = "/dev/hidraw987654";
    HidCollectionInfo notHidraw;
    notHidraw.path = "/etc/passwd";
    for (const auto* c : {&absent, &notHidraw}) {
        for (auto access : {HidAccess::Query, HidAccess::Read, HidAccess::Write}) {
            EXPECT_EQ(bus->open(*c, access), nullptr) << c->path;
        }
    }

    DeviceLink link;
    EXPECT_EQ(DiscoverMouse(link, *bus, kMouseVendorId, kMouseProductId), 0);

    bus->setEventHandler([](const HidDeviceEvent&) {});
    bus->setEventHandler({});
    bus->setEventHandler([](const HidDeviceEvent&) {});
    bus.reset(); // stops the monitor thread
}

} // namespace
} // namespace tq580::platform
