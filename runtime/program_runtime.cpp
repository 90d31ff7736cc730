#include "runtime/program_runtime.h"

#include "app/shown_text.h"
#include "common/identity.h"
#include "platform/dbus/bus_service.h"
#include "platform/desktop/desktop_notifier.h"
#include "platform/focus/focus_watcher_choice.h"
#include "platform/instance_lock.h"
#include "platform/session/resume_watch.h"
#include "platform/session/stop_signals.h"
#include "platform/yield_listener.h"

#include <mutex>
#include <optional>
#include <utility>

namespace tq580 {

// Bus thread and writer thread: the removal goes to the loop; a change that
// could not be saved is said at once (the loop may have ended by then).
class ProgramRuntime::RemovalListener final : public ControllerListener {
  public:
    explicit RemovalListener(ProgramRuntime& runtime) : runtime_(runtime) {}
    void mouseRemoved() override {
        runtime_.post([this] { runtime_.stopFor(StopReason::MouseRemoved); });
    }
    void mouseChangeNotSaved(const std::string& reason) override { runtime_.say(reason); }

  private:
    ProgramRuntime& runtime_;
};

// What mouse buttons changed before the notices were up (a press just after
// the start-up push): the newest of each kind, told once they are.
class ProgramRuntime::EarlyMouseChanges final : public ControllerListener {
  public:
    void dpiStepChangedByMouse(std::size_t step) override {
        std::lock_guard lock(mutex_);
        dpiStep_ = step;
    }
    void usbSpeedChangedByMouse(std::uint8_t usbSpeed) override {
        std::lock_guard lock(mutex_);
        usbSpeed_ = usbSpeed;
    }
    // Called once `listener` hears changes itself: one made in between may be
    // told twice, none is lost.
    void tell(ControllerListener& listener) {
        std::optional<std::size_t> step;
        std::optional<std::uint8_t> speed;
        {
            std::lock_guard lock(mutex_);
            step = std::exchange(dpiStep_, std::nullopt);
            speed = std::exchange(usbSpeed_, std::nullopt);
        }
        if (step) listener.dpiStepChangedByMouse(*step);
        if (speed) listener.usbSpeedChangedByMouse(*speed);
    }

  private:
    std::mutex mutex_;
    std::optional<std::size_t> dpiStep_;
    std::optional<std::uint8_t> usbSpeed_;
};

ProgramRuntime::ProgramRuntime(EventLoop& loop, Controller& controller, RuntimeHooks hooks)
    : loop_(loop), controller_(controller), hooks_(std::move(hooks)),
      early_(std::make_unique<EarlyMouseChanges>()) {
    controller_.addListener(*early_);
}

ProgramRuntime::~ProgramRuntime() {
    stop();
    if (early_) controller_.removeListener(*early_);
    *alive_ = false;
}

void ProgramRuntime::add(Part part) {
    parts_.push_back(std::move(part));
}

bool ProgramRuntime::start() {
    while (startedCount_ < parts_.size()) {
        Part& part = parts_[startedCount_];
        if (part.start && !part.start()) return false;
        ++startedCount_;
    }
    return true;
}

void ProgramRuntime::stop() {
    while (startedCount_ > 0) {
        --startedCount_;
        if (parts_[startedCount_].stop) parts_[startedCount_].stop();
    }
    parts_.clear();
}

std::vector<std::string> ProgramRuntime::started() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < startedCount_; ++i)
        names.push_back(parts_[i].name);
    return names;
}

void ProgramRuntime::say(const std::string& line) const {
    if (hooks_.say) hooks_.say(line);
}

void ProgramRuntime::stopFor(StopReason why) {
    if (hooks_.stop) hooks_.stop(why);
}

void ProgramRuntime::post(std::function<void()> call) {
    loop_.post([alive = std::weak_ptr<bool>(alive_), call = std::move(call)] {
        if (const auto runtime = alive.lock(); runtime && *runtime) call();
    });
}

