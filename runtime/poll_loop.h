#pragma once
// The event loop of a program without a window (tq580ctl run): poll(2) over
// the watched descriptors and an eventfd that post() wakes.
#include "runtime/event_loop.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace tq580 {

class PollLoop final : public EventLoop {
  public:
    PollLoop();
    ~PollLoop() override;
    PollLoop(const PollLoop&) = delete;
    PollLoop& operator=(const PollLoop&) = delete;

    std::unique_ptr<Watch> watchReadable(int fd, Callback ready) override;
    std::unique_ptr<Watch> after(std::chrono::milliseconds delay, Callback run) override;
    void post(Callback run) override;
    int run() override;
    void quit(int code) override;

  private:
    struct Entry {
        std::uint64_t id = 0;
        int fd = -1;                                 // a watch; -1 for a timer
        std::chrono::steady_clock::time_point due{}; // a timer's
        Callback call;
    };
    class Handle;
    void drop(std::uint64_t id);
    void runPosted();

    int wakeFd_ = -1;                             // eventfd
    std::vector<std::shared_ptr<Entry>> entries_; // shared: a call may drop its own entry
    std::uint64_t nextId_ = 1;
    bool quit_ = false;
    int code_ = 0;
    std::mutex postedMutex_;
    std::deque<Callback> posted_;
};

} // namespace tq580
