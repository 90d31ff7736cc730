// The rtkit client against a stand-in rtkit on a private D-Bus daemon: the
// calls, their arguments and the RLIMIT_RTTIME rtkit demands, as the real
// service would receive them.
#include "platform/realtime/linux_scheduling.h"
#include "tests/common/bus_object.h"
#include "tests/common/private_bus.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tq580::platform {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// org.freedesktop.RealtimeKit1 as rtkit offers it, recording the requests.
struct FakeRtkit {
    FakeRtkit(bool refuses, milliseconds answerLate) : refuse(refuses), grantThenAnswerAfter(answerLate) {}

    std::int32_t maxRealtimePriority = 7;
    std::int32_t minNiceLevel = -15;
    std::int64_t rttimeUSecMax = 200000;
    bool refuse;
    // Grants real-time as rtkit does (SCHED_RR on the thread), then answers
    // only after this long.
    milliseconds grantThenAnswerAfter;

    std::mutex mutex;
    std::string method;
    std::uint64_t thread = 0;
    std::int64_t value = 0;
    rlim_t rttimeAtCall = 0; // the caller's hard RLIMIT_RTTIME when the request came

    static int Record(sd_bus_message* m, void* data, sd_bus_error* error, bool realtime) {
        auto* self = static_cast<FakeRtkit*>(data);
        std::uint64_t thread = 0;
        std::int64_t value = 0;
        if (realtime) {
            std::uint32_t priority = 0;
            if (::sd_bus_message_read(m, "tu", &thread, &priority) < 0) return -EINVAL;
            value = priority;
        } else {
            std::int32_t nice = 0;
            if (::sd_bus_message_read(m, "ti", &thread, &nice) < 0) return -EINVAL;
            value = nice;
        }
        rlimit limit{};
        ::getrlimit(RLIMIT_RTTIME, &limit); // the caller is this same process
        {
            std::lock_guard lock(self->mutex);
            self->method = realtime ? "MakeThreadRealtime" : "MakeThreadHighPriority";
            self->thread = thread;
            self->value = value;
            self->rttimeAtCall = limit.rlim_max;
        }
        if (self->refuse) return ::sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "refused");
        if (realtime && self->grantThenAnswerAfter.count() > 0) {
            sched_param param{};
            param.sched_priority = static_cast<int>(value);
            if (::sched_setscheduler(static_cast<pid_t>(thread), SCHED_RR | SCHED_RESET_ON_FORK, &param) != 0)
                return ::sd_bus_error_set_errno(error, errno);
            std::this_thread::sleep_for(self->grantThenAnswerAfter);
        }
        return ::sd_bus_reply_method_return(m, "");
    }
    static int Realtime(sd_bus_message* m, void* data, sd_bus_error* error) {
        return Record(m, data, error, true);
    }
    static int HighPriority(sd_bus_message* m, void* data, sd_bus_error* error) {
        return Record(m, data, error, false);
    }
};