// ---------------------------------------------------------------------------
// The parts

ProgramRuntime::Part ProgramRuntime::instanceLock() {
    return {"instance lock",
            [this] {
                auto lock = platform::InstanceLock::TryAcquire(platform::InstanceLockFile());
                if (!lock) {
                    say("tq580 is already running (the window or another `tq580ctl run`)");
                    return false;
                }
                lock_ = std::make_unique<platform::InstanceLock>(std::move(*lock));
                // A user who opens the window gets it: this service steps aside.
                std::string error;
                yield_ = platform::YieldListener::Start(
                    platform::InstanceSocketPath(),
                    [this] { post([this] { stopFor(StopReason::WindowTookOver); }); }, error);
                if (!yield_) say("the window will not be able to take over: " + error);
                return true;
            },
            [this] {
                yield_.reset();
                lock_.reset();
            }};
}

ProgramRuntime::Part ProgramRuntime::stopSignals() {
    return {"stop signals",
            [this] {
                signals_ = platform::StopSignals::Catch();
                if (signals_)
                    signalWatch_ = loop_.watchReadable(signals_->fd(), [this] {
                        while (signals_->take())
                            stopFor(StopReason::Signal);
                    });
                return true;
            },
            [this] {
                signalWatch_.reset();
                signals_.reset();
            }};
}

ProgramRuntime::Part ProgramRuntime::wakeUps() {
    return {"wake-ups",
            [this] {
                wakeUpPush_ =
                    std::make_unique<WakeUpPush>([this] { return controller_.session().pushAfterWakeUp(); });
                resume_ = platform::ResumeWatch::Start([this] {
                    post([this] {
                        wakeUpPush_->resumed(WakeUpPush::Clock::now());
                        scheduleWakeUpPush();
                    });
                });
                return true;
            },
            [this] {
                resume_.reset(); // first: no wake-up is posted after the push goes
                wakeUpTimer_.reset();
                wakeUpPush_.reset();
            }};
}

// The next try of the pushes after a wake-up, when one waits.
void ProgramRuntime::scheduleWakeUpPush() {
    const auto due = wakeUpPush_->dueIn(WakeUpPush::Clock::now());
    if (!due) return;
    wakeUpTimer_ = loop_.after(*due, [this] {
        if (const auto ended = wakeUpPush_->poll(WakeUpPush::Clock::now()); ended && hooks_.wokeUp)
            hooks_.wokeUp(*ended);
        scheduleWakeUpPush();
    });
}

ProgramRuntime::Part ProgramRuntime::mouseRemoval() {
    return {"mouse removal",
            [this] {
                removal_ = std::make_unique<RemovalListener>(*this);
                controller_.addListener(*removal_);
                return true;
            },
            [this] {
                if (removal_) controller_.removeListener(*removal_);
                removal_.reset();
            }};
}

ProgramRuntime::Part ProgramRuntime::mouseSession(StartUpSteps steps,
                                                  std::function<bool(const Outcome&)> started) {
    return {"mouse session",
            [this, steps = std::move(steps), started = std::move(started)]() mutable {
                if (!steps.post) steps.post = poster();
                // One that ends early has let go of the mouse.
                const Outcome outcome = controller_.session().startUp(steps);
                return started ? started(outcome) : outcome.done();
            },
            [this] { controller_.session().releaseMouse(); }};
}

std::function<void(std::function<void()>)> ProgramRuntime::poster() {
    // By value: the push's thread may call it while the runtime stops.
    return [&loop = loop_, alive = std::weak_ptr<bool>(alive_)](std::function<void()> call) {
        loop.post([alive, call = std::move(call)] {
            if (const auto runtime = alive.lock(); runtime && *runtime) call();
        });
    };
}

