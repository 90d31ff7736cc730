// End to end: an apply and a release against the emulated mouse, checked in
// the emulator's own log of what it received.
#include "platform/emu/emu_bus.h"
#include "settings/apply.h"
#include "tests/common/emulator_test.h"
#include "tests/common/factory_wire.h"
#include "tests/common/fakes.h"

#include <gtest/gtest.h>

namespace tq580 {
namespace {

using ApplyEmulatorTest = test::EmulatorTest;

TEST_F(ApplyEmulatorTest, FactoryApplyThenReleaseReachTheMouseInOrder) {
    DeviceLink link;
    const auto bus = serveAndDiscover(link);
    ASSERT_FALSE(HasFailure());

    MouseSettings settings;
    loadFactoryValues(settings);
    settings.currentProfile = 1;
    FeatureReport report;
    auto calls = std::make_shared<test::CallLog>();
    test::RecordingDesktop desktop(calls, 10, 3);

    ApplyResult result = ApplySettings(dir_ / "config.ini", settings, link, report, desktop, nullptr);
    EXPECT_EQ(result.reportsSent, 15);
    EXPECT_TRUE(ReleaseMouse(link, report, desktop));

    // The factory profile, then HostExit.
    std::vector<test::Bytes> expected = test::kFactoryApplyReports;
    expected.push_back({0x07, 0x20, 0x00, 0x00});
    const auto seen = waitForFeatureReports(expected.size());
    EXPECT_EQ(test::Prefixes(seen, expected), test::Hex(expected));
}

} // namespace
} // namespace tq580
