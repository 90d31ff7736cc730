#pragma once
// Real-time scheduling for the threads that carry the mouse's timing (the
// input reader and the macro player), asked for the way Linux desktop
// programs do, with a quiet fallback:
//
//   1. SCHED_FIFO directly, where CAP_SYS_NICE or RLIMIT_RTPRIO allows it;
//   2. rtkit (org.freedesktop.RealtimeKit1 on the system bus), which grants
//      SCHED_RR to desktop users without either;
//   3. a raised nice value, directly (CAP_SYS_NICE or RLIMIT_NICE), then
//      through rtkit;
//   4. the normal priority.
//
// Every step asks for reset-on-fork, so programs the player starts (the
// calculator, the terminal) begin at normal priority.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tq580::platform {

// The real-time priority asked for (1-99; rtkit grants up to its
// MaxRealtimePriority, 20 by default). The threads only ever wake, send or
// decode a report and block again, so they cannot starve the desktop.
inline constexpr int kWantedRealTimePriority = 10;
// The nice value asked for when real-time scheduling is refused.
inline constexpr int kWantedNice = -10;

enum class ThreadPriorityKind {
    RealTime,          // SCHED_FIFO, set directly
    RealTimeByRtkit,   // SCHED_RR, granted by rtkit
    RaisedNice,        // SCHED_OTHER at a negative nice value, set directly
    RaisedNiceByRtkit, // the same, granted by rtkit
    Normal,            // nothing could be raised
};

struct ThreadPriority {
    ThreadPriorityKind kind = ThreadPriorityKind::Normal;
    int value = 0; // the real-time priority, or the nice value
    bool operator==(const ThreadPriority&) const = default;
};

// What the fallback needs from the system, always for the calling thread.
// Each request returns false (or nothing) when it was refused or is not
// available, and then leaves the thread as it was.
class SchedulingSystem {
  public:
    virtual ~SchedulingSystem() = default;
    // Timer slack as small as the system allows, for punctual wake-ups also
    // where no priority can be raised (real-time threads have none anyway).
    virtual void tightenTimerSlack() = 0;
    // SCHED_FIFO with reset-on-fork at `priority`.
    virtual bool setRealTime(int priority) = 0;
    // The soft RLIMIT_RTPRIO: the highest priority allowed without
    // CAP_SYS_NICE (0: none).
    virtual int realTimePriorityLimit() = 0;
    // rtkit MakeThreadRealtime at most at `priority`; the priority granted.
    virtual std::optional<int> rtkitRealTime(int priority) = 0;
    // Reset-on-fork and the nice value `nice`.
    virtual bool setNice(int nice) = 0;
    // rtkit MakeThreadHighPriority at least at `nice`; the nice value granted.
    virtual std::optional<int> rtkitNice(int nice) = 0;
};

// Raises the calling thread as far as `system` allows, in the order above.
ThreadPriority RaiseCurrentThread(SchedulingSystem& system);

// "real-time (SCHED_FIFO 10)", "real-time through rtkit (SCHED_RR 10)",
// "nice -10", "nice -10 through rtkit", "normal priority".
std::string DescribeThreadPriority(const ThreadPriority& priority);

// The outcome for the program's named threads, raised as each one starts,
// for the log line that says what was obtained. Thread-safe.
class ThreadPriorityLog {
  public:
    explicit ThreadPriorityLog(SchedulingSystem& system) : system_(system) {}

    // Raises the calling thread and records the outcome under `thread`.
    void raiseCurrentThread(std::string_view thread);

    // One text for all threads recorded, waiting up to `wait` until
    // `threads` have been: "real-time (SCHED_FIFO 10) for the input reader
    // and the player" when they agree, else "input reader: ...; player: ...".
    std::string describe(std::size_t threads, std::chrono::milliseconds wait) const;

    std::vector<std::pair<std::string, ThreadPriority>> outcomes() const;

  private:
    SchedulingSystem& system_;
    mutable std::mutex mutex_;
    mutable std::condition_variable recorded_;
    std::vector<std::pair<std::string, ThreadPriority>> outcomes_;
};

} // namespace tq580::platform
