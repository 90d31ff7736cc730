// The device link's own discovery, report builders and input decoding against
// the emulated mouse: both sides must agree on every byte.
#include "device/device_link.h"
#include "device/feature_report.h"
#include "device/input_reader.h"
#include "model/ids.h"
#include "settings/mouse_settings.h"
#include "tests/common/emulator_test.h"
#include "tests/common/factory_wire.h"

namespace tq580 {
namespace {

using namespace test;
using EmuDeviceLink = EmulatorTest;

// Against the emulator, discovery must set a real read handle and write handle and report lengths
// of at least 3 and 8. An unplug yields two removal events here, one of which must match the
// discovered path. A fresh link then finds no mouse.
TEST_F(EmuDeviceLink, DiscoveryFindsTheMouseAndItsEventsMatch) {
    EventRecorder events; // outlives the bus that calls it
    DeviceLink link;
    const auto bus = serveAndDiscover(link);
    ASSERT_FALSE(HasFailure());
    EXPECT_NE(link.readHandle.load(), nullptr);
    EXPECT_NE(link.readHandle.load(), InvalidHidHandle());
    EXPECT_NE(link.writeHandle.load(), InvalidHidHandle());
    EXPECT_GE(link.inputReportLength.load(), 3);
    EXPECT_GE(link.featureReportLength.load(), 8);

    bus->setEventHandler([&](const HidDeviceEvent& e) { events(e); });
    expectCtl("unplug");
    const auto removal = events.waitFor(2);
    ASSERT_EQ(removal.size(), 2u);
    EXPECT_TRUE(IsMouseInterfaceEvent(link, removal[0]) || IsMouseInterfaceEvent(link, removal[1]))
        << "one of the removals names the discovered path " << DevicePath(link);

    DeviceLink absent;
    // Once the mouse is unplugged, discovery reports zero mice.
    EXPECT_EQ(DiscoverMouse(absent, *bus, kMouseVendorId, kMouseProductId), 0);
}

// The factory apply here is 8 button reports, 1 wheel, 4 DPI steps, 1 lighting and 1 fire time,
// which makes 15 reports in send order.
TEST_F(EmuDeviceLink, FactoryApplySequenceArrivesByteForByte) {
    DeviceLink link;
    const auto bus = serveAndDiscover(link);
    ASSERT_FALSE(HasFailure());
    FeatureReport report;

    // The fifteen reports an apply of the factory settings sends.
    for (std::size_t b = 0; b < ButtonCount; ++b)
        EXPECT_TRUE(
            SetButtonFunction(report, link, ButtonHardwareId[b],
                              DeviceFunctionCodeTable[static_cast<std::size_t>(factory::buttonFunction[b])]));
    EXPECT_TRUE(SetWheelStatus(report, link, factory::wheelStatus));
    for (int s = 0; s < 4; ++s)
        EXPECT_TRUE(SetDpiStep(report, link, s, factory::dpiLevel,
                               DpiCodeTable[factory::dpiSet[static_cast<std::size_t>(s)]].code, 0x0F));
    EXPECT_TRUE(SetLighting(report, link, kLightingTable[factory::ledStatus].code));
    EXPECT_TRUE(SetFireTime(report, link, factory::fireTime));

    EXPECT_EQ(Prefixes(featureReports(), kFactoryApplyReports), Hex(kFactoryApplyReports));

    // The mouse now holds what the factory profile says; it started there too,
    // so change one thing and see it land.
    EXPECT_TRUE(SetButtonFunction(report, link, ButtonHardwareId[3], 0));
    // Program button 4 is ButtonHardwareId[3], hardware id 8, whose function was just set to 0.
    const auto [status, state] = RunShell(ctl("state"));
    EXPECT_NE(state.find(R"({"button":4,"hardware_id":8,"function":0,"pressed":false})"), std::string::npos)
        << state;
}

TEST_F(EmuDeviceLink, PressReportsDecodeToTheRightButton) {
    DeviceLink link;
    const auto bus = serveAndDiscover(link);
    ASSERT_FALSE(HasFailure());
    FeatureReport report;
    // Function 0 makes the mouse send press and release reports for this button to the host.
    ASSERT_TRUE(SetButtonFunction(report, link, ButtonHardwareId[2], 0));
    ASSERT_TRUE(SetButtonFunction(report, link, ButtonHardwareId[4], DeviceFunctionCodeTable[16]));

    HidHandle* reader = link.readHandle.load();
    std::vector<std::uint8_t> buffer(link.inputReportLength.load());
    ButtonHandOver handOver;

    expectCtl("press 3");
    // The read blocks until the emulator sends the press, which must be at least the three bytes
    // that decoding needs.
    ASSERT_GE(reader->readInputReport(buffer), 3);
    DecodeInputReport(buffer, 1, handOver);
    EXPECT_EQ(handOver.actionPending.load(), 1u);
    // The button byte is 0xF0 plus the hardware id of the pressed button.
    EXPECT_EQ(handOver.pressedButtonByte.load(), 0xF0 + ButtonHardwareId[2]);

    expectCtl("release 3");
    ASSERT_GE(reader->readInputReport(buffer), 3);
    DecodeInputReport(buffer, 1, handOver);
    EXPECT_EQ(handOver.stopRequested.load(), 1u) << "a release ends a repeating action";

    // Button 4 (DPI down) with step 2 active moves the mouse to step 1.
    ButtonHandOver fresh;
    // The DPI button's press carries the step the mouse moved to in its value byte, and the first
    // press on the fresh hand-over records it.
    ASSERT_TRUE(SetDpiStep(report, link, 0, 2, 5, 0x0F));
    expectCtl("press 5");
    ASSERT_GE(reader->readInputReport(buffer), 3);
    DecodeInputReport(buffer, 0, fresh);
    EXPECT_EQ(fresh.pressedButtonByte.load(), 0xF0 + ButtonHardwareId[4]);
    EXPECT_EQ(fresh.pressedValueByte.load(), 1) << "the new DPI step";
}

} // namespace
} // namespace tq580