const sd_bus_vtable RtkitVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("MaxRealtimePriority", "i", nullptr, offsetof(FakeRtkit, maxRealtimePriority),
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MinNiceLevel", "i", nullptr, offsetof(FakeRtkit, minNiceLevel),
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("RTTimeUSecMax", "x", nullptr, offsetof(FakeRtkit, rttimeUSecMax),
                    SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("MakeThreadRealtime", "tu", "", FakeRtkit::Realtime, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("MakeThreadHighPriority", "ti", "", FakeRtkit::HighPriority, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// The client finds the system bus through DBUS_SYSTEM_BUS_ADDRESS.
class SystemBusAddress {
  public:
    explicit SystemBusAddress(const std::string& address) {
        if (const char* before = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) before_ = before;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    ~SystemBusAddress() {
        if (before_) {
            ::setenv("DBUS_SYSTEM_BUS_ADDRESS", before_->c_str(), 1);
        } else {
            ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        }
    }

  private:
    std::optional<std::string> before_;
};

// The stand-in rtkit on a private bus that is this process's system bus for
// the fixture's life; the process's RLIMIT_RTTIME is given back at its end.
struct RtkitOnAPrivateBus {
    explicit RtkitOnAPrivateBus(bool refuse = false, milliseconds grantThenAnswerAfter = {})
        : rtkit(refuse, grantThenAnswerAfter) {
        ::getrlimit(RLIMIT_RTTIME, &before);
    }
    ~RtkitOnAPrivateBus() { ::setrlimit(RLIMIT_RTTIME, &before); }
    bool ready() const { return bus.running() && service.ready(); }

    test::TempFolder folder;
    test::PrivateBus bus{folder.path()};
    FakeRtkit rtkit;
    test::BusObject service{bus.address(),
                            "org.freedesktop.RealtimeKit1",
                            "/org/freedesktop/RealtimeKit1",
                            "org.freedesktop.RealtimeKit1",
                            RtkitVtable,
                            &rtkit};
    SystemBusAddress system{bus.address()};
    rlimit before{};
};

TEST(RtkitClientTest, AsksForTheCallingThreadAsRtkitExpects) {
    if (!fs::exists(test::DbusDaemon)) GTEST_SKIP() << "dbus-daemon is not installed";
    if (!LinuxScheduling::RtkitBuiltIn()) GTEST_SKIP() << "built without sd-bus";
    struct Case {
        const char* name;
        bool realtime;
        bool refuse;
        std::optional<int> granted;
        std::int64_t asked; // priority or nice value in the request
    };
    const Case cases[] = {
        {"real-time, capped at rtkit's maximum", true, false, 7, 7},
        {"real-time refused", true, true, std::nullopt, 7},
        {"nice", false, false, -10, -10},
        {"nice refused", false, true, std::nullopt, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RtkitOnAPrivateBus standIn(c.refuse);
        ASSERT_TRUE(standIn.ready());
        FakeRtkit& rtkit = standIn.rtkit;

        LinuxScheduling scheduling(milliseconds(5000));
        std::optional<int> granted;
        std::uint64_t caller = 0;
        std::thread([&] {
            caller = static_cast<std::uint64_t>(::gettid());
            granted = c.realtime ? scheduling.rtkitRealTime(10) : scheduling.rtkitNice(-10);
        }).join();

        EXPECT_EQ(granted, c.granted);
        std::lock_guard lock(rtkit.mutex);
        EXPECT_EQ(rtkit.method, c.realtime ? "MakeThreadRealtime" : "MakeThreadHighPriority");
        EXPECT_EQ(rtkit.thread, caller);
        EXPECT_EQ(rtkit.value, c.asked);
        if (c.realtime) {
            // rtkit serves only processes whose real-time threads cannot hog a CPU.
            EXPECT_EQ(rtkit.rttimeAtCall, static_cast<rlim_t>(rtkit.rttimeUSecMax));
        }
        rlimit after{};
        ::getrlimit(RLIMIT_RTTIME, &after);
        if (c.refuse) {
            EXPECT_EQ(after.rlim_max, standIn.before.rlim_max); // given back (this process may raise it)
        }
    }
}

// A slow first start of polkit can make rtkit's answer come after the
// client's timeout although rtkit made the thread real-time: the thread must
// be reported as it runs, and keep the RLIMIT_RTTIME rtkit demanded.
TEST(RtkitClientTest, AGrantWhoseAnswerCameTooLateIsReportedAsItHolds) {
    if (!fs::exists(test::DbusDaemon)) GTEST_SKIP() << "dbus-daemon is not installed";
    if (!LinuxScheduling::RtkitBuiltIn()) GTEST_SKIP() << "built without sd-bus";
    bool canGrant = false;
    std::thread([&] {
        sched_param param{};
        param.sched_priority = 1;
        canGrant = ::sched_setscheduler(0, SCHED_RR, &param) == 0;
    }).join();
    if (!canGrant) GTEST_SKIP() << "the stand-in cannot make a thread real-time here";

    RtkitOnAPrivateBus standIn(false, milliseconds(1500));
    ASSERT_TRUE(standIn.ready());

    LinuxScheduling scheduling(milliseconds(300));
    std::optional<int> granted;
    rlimit during{};
    std::thread([&] {
        granted = scheduling.rtkitRealTime(10);
        ::getrlimit(RLIMIT_RTTIME, &during);
    }).join();

    EXPECT_EQ(granted, 7);
    EXPECT_EQ(during.rlim_max, static_cast<rlim_t>(standIn.rtkit.rttimeUSecMax));
}

} // namespace
} // namespace tq580::platform
