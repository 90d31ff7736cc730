#pragma once
// The event loop a running program's parts are driven by: the window's Qt
// loop or tq580ctl's poll loop. Parts watch descriptors, set timers and hand
// work over from their own threads; everything they are called back with runs
// on the loop's thread, one call at a time.
#include <chrono>
#include <functional>
#include <memory>

namespace tq580 {

class EventLoop {
  public:
    using Callback = std::function<void()>;

    // A watch or a timer: dropping it ends its calls (on the loop's thread,
    // including from inside its own call).
    class Watch {
      public:
        virtual ~Watch() = default;
    };

    virtual ~EventLoop() = default;

    // `ready` whenever `fd` is readable, until the watch is dropped. The
    // descriptor stays the caller's and must outlive the watch.
    [[nodiscard]] virtual std::unique_ptr<Watch> watchReadable(int fd, Callback ready) = 0;
    // `run` once, `delay` from now, unless the timer is dropped first.
    [[nodiscard]] virtual std::unique_ptr<Watch> after(std::chrono::milliseconds delay, Callback run) = 0;
    // Any thread: `run` on the loop's thread soon, in the order posted. What
    // is posted after quit() may never run.
    virtual void post(Callback run) = 0;

    // Runs the loop until quit(); returns quit's code.
    virtual int run() = 0;
    // Ends run() once the current call has returned.
    virtual void quit(int code) = 0;
};

} // namespace tq580
