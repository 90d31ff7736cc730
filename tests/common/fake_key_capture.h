#pragma once
// A KeyCapture that types what the test tells it: press()/release() deliver a
// key at a time the test chooses, on the calling thread, while started. It
// can be told to fail to start, and counts its starts and stops.
#include "ports/key_capture.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

namespace tq580::test {

class FakeKeyCapture final : public KeyCapture {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit FakeKeyCapture(CaptureReach reach = CaptureReach::System) : reach_(reach) {}
    ~FakeKeyCapture() override { stop(); }

    bool start(KeyCallback onKey) override {
        if (started_) return false;
        if (!failWith.empty()) {
            error_ = failWith;
            return false;
        }
        error_.clear();
        onKey_ = std::move(onKey);
        started_ = true;
        ++starts;
        return true;
    }
    void stop() override {
        if (!started_) return;
        started_ = false;
        onKey_ = nullptr;
        ++stops;
    }
    CaptureReach reach() const override { return reach_; }
    std::string error() const override { return error_; }

    bool started() const { return started_; }

    // A key change at `at` milliseconds of the test's clock; nothing when
    // not started (the keyboard is not captured then).
    void press(std::uint8_t vk, std::int64_t at = 0) { deliver(vk, true, at); }
    void release(std::uint8_t vk, std::int64_t at = 0) { deliver(vk, false, at); }
    void tap(std::uint8_t vk, std::int64_t at = 0) {
        press(vk, at);
        release(vk, at);
    }

    // The capture ends by itself, as one whose X connection broke: no key
    // comes any more and it says why; stop() follows as usual.
    void endBySelf(const std::string& why) {
        if (!started_) return;
        onKey_ = nullptr;
        ended(why);
    }

    static TimePoint At(std::int64_t ms) { return TimePoint(std::chrono::milliseconds(ms)); }

    std::string failWith; // non-empty: start() fails with this error
    int starts = 0;
    int stops = 0;

  private:
    void deliver(std::uint8_t vk, bool down, std::int64_t at) {
        if (started_ && onKey_) onKey_(CapturedKey{vk, down, At(at)});
    }

    CaptureReach reach_;
    bool started_ = false;
    KeyCallback onKey_;
    std::string error_;
};

} // namespace tq580::test
