/*
 * Tests RaiseCurrentThread, ThreadPriorityLog and the real LinuxScheduling. FakeScheduling allows
 * what each case sets, records every call as text and caps rtkit grants as rtkit would. The table
 * test fixes the order of attempts: timer slack, SCHED_FIFO 10, FIFO at the RLIMIT_RTPRIO limit
 * when that is lower, rtkit real-time, nice -10, then nice through rtkit. The first one granted
 * decides the result. The log test raises named threads one after another and compares
 * describe()'s sentence. The last two tests run the real system on its own thread and check what
 * the kernel reports, and check that rtkit calls return empty at once when the bus address leads
 * nowhere.
 */
#include "platform/realtime/linux_scheduling.h"
#include "platform/realtime/thread_priority.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tq580::platform {
namespace {

using std::chrono::milliseconds;

// A system that allows what a case says and records what was asked.
class FakeScheduling final : public SchedulingSystem {
  public:
    // setRealTime grants any priority up to this value.
    int realTimeAllowedUpTo = 0; // 99: CAP_SYS_NICE; n: RLIMIT_RTPRIO n without it; 0: refused
    // Returned as the RLIMIT_RTPRIO limit; the case table shows 0 brings no retry at a lower
    // priority.
    int rtprioLimit = 0;
    std::optional<int> rtkitMaxPriority; // absent: no rtkit, or it refuses
    bool niceAllowed = false;
    std::optional<int> rtkitMinNice;

    // Each attempt in order, such as "fifo 10" or "rtkit nice -10", compared with the case's
    // expected list.
    std::vector<std::string> calls;

    void tightenTimerSlack() override { calls.push_back("slack"); }
    bool setRealTime(int priority) override {
        calls.push_back("fifo " + std::to_string(priority));
        // With 4 allowed, "fifo 10" fails and a later "fifo 4" succeeds.
        return priority <= realTimeAllowedUpTo;
    }
    int realTimePriorityLimit() override { return rtprioLimit; }
    std::optional<int> rtkitRealTime(int priority) override {
        calls.push_back("rtkit rt " + std::to_string(priority));
        if (!rtkitMaxPriority) return std::nullopt;
        // Asked 10 with a maximum of 3, this grants 3.
        return std::min(priority, *rtkitMaxPriority);
    }
    bool setNice(int nice) override {
        calls.push_back("nice " + std::to_string(nice));
        return niceAllowed;
    }
    std::optional<int> rtkitNice(int nice) override {
        calls.push_back("rtkit nice " + std::to_string(nice));
        if (!rtkitMinNice) return std::nullopt;
        // Asked -10 with a minimum of -15, this grants -10, since -10 is the larger.
        return std::max(nice, *rtkitMinNice);
    }
};

TEST(RaiseCurrentThreadTest, TakesTheFirstWayTheSystemAllows) {
    struct Case {
        const char* name;
        int realTimeAllowedUpTo;
        int rtprioLimit;
        std::optional<int> rtkitMaxPriority;
        bool niceAllowed;
        std::optional<int> rtkitMinNice;
        ThreadPriority expected;
        std::vector<std::string> calls;
    };
    using K = ThreadPriorityKind;
    // In the RLIMIT_RTPRIO 4 case, fifo 10 fails and the limit of 4 brings one more fifo call at
    // 4, which succeeds. With a limit of 0, the calls go straight to rtkit. When every way is
    // refused, the result is Normal 0 with all five attempts listed.
    const Case cases[] = {
        {"CAP_SYS_NICE", 99, 0, 20, true, -15, {K::RealTime, 10}, {"slack", "fifo 10"}},
        {"RLIMIT_RTPRIO 95 without the capability",
         95,
         95,
         20,
         true,
         -15,
         {K::RealTime, 10},
         {"slack", "fifo 10"}},
        {"RLIMIT_RTPRIO 4 caps the priority",
         4,
         4,
         20,
         true,
         -15,
         {K::RealTime, 4},
         {"slack", "fifo 10", "fifo 4"}},
        {"rtkit when neither allows it",
         0,
         0,
         20,
         true,
         -15,
         {K::RealTimeByRtkit, 10},
         {"slack", "fifo 10", "rtkit rt 10"}},
        {"rtkit with a lower maximum",
         0,
         0,
         3,
         false,
         std::nullopt,
         {K::RealTimeByRtkit, 3},
         {"slack", "fifo 10", "rtkit rt 10"}},
        {"nice when real-time is refused everywhere",
         0,
         0,
         std::nullopt,
         true,
         -15,
         {K::RaisedNice, -10},
         {"slack", "fifo 10", "rtkit rt 10", "nice -10"}},
        {"nice through rtkit",
         0,
         0,
         std::nullopt,
         false,
         -15,
         {K::RaisedNiceByRtkit, -10},
         {"slack", "fifo 10", "rtkit rt 10", "nice -10", "rtkit nice -10"}},
        {"nothing: normal priority, quietly",
         0,
         0,
         std::nullopt,
         false,
         std::nullopt,
         {K::Normal, 0},
         {"slack", "fifo 10", "rtkit rt 10", "nice -10", "rtkit nice -10"}},
    };
    // A fresh fake for each case, so no calls or settings carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScheduling system;
        system.realTimeAllowedUpTo = c.realTimeAllowedUpTo;
        system.rtprioLimit = c.rtprioLimit;
        system.rtkitMaxPriority = c.rtkitMaxPriority;
        system.niceAllowed = c.niceAllowed;
        system.rtkitMinNice = c.rtkitMinNice;
        // The expected list also shows that once an attempt succeeds, no later one is tried.
        EXPECT_EQ(RaiseCurrentThread(system), c.expected);
        EXPECT_EQ(system.calls, c.calls);
    }
}