ProgramRuntime::Part ProgramRuntime::busService(std::string program,
                                                ControllerBusPort::ShowWindow showWindow) {
    return {"bus service",
            [this, program = std::move(program), showWindow = std::move(showWindow)] {
                port_ = std::make_unique<ControllerBusPort>(controller_, program, showWindow);
                std::string error;
                bus_ = platform::BusService::Start(*port_, ProgramBusAddress(), error,
                                                   [this](const std::string& text) { say(text); });
                if (!bus_) {
                    say("not on the session bus: " + error);
                    return true;
                }
                busWatch_ = loop_.watchReadable(bus_->fd(), [this] {
                    // A call that ends up in a nested event loop (a message box)
                    // must not dispatch again from inside it: sd-bus is not
                    // re-entrant. The descriptor stays readable, so what waits is
                    // answered afterwards.
                    if (!bus_ || dispatching_) return;
                    dispatching_ = true;
                    bus_->dispatch();
                    dispatching_ = false;
                });
                return true;
            },
            [this] {
                leaveBus();
                if (!dispatching_) port_.reset();
            }};
}

void ProgramRuntime::leaveBus() {
    if (dispatching_) {
        // Asked from inside a call: the service goes once that call has returned.
        post([this] { leaveBus(); });
        return;
    }
    busWatch_.reset(); // before the descriptor it watches goes
    bus_.reset();
}

bool ProgramRuntime::onBus() const {
    return bus_ != nullptr;
}

ProgramRuntime::Part ProgramRuntime::notices() {
    return {"notices",
            [this] {
                notifier_ = platform::MakeDesktopNotifier(
                    std::string(kApplicationName), std::string(kApplicationId), std::string(kProgramName));
                feedback_ = std::make_unique<FeedbackNotices>(controller_, *notifier_);
                if (early_) {
                    controller_.removeListener(*early_);
                    early_->tell(*feedback_);
                    early_.reset();
                }
                return true;
            },
            [this] {
                feedback_.reset();
                notifier_.reset();
            }};
}

ProgramRuntime::Part ProgramRuntime::focusFollowing() {
    return {"focus following",
            [this] {
                auto watcher = platform::StartFocusWatcher(followNotice_);
                follower_ = std::make_unique<ProfileFollower>(
                    controller_, std::move(watcher),
                    [this](std::int32_t profile, const std::string& app, const ApplyResult& applied) {
                        if (feedback_) feedback_->profileSwitched(profile, app);
                        if (hooks_.switched) hooks_.switched(profile, app, applied);
                    },
                    // The window's own X11 class and Wayland app id: focusing it leaves the profile alone.
                    std::vector<std::string>{std::string(kProgramName), std::string(kApplicationId)});
                // At start and whenever the rules read again have entries left out;
                // names come from windows and hand edits: escaped for a terminal.
                follower_->onRulesRead([this](const AppRulesLoad& load) {
                    for (const auto& problem : load.problems)
                        say("left out of the application rules: " + TerminalText(problem));
                });
                follower_->reloadRules();
                if (!followNotice_.empty() && !follower_->rules().empty()) say(followNotice_);
                if (follower_->fd() >= 0) {
                    followWatch_ = loop_.watchReadable(follower_->fd(), [this] { followReadable(); });
                    followReadable(); // the application in front now
                }
                return true;
            },
            [this] {
                retryTimer_.reset();
                followWatch_.reset();
                follower_.reset();
            }};
}

void ProgramRuntime::followReadable() {
    follower_->readable();
    if (follower_->lost() && followWatch_) {
        // The display went away: the watch must not spin on a closed connection.
        followWatch_.reset();
        say("the display closed; profiles no longer follow applications");
    }
    scheduleRetry();
}

// A switch waiting for a macro to end asks again after retryIn().
void ProgramRuntime::scheduleRetry() {
    const auto in = follower_->retryIn();
    if (!in || retryTimer_) return;
    retryTimer_ = loop_.after(*in, [this] {
        retryTimer_.reset();
        follower_->retry();
        scheduleRetry();
    });
}

} // namespace tq580
