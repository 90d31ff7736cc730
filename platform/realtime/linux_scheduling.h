#pragma once
// The Linux side of SchedulingSystem: sched_setscheduler, setpriority and
// prctl on the calling thread, and rtkit's D-Bus interface through sd-bus
// (when the build found libsystemd; without it rtkit counts as absent).
#include "platform/realtime/thread_priority.h"

#include <chrono>
#include <mutex>

namespace tq580::platform {

class LinuxScheduling final : public SchedulingSystem {
  public:
    // `rtkitTimeout` bounds each call on the system bus (which may have to
    // start rtkit first); no bus or no rtkit fails at once.
    explicit LinuxScheduling(std::chrono::milliseconds rtkitTimeout = std::chrono::milliseconds(1000))
        : rtkitTimeout_(rtkitTimeout) {}

    void tightenTimerSlack() override;
    bool setRealTime(int priority) override;
    int realTimePriorityLimit() override;
    std::optional<int> rtkitRealTime(int priority) override;
    bool setNice(int nice) override;
    std::optional<int> rtkitNice(int nice) override;

    // Whether this build can talk to rtkit at all.
    static bool RtkitBuiltIn();

  private:
    std::chrono::milliseconds rtkitTimeout_;
    // One rtkit request at a time: each may change RLIMIT_RTTIME, which is
    // the process's.
    std::mutex rtkitMutex_;
};

} // namespace tq580::platform
