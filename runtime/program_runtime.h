#pragma once
// The running program, wired once for the window and `tq580ctl run`: its
// parts (the instance lock, stop signals, wake-ups, the mouse's removal, the
// mouse session, the bus service, the notices, the profiles that follow the
// application in front) started in the order they are added, over one event
// loop, and stopped last first. A program adds what it needs before its first
// frame, starts those, and adds and starts the rest afterwards.
#include "app/controller.h"
#include "app/controller_bus_port.h"
#include "app/feedback_notices.h"
#include "app/profile_follower.h"
#include "app/wake_up_push.h"
#include "runtime/event_loop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tq580 {

namespace platform {
class BusService;
class InstanceLock;
class ResumeWatch;
class StopSignals;
class YieldListener;
} // namespace platform

// Why the program is asked to end.
enum class StopReason {
    Signal,         // SIGTERM, SIGINT or SIGHUP
    MouseRemoved,   // the mouse was unplugged
    WindowTookOver, // the window started and takes the mouse over from the service
};

// What the program does with what its parts report. Each may be empty; all
// run on the loop's thread unless they say otherwise.
struct RuntimeHooks {
    // A line for the user (the program puts its name before it on stderr).
    std::function<void(const std::string& line)> say;
    // The program is to end; the mouse is still held.
    std::function<void(StopReason why)> stop;
    // The pushes after a wake-up ended: the mouse took every report, or the
    // last try failed.
    std::function<void(const WakeUpPush::Outcome& ended)> wokeUp;
    // The profile was switched for the application in front.
    std::function<void(std::int32_t profile, const std::string& app, const ApplyResult& applied)> switched;
};

class ProgramRuntime {
  public:
    // One part: start() false ends the start there (the part has said why).
    struct Part {
        std::string name;
        std::function<bool()> start;
        std::function<void()> stop; // may be empty
    };

    ProgramRuntime(EventLoop& loop, Controller& controller, RuntimeHooks hooks);
    ~ProgramRuntime(); // stop()
    ProgramRuntime(const ProgramRuntime&) = delete;
    ProgramRuntime& operator=(const ProgramRuntime&) = delete;

    void add(Part part);
    // Starts the parts added since the last start, in the order added; false
    // when one refused (those after it stay unstarted).
    bool start();
    // Stops the started parts, the last started first. Safe more than once.
    void stop();
    // The parts started, in order.
    std::vector<std::string> started() const;

    // ---- The parts both programs run

    // `tq580ctl run`: the session's instance lock, refused while the window
    // or another service holds it; a window started later asks the service to
    // step aside (stop with WindowTookOver). The window has its own.
    Part instanceLock();
    // SIGTERM, SIGINT, SIGHUP: stop with Signal, as often as they come.
    Part stopSignals();
    // After a wake-up the settings pushed again (the mouse may have lost
    // them), tried again after longer waits until the mouse took them all.
    Part wakeUps();
    // The mouse's removal: stop with MouseRemoved. A change a mouse button
    // made that could not be saved is said (from the writer thread).
    Part mouseRemoval();
    // The start-up of the mouse session; `started` checks its outcome (false
    // ends the start). Its push runs on the session's thread and its result
    // reaches `steps.pushed` through this loop.
    Part mouseSession(StartUpSteps steps, std::function<bool(const Outcome&)> started);
    // How a start's push tells its end (StartUpSteps::post): queued on the
    // loop's thread, dropped once the runtime is gone.
    std::function<void(std::function<void()>)> poster();
    // The controller's bus port served on the loop as `program` ("window",
    // "service"); `showWindow` answers ShowWindow(WithToken). Without a
    // session bus the program runs all the same (and says so).
    Part busService(std::string program, ControllerBusPort::ShowWindow showWindow = {});
    // Desktop notifications of what the mouse changed.
    Part notices();
    // The profile follows the application in front (switches are noticed
    // when the notices run).
    Part focusFollowing();

    // Leaves the bus, before the program lets go of the mouse (from inside a
    // call, once it has returned). Nothing when not on the bus.
    void leaveBus();
    bool onBus() const;

    // While their parts run; null otherwise.
    FeedbackNotices* feedback() { return feedback_.get(); }
    Notifier* notifier() { return notifier_.get(); }
    ProfileFollower* follower() { return follower_.get(); }
    // Why profiles do not follow applications here ("" when they do).
    const std::string& followNotice() const { return followNotice_; }

  private:
    class RemovalListener;
    class EarlyMouseChanges;
    void say(const std::string& line) const;
    void stopFor(StopReason why);
    // Runs `call` on the loop's thread unless the runtime is gone by then.
    void post(std::function<void()> call);
    void followReadable();
    void scheduleRetry();
    void scheduleWakeUpPush();

    EventLoop& loop_;
    Controller& controller_;
    RuntimeHooks hooks_;
    std::vector<Part> parts_;
    std::size_t startedCount_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::unique_ptr<platform::InstanceLock> lock_;
    std::unique_ptr<platform::YieldListener> yield_;
    std::unique_ptr<platform::StopSignals> signals_;
    std::unique_ptr<EventLoop::Watch> signalWatch_;
    std::unique_ptr<platform::ResumeWatch> resume_;
    std::unique_ptr<WakeUpPush> wakeUpPush_;
    std::unique_ptr<EventLoop::Watch> wakeUpTimer_;
    std::unique_ptr<RemovalListener> removal_;
    std::unique_ptr<ControllerBusPort> port_;
    std::unique_ptr<platform::BusService> bus_;
    std::unique_ptr<EventLoop::Watch> busWatch_;
    bool dispatching_ = false;
    std::unique_ptr<EarlyMouseChanges> early_;
    std::unique_ptr<Notifier> notifier_;
    std::unique_ptr<FeedbackNotices> feedback_;
    std::unique_ptr<ProfileFollower> follower_;
    std::unique_ptr<EventLoop::Watch> followWatch_;
    std::unique_ptr<EventLoop::Watch> retryTimer_;
    std::string followNotice_;
};

} // namespace tq580