TEST(ThreadPriorityLogTest, SaysWhatEachThreadObtained) {
    using K = ThreadPriorityKind;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, ThreadPriority>> threads;
        std::size_t expectedThreads;
        std::string text;
    };
    const Case cases[] = {
        {"both alike",
         {{"input reader", {K::RealTime, 10}}, {"player", {K::RealTime, 10}}},
         2,
         "real-time (SCHED_FIFO 10) for the input reader and the player"},
        {"different",
         {{"input reader", {K::RealTimeByRtkit, 10}}, {"player", {K::RaisedNiceByRtkit, -10}}},
         2,
         "input reader: real-time through rtkit (SCHED_RR 10); player: nice -10 through rtkit"},
        {"one missing",
         {{"player", {K::Normal, 0}}},
         2,
         "normal priority for the player (other threads not started)"},
        {"none", {}, 2, "thread priority unknown"},
        {"nice", {{"player", {K::RaisedNice, -10}}}, 1, "nice -10 for the player"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Threads raised one after another, each allowed what the case says.
        FakeScheduling shared;
        ThreadPriorityLog one(shared);
        for (const auto& [name, priority] : c.threads) {
            // The object is reassigned in place, not replaced, because the log was built on this
            // one.
            shared = FakeScheduling{};
            // Each thread's fake allows only the way its expected kind names, at its value, so the
            // earlier attempts fail.
            shared.realTimeAllowedUpTo = priority.kind == K::RealTime ? priority.value : 0;
            shared.rtkitMaxPriority =
                priority.kind == K::RealTimeByRtkit ? std::optional<int>(priority.value) : std::nullopt;
            shared.niceAllowed = priority.kind == K::RaisedNice;
            shared.rtkitMinNice =
                priority.kind == K::RaisedNiceByRtkit ? std::optional<int>(priority.value) : std::nullopt;
            // A new thread for each name, since raiseCurrentThread acts on the thread that calls
            // it.
            std::thread([&one, &name] { one.raiseCurrentThread(name); }).join();
        }
        // The "one missing" case records one thread where two are expected and adds "(other
        // threads not started)"; with none recorded, the text reads "thread priority unknown".
        EXPECT_EQ(one.describe(c.expectedThreads, milliseconds(10)), c.text);
    }
}

// The real system, on a thread of its own: what the thread obtained is what
// the kernel says it runs with, and a program it starts runs at normal
// priority (reset-on-fork), whatever this machine allows.
TEST(LinuxSchedulingTest, TheThreadRunsAsReportedAndItsChildrenAtNormalPriority) {
    LinuxScheduling system(milliseconds(500));
    ThreadPriority obtained;
    // The starting values differ from anything the kernel returns, so an unset value cannot pass a
    // check.
    int policy = -1, nice = 99, rtPriority = -1, childStatus = -1;
    std::thread([&] {
        obtained = RaiseCurrentThread(system);
        // The reset-on-fork flag is masked off so the policy compares with the plain SCHED_
        // constants.
        policy = ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
        sched_param param{};
        ::sched_getparam(0, &param);
        rtPriority = param.sched_priority;
        nice = ::getpriority(PRIO_PROCESS, 0);
        // The fork happens on the raised thread, so the child shows what the reset-on-fork flag
        // gives a program it starts.
        const pid_t child = ::fork();
        if (child == 0) {
            sched_param p{};
            // Normal means SCHED_OTHER at priority 0 with a nice of 0 or more; the child exits 0
            // only then.
            const bool normal = ::sched_getscheduler(0) == SCHED_OTHER && ::sched_getparam(0, &p) == 0 &&
                                p.sched_priority == 0;
            ::_exit(normal && ::getpriority(PRIO_PROCESS, 0) >= 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // -1 if the child did not exit normally.
        childStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }).join();

    SCOPED_TRACE(DescribeThreadPriority(obtained));
    // Each kind must match what the kernel reports: FIFO or RR at the granted priority, or
    // SCHED_OTHER with the granted nice.
    switch (obtained.kind) {
    case ThreadPriorityKind::RealTime:
        EXPECT_EQ(policy, SCHED_FIFO);
        EXPECT_EQ(rtPriority, obtained.value);
        break;
    case ThreadPriorityKind::RealTimeByRtkit:
        EXPECT_EQ(policy, SCHED_RR);
        EXPECT_EQ(rtPriority, obtained.value);
        break;
    case ThreadPriorityKind::RaisedNice:
    case ThreadPriorityKind::RaisedNiceByRtkit:
        EXPECT_EQ(policy, SCHED_OTHER);
        EXPECT_EQ(nice, obtained.value);
        break;
    case ThreadPriorityKind::Normal:
        EXPECT_EQ(policy, SCHED_OTHER);
        break;
    }
    EXPECT_EQ(childStatus, 0);
}

TEST(LinuxSchedulingTest, WithoutASystemBusRtkitIsAbsentAtOnce) {
    const char* before = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    // The old value is copied now, since setenv can invalidate the pointer getenv returned.
    const std::string saved = before != nullptr ? before : "";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tq580-test-bus", 1);
    LinuxScheduling system(milliseconds(60000)); // would hang a minute if it waited
    std::optional<int> realTime, nice;
    std::thread([&] {
        realTime = system.rtkitRealTime(10);
        nice = system.rtkitNice(-10);
    }).join();
    if (before != nullptr) {
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", saved.c_str(), 1);
    } else {
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    // Both calls return empty rather than wait out the 60000 ms.
    EXPECT_FALSE(realTime.has_value());
    EXPECT_FALSE(nice.has_value());
}

} // namespace
} // namespace tq580::platform
