#pragma once
// Follows logind's PrepareForSleep on the system bus: after the machine woke
// up (PrepareForSleep(false)) a mouse that lost power runs its factory
// settings until the program pushes its own again. Only the connection that
// owns logind's name is heard; any other sender of the signal is ignored.
// Without a system bus, or without logind on it, nothing ever fires.
#include <functional>
#include <memory>
#include <thread>

namespace tq580::platform {

class ResumeWatch {
  public:
    // Connects to the system bus ($DBUS_SYSTEM_BUS_ADDRESS, else the
    // standard socket) and calls `resumed` on the watch's own thread after
    // a wake-up (several read at once are one call). Nothing when the bus
    // cannot be reached.
    static std::unique_ptr<ResumeWatch> Start(std::function<void()> resumed);
    ~ResumeWatch(); // returns once no call of `resumed` runs
    ResumeWatch(const ResumeWatch&) = delete;
    ResumeWatch& operator=(const ResumeWatch&) = delete;

  private:
    struct Bus;
    ResumeWatch(std::unique_ptr<Bus> bus, int stopFd);
    void run();

    std::unique_ptr<Bus> bus_;
    int stopFd_; // an eventfd: readable once the destructor wants the thread gone
    std::thread thread_;
};

} // namespace tq580::platform
