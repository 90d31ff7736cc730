#pragma once
// Real time, with one wait held: the first wait of at most the start's
// settle (5 ms) stays asleep until release(), so a test can act while the
// start's push is held before its first report.
#include "app/mouse_session.h"
#include "device/clock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tq580::test {

class HeldClock final : public Clock {
  public:
    ~HeldClock() override { release(); }

    TimePoint now() override { return real_.now(); }
    void sleepUntil(TimePoint deadline) override {
        {
            std::unique_lock lock(mutex_);
            const Duration asked = deadline - real_.now();
            if (!held_ && asked > Duration::zero() && asked <= kSettleBeforePush) {
                held_ = true;
                changed_.notify_all();
                // Bounded: code that waits for the push on the test's own
                // thread fails the test instead of hanging it.
                changed_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
            }
        }
        real_.sleepUntil(deadline);
    }

    // Whether a wait is held now or was (bounded: false after `within`).
    bool waitHeld(std::chrono::milliseconds within = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, within, [this] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // release() from another thread after `delay`: for a test whose own
    // thread is to wait for the push meanwhile. Joined by the destructor.
    void releaseAfter(std::chrono::milliseconds delay) {
        releaser_ = std::jthread([this, delay] {
            std::this_thread::sleep_for(delay);
            release();
        });
    }

  private:
    SteadyClock real_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    std::jthread releaser_;
};

} // namespace tq580::test
