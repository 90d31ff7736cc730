/*
 * Drives a windowless program with poll(2) over the watched descriptors plus an eventfd that
 * post() writes to. Watches and timers are shared Entry records in entries_, each returned inside
 * a Handle whose destructor erases it, so dropping the handle ends its calls. Each round of run()
 * snapshots entries_, polls until the earliest timer is due, then runs posted work, ready watches
 * and due timers, skipping entries an earlier call of the round erased. Only post() takes a lock;
 * every other member runs on the loop's thread.
 */
#include "runtime/poll_loop.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tq580 {

class PollLoop::Handle final : public EventLoop::Watch {
  public:
    Handle(PollLoop& loop, std::uint64_t id) : loop_(loop), id_(id) {}
    ~Handle() override { loop_.drop(id_); }

  private:
    PollLoop& loop_;
    std::uint64_t id_;
};

// A counting, non-blocking eventfd: several posts add up, and one read in runPosted clears them
// without blocking.
PollLoop::PollLoop() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeFd_ < 0) throw std::runtime_error("cannot make an eventfd for the event loop");
}

PollLoop::~PollLoop() {
    ::close(wakeFd_);
}

std::unique_ptr<EventLoop::Watch> PollLoop::watchReadable(int fd, Callback ready) {
    auto entry = std::make_shared<Entry>();
    entry->id = nextId_++;
    entry->fd = fd;
    entry->call = std::move(ready);
    entries_.push_back(entry);
    return std::make_unique<Handle>(*this, entry->id);
}

std::unique_ptr<EventLoop::Watch> PollLoop::after(std::chrono::milliseconds delay, Callback run) {
    auto entry = std::make_shared<Entry>();
    entry->id = nextId_++;
    entry->due = std::chrono::steady_clock::now() + delay;
    entry->call = std::move(run);
    entries_.push_back(entry);
    return std::make_unique<Handle>(*this, entry->id);
}

void PollLoop::post(Callback run) {
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(run));
    }
    // The queue lock is released before the write, so the woken loop can take the queue at once.
    const std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
}

void PollLoop::quit(int code) {
    quit_ = true;
    code_ = code;
}

void PollLoop::drop(std::uint64_t id) {
    // A call that drops its own entry keeps running: the round's snapshot still holds the
    // shared_ptr.
    std::erase_if(entries_, [id](const std::shared_ptr<Entry>& e) { return e->id == id; });
}

void PollLoop::runPosted() {
    std::uint64_t count = 0;
    (void)!::read(wakeFd_, &count, sizeof count);
    for (;;) {
        Callback next;
        {
            std::lock_guard lock(postedMutex_);
            if (posted_.empty()) return;
            next = std::move(posted_.front());
            posted_.pop_front();
        }
        // Run outside the lock so the call may post again; that call runs in this same drain.
        next();
        if (quit_) return;
    }
}

int PollLoop::run() {
    quit_ = false;
    while (!quit_) {
        // What this round waits for; a call may add or drop entries meanwhile.
        const std::vector<std::shared_ptr<Entry>> round = entries_;
        std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}};
        std::vector<std::shared_ptr<Entry>> watched;
        auto nextDue = std::chrono::steady_clock::time_point::max();
        for (const auto& e : round) {
            if (e->fd >= 0) {
                fds.push_back({e->fd, POLLIN, 0});
                watched.push_back(e);
            } else {
                nextDue = std::min(nextDue, e->due);
            }
        }
        int timeout = -1;
        if (nextDue != std::chrono::steady_clock::time_point::max()) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(nextDue - std::chrono::steady_clock::now());
            // Example: a timer due in 2.3 ms gives 3 ms (ceil), so poll never wakes early; an
            // overdue timer gives 0.
            timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
        }
        const int ready = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
        if (ready < 0 && errno != EINTR) return -1;
        const auto live = [this](const std::shared_ptr<Entry>& e) {
            return std::find(entries_.begin(), entries_.end(), e) != entries_.end();
        };
        if (ready > 0 && fds[0].revents != 0) runPosted();
        for (std::size_t i = 0; ready > 0 && i < watched.size() && !quit_; ++i)
            if (fds[i + 1].revents != 0 && live(watched[i])) watched[i]->call();
        const auto now = std::chrono::steady_clock::now();
        for (const auto& e : round) {
            if (quit_) break;
            if (e->fd >= 0 || e->due > now || !live(e)) continue;
            drop(e->id); // a timer runs once
            e->call();
        }
    }
    return code_;
}

} // namespace tq580
