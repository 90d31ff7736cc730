/*
 * Raises the calling thread's scheduling through a fixed fallback chain and records each thread's
 * outcome. RaiseCurrentThread tries each SchedulingSystem request in turn and stops at the first
 * one granted. ThreadPriorityLog stores outcomes under a mutex and notifies describe, which waits
 * for an expected count of outcomes and turns them into one log text.
 */
#include "platform/realtime/thread_priority.h"

#include <algorithm>

namespace tq580::platform {

ThreadPriority RaiseCurrentThread(SchedulingSystem& system) {
    system.tightenTimerSlack();
    if (system.setRealTime(kWantedRealTimePriority))
        return {ThreadPriorityKind::RealTime, kWantedRealTimePriority};
    // Without CAP_SYS_NICE the soft RLIMIT_RTPRIO caps the priority.
    const int limit = system.realTimePriorityLimit();
    // Only a limit between 1 and 9 is tried, so the retry asks for less than the first request;
    // for example, a limit of 5 gives RealTime 5.
    if (limit > 0 && limit < kWantedRealTimePriority && system.setRealTime(limit))
        return {ThreadPriorityKind::RealTime, limit};
    if (const std::optional<int> granted = system.rtkitRealTime(kWantedRealTimePriority))
        return {ThreadPriorityKind::RealTimeByRtkit, *granted};
    if (system.setNice(kWantedNice)) return {ThreadPriorityKind::RaisedNice, kWantedNice};
    if (const std::optional<int> granted = system.rtkitNice(kWantedNice))
        return {ThreadPriorityKind::RaisedNiceByRtkit, *granted};
    // Every request was refused: the result is Normal with value 0.
    return {};
}

std::string DescribeThreadPriority(const ThreadPriority& priority) {
    const std::string value = std::to_string(priority.value);
    switch (priority.kind) {
    case ThreadPriorityKind::RealTime:
        return "real-time (SCHED_FIFO " + value + ")";
    case ThreadPriorityKind::RealTimeByRtkit:
        return "real-time through rtkit (SCHED_RR " + value + ")";
    case ThreadPriorityKind::RaisedNice:
        return "nice " + value;
    case ThreadPriorityKind::RaisedNiceByRtkit:
        return "nice " + value + " through rtkit";
    case ThreadPriorityKind::Normal:
        break;
    }
    return "normal priority";
}

void ThreadPriorityLog::raiseCurrentThread(std::string_view thread) {
    const ThreadPriority priority = RaiseCurrentThread(system_);
    {
        std::lock_guard lock(mutex_);
        outcomes_.emplace_back(std::string(thread), priority);
    }
    recorded_.notify_all();
}

std::string ThreadPriorityLog::describe(std::size_t threads, std::chrono::milliseconds wait) const {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wake-ups; on timeout, describe goes on with whatever
    // has been recorded so far.
    recorded_.wait_for(lock, wait, [&] { return outcomes_.size() >= threads; });
    if (outcomes_.empty()) return "thread priority unknown";
    // Outcomes agree when both kind and value match the first, by the defaulted operator==.
    const bool agree = std::all_of(outcomes_.begin(), outcomes_.end(),
                                   [&](const auto& o) { return o.second == outcomes_.front().second; });
    std::string text;
    if (agree) {
        text = DescribeThreadPriority(outcomes_.front().second) + " for the ";
        for (std::size_t i = 0; i < outcomes_.size(); ++i) {
            // Joins the names as English: names a, b and c give "for the a, the b and the c", and
            // two names give "for the a and the b".
            if (i > 0) text += i + 1 == outcomes_.size() ? " and the " : ", the ";
            text += outcomes_[i].first;
        }
    } else {
        for (std::size_t i = 0; i < outcomes_.size(); ++i) {
            if (i > 0) text += "; ";
            text += outcomes_[i].first + ": " + DescribeThreadPriority(outcomes_[i].second);
        }
    }
    // Appended in both layouts when the wait ran out before `threads` outcomes arrived.
    if (outcomes_.size() < threads) text += " (other threads not started)";
    return text;
}

std::vector<std::pair<std::string, ThreadPriority>> ThreadPriorityLog::outcomes() const {
    std::lock_guard lock(mutex_);
    return outcomes_;
}

} // namespace tq580::platform
