// Two processes on one mouse (a running program and a one-shot tq580ctl with
// another folder): each holds its own lock file open, as two processes would,
// so the kernel keeps them apart exactly as it keeps processes apart.
#include "platform/hid/mouse_lock.h"
#include "settings/apply.h"
#include "tests/apply/fakes.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tq580 {
namespace {

// One process's side: its own link, report buffer, lock and settings.
struct Sender {
    Sender(HidBus& bus, const std::string& lockFolder, const std::string& devicePath)
        : lock(platform::MakeMouseLock(lockFolder)) {
        EXPECT_EQ(DiscoverMouse(link, bus, kMouseVendorId, kMouseProductId), 1);
        std::lock_guard hold(link.mutex);
        link.devicePath = devicePath;
        report.otherSenders = lock.get();
        loadFactoryValues(settings);
        settings.currentProfile = 1;
    }
    std::unique_ptr<OtherSenders> lock;
    DeviceLink link;
    FeatureReport report;
    MouseSettings settings;
};

TEST(MouseLockTest, AnotherProcessApplyWaitsForTheWholeApplyOnTheSameMouse) {
    struct Case {
        const char* name;
        const char* otherDevice;
        bool otherWaits;
    };
    const Case cases[] = {
        {"the same mouse: the other apply follows this one", "/dev/hidraw3", true},
        {"another mouse: nothing waits", "/dev/hidraw4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        auto log = std::make_shared<test::CallLog>();
        test::FakeMouseBus bus(log);
        test::RecordingDesktop desktop{log, 7, 5};
        Sender program(bus, folder.path().string(), "/dev/hidraw3");
        Sender oneShot(bus, folder.path().string(), c.otherDevice);

        std::thread other;
        std::atomic<bool> otherDone{false};
        const ApplyResult applied = ApplySettings(
            folder.path() / "program.ini", program.settings, program.link, program.report, desktop, [&] {
                other = std::thread([&] {
                    (void)ApplySettings(folder.path() / "other.ini", oneShot.settings, oneShot.link,
                                        oneShot.report, desktop, {});
                    otherDone = true;
                });
                // Long enough for an apply that is not held back to finish here.
                for (int i = 0; i < 300 && !otherDone; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        other.join();
        EXPECT_EQ(applied.reportsSent, 15);
        std::lock_guard hold(log->mutex);
        ASSERT_EQ(log->reports.size(), 30u);
        // The program's fire time (its 15th report) comes after the other's
        // 15 reports, or right after its own 14th.
        const std::size_t programLast = c.otherWaits ? 14 : 29;
        EXPECT_EQ(log->reports[programLast][1], 0x12) << "the program's last report";
        EXPECT_EQ(log->reports[c.otherWaits ? 15 : 14][1], 0x10) << "the other apply's first report";
    }
}

} // namespace
} // namespace tq580
