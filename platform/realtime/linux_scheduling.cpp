#include "platform/realtime/linux_scheduling.h"

#include <algorithm>
#include <cstdint>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if TQ580_HAVE_SD_BUS
#include <systemd/sd-bus.h>
#endif

namespace tq580::platform {

void LinuxScheduling::tightenTimerSlack() {
    // 1 ns: the smallest slack; 0 would mean "the thread's default" (50 us).
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

bool LinuxScheduling::setRealTime(int priority) {
    sched_param param{};
    param.sched_priority = priority;
    // pid 0: the calling thread (Linux schedules threads, not processes).
    return ::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

int LinuxScheduling::realTimePriorityLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTPRIO, &limit) != 0) return 0;
    if (limit.rlim_cur == RLIM_INFINITY) return 99;
    return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 99));
}

bool LinuxScheduling::setNice(int nice) {
    sched_param param{};
    if (::sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &param) != 0) return false;
    // PRIO_PROCESS with 0 is the calling thread on Linux.
    return ::setpriority(PRIO_PROCESS, 0, nice) == 0 && ::getpriority(PRIO_PROCESS, 0) == nice;
}

#if TQ580_HAVE_SD_BUS

namespace {

constexpr const char* RtkitService = "org.freedesktop.RealtimeKit1";
constexpr const char* RtkitObject = "/org/freedesktop/RealtimeKit1";
constexpr const char* RtkitInterface = "org.freedesktop.RealtimeKit1";

// A connection to the system bus, closed on destruction.
class SystemBus {
  public:
    explicit SystemBus(std::chrono::milliseconds timeout) {
        if (::sd_bus_open_system(&bus_) < 0) {
            bus_ = nullptr;
            return;
        }
        ::sd_bus_set_method_call_timeout(
            bus_, static_cast<std::uint64_t>(std::chrono::microseconds(timeout).count()));
    }
    ~SystemBus() {
        if (bus_ != nullptr) ::sd_bus_flush_close_unref(bus_);
    }
    SystemBus(const SystemBus&) = delete;
    SystemBus& operator=(const SystemBus&) = delete;

    sd_bus* get() const { return bus_; }

    // One of rtkit's properties of D-Bus type 'i' or 'x'.
    template <typename T> std::optional<T> property(const char* name, char type) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        T value{};
        const int r = ::sd_bus_get_property_trivial(bus_, RtkitService, RtkitObject, RtkitInterface, name,
                                                    &error, type, &value);
        ::sd_bus_error_free(&error);
        if (r < 0) return std::nullopt;
        return value;
    }

    template <typename... Args> bool call(const char* method, const char* signature, Args... args) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const int r = ::sd_bus_call_method(bus_, RtkitService, RtkitObject, RtkitInterface, method, &error,
                                           &reply, signature, args...);
        ::sd_bus_error_free(&error);
        ::sd_bus_message_unref(reply);
        return r >= 0;
    }

  private:
    sd_bus* bus_ = nullptr;
};

std::uint64_t CurrentThreadId() {
    return static_cast<std::uint64_t>(::gettid());
}

// The calling thread's real-time priority, when it has one.
std::optional<int> CurrentRealTimePriority() {
    const int policy = ::sched_getscheduler(0);
    if (policy < 0) return std::nullopt;
    const int base = policy & ~SCHED_RESET_ON_FORK;
    if (base != SCHED_RR && base != SCHED_FIFO) return std::nullopt;
    sched_param param{};
    if (::sched_getparam(0, &param) != 0 || param.sched_priority < 1) return std::nullopt;
    return param.sched_priority;
}

} // namespace

bool LinuxScheduling::RtkitBuiltIn() {
    return true;
}

std::optional<int> LinuxScheduling::rtkitRealTime(int priority) {
    std::lock_guard lock(rtkitMutex_);
    SystemBus bus(rtkitTimeout_);
    if (bus.get() == nullptr) return std::nullopt;
    const std::optional<std::int32_t> max = bus.property<std::int32_t>("MaxRealtimePriority", 'i');
    const std::optional<std::int64_t> rttimeMax = bus.property<std::int64_t>("RTTimeUSecMax", 'x');
    if (!max || !rttimeMax || *max < 1 || *rttimeMax <= 0) return std::nullopt;
    const int granted = std::min(priority, static_cast<int>(*max));

    // rtkit only serves processes whose real-time threads cannot hog the CPU:
    // RLIMIT_RTTIME (CPU time between two blocking calls) must be at most its
    // RTTimeUSecMax. The threads block after every report, far below it.
    rlimit before{};
    const bool known = ::getrlimit(RLIMIT_RTTIME, &before) == 0;
    const auto cap = static_cast<rlim_t>(*rttimeMax);
    const bool lower = known && (before.rlim_max == RLIM_INFINITY || before.rlim_max > cap);
    if (lower) {
        const rlimit capped{cap, cap};
        if (::setrlimit(RLIMIT_RTTIME, &capped) != 0) return std::nullopt;
    }
    if (bus.call("MakeThreadRealtime", "tu", CurrentThreadId(), static_cast<std::uint32_t>(granted)))
        return granted;
    // rtkit may have granted it while its answer came after our timeout (its
    // first call starts polkit, slow on a loaded machine): the thread's own
    // policy says what holds, and the lowered limit must then stay.
    if (const std::optional<int> already = CurrentRealTimePriority()) return already;
    // Refused: the old limit back where the process may raise it again (an
    // unprivileged one keeps the lower hard limit, which harms nothing: none
    // of its threads is real-time).
    if (lower) ::setrlimit(RLIMIT_RTTIME, &before);
    return std::nullopt;
}

std::optional<int> LinuxScheduling::rtkitNice(int nice) {
    std::lock_guard lock(rtkitMutex_);
    SystemBus bus(rtkitTimeout_);
    if (bus.get() == nullptr) return std::nullopt;
    const std::optional<std::int32_t> min = bus.property<std::int32_t>("MinNiceLevel", 'i');
    if (!min) return std::nullopt;
    const int granted = std::max(nice, static_cast<int>(*min));
    sched_param param{};
    // Reset-on-fork first: rtkit changes only the nice value.
    if (::sched_setscheduler(0, SCHED_OTHER | SCHED_RESET_ON_FORK, &param) != 0) return std::nullopt;
    if (!bus.call("MakeThreadHighPriority", "ti", CurrentThreadId(), static_cast<std::int32_t>(granted)))
        return std::nullopt;
    return granted;
}

#else

bool LinuxScheduling::RtkitBuiltIn() {
    return false;
}

std::optional<int> LinuxScheduling::rtkitRealTime(int) {
    return std::nullopt;
}

std::optional<int> LinuxScheduling::rtkitNice(int) {
    return std::nullopt;
}

#endif

} // namespace tq580::platform
