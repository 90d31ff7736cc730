// `tq580ctl run`: the headless service, the window's start-up and shutdown
// without the window.
#include "app/controller_bus_port.h"
#include "app/feedback_notices.h"
#include "app/identity.h"
#include "app/profile_follower.h"
#include "app/wake_up_push.h"
#include "common/texts.h"
#include "platform/dbus/bus_service.h"
#include "platform/desktop/desktop_notifier.h"
#include "platform/focus/focus_watcher_choice.h"
#include "platform/instance_lock.h"
#include "platform/session/resume_watch.h"
#include "platform/yield_listener.h"
#include "tools/ctl/ctl.h"

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tq580::ctl {
namespace {

// The mouse's removal ends the service: the bus thread raises SIGUSR1, which
// the main thread's signalfd takes. A change a mouse button made that could not
// be saved is said on stderr.
class ServiceListener final : public ControllerListener {
  public:
    void mouseRemoved() override { ::kill(::getpid(), SIGUSR1); }
    void mouseChangeNotSaved(const std::string& reason) override {
        std::fprintf(stderr, "tq580ctl: %s\n", reason.c_str());
    }
};

} // namespace

int CmdRun(Session& s, const std::vector<std::string>& args) {
    std::optional<std::int32_t> profile;
    if (args.size() == 2 && args[0] == "--profile") {
        auto n = ParseWholeNumber(args[1]);
        if (!n || *n < FirstProfile || *n > LastProfile)
            Fail(kExitUsage, "profile must be 1-5, not " + args[1]);
        profile = static_cast<std::int32_t>(*n);
    } else if (!args.empty()) {
        Fail(kExitUsage, "run takes only --profile N");
    }
    const auto session = platform::FindSessionFolder();
    if (session.folder.empty()) Fail(kExitFailed, "no private session folder: " + session.notice);
    if (!session.notice.empty()) std::fprintf(stderr, "tq580ctl: %s\n", session.notice.c_str());
    auto lock = platform::InstanceLock::TryAcquire(platform::InstanceLockFile());
    if (!lock) Fail(kExitFailed, "tq580 is already running (the window or another `tq580ctl run`)");

    // Signals are taken by the signalfd below; every thread started from here on
    // inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);  // the terminal went away
    sigaddset(&signals, SIGUSR1); // the mouse was removed
    sigaddset(&signals, SIGUSR2); // the window was started and takes over
    const int resumed = SIGRTMIN; // the system woke up: the mouse may have lost its settings
    sigaddset(&signals, resumed);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    // A user who opens the window gets it: this service steps aside.
    std::string listenError;
    const auto yieldListener = platform::YieldListener::Start(
        platform::InstanceSocketPath(), [] { ::kill(::getpid(), SIGUSR2); }, listenError);
    if (!yieldListener)
        std::fprintf(stderr, "tq580ctl: the window will not be able to take over: %s\n", listenError.c_str());

    auto& controller = s.controller();
    ServiceListener removal;
    controller.addListener(removal);
    // Listening before the first push: a wake-up from then on pushes again.
    const auto resumeWatch = platform::ResumeWatch::Start([resumed] { ::kill(::getpid(), resumed); });
    // The window's start-up; one that ends early has let go of the mouse.
    StartUpSteps steps;
    steps.profile = profile;
    steps.plugInPrompt = false; // said on stderr below instead
    const Outcome started = controller.session().startUp(steps);
    if (started.mouseMissing()) s.failConnect(started);
    if (started.kind == Outcome::Kind::ViewRefused) // no view here to refuse
        Fail(kExitFailed, "the start was cut short");
    if (!started.done()) Fail(kExitFailed, started.message);
    s.check(ApplyOutcome(started.applied));
    const std::string priority = controller.session().threadPriority();
    std::fprintf(stderr, "tq580ctl: running with profile %d; the mouse is at %s%s%s\n",
                 controller.currentProfile(), controller.session().devicePath().c_str(),
                 priority.empty() ? "" : "; ", priority.c_str());

    // The bus service: every call reaches the controller here, on this thread.
    ControllerBusPort port(controller, "service");
    std::string busError;
    auto busService =
        platform::BusService::Start(port, ProgramBusAddress(), busError, [](const std::string& text) {
            std::fprintf(stderr, "tq580ctl: %s\n", text.c_str());
        });
    if (!busService) std::fprintf(stderr, "tq580ctl: not on the session bus: %s\n", busError.c_str());

    auto notifier = platform::MakeDesktopNotifier(std::string(kApplicationName), std::string(kApplicationId),
                                                  std::string(kProgramName));
    FeedbackNotices notices(controller, *notifier);
    std::string followNotice;
    auto watcher = platform::StartFocusWatcher(followNotice);
    ProfileFollower follower(controller, std::move(watcher),
                             [&](std::int32_t switched, const std::string& app, const ApplyResult& applied) {
                                 std::fprintf(stderr, "tq580ctl: profile %d for %s (%d of 15 reports)\n",
                                              switched, app.c_str(), applied.reportsSent);
                                 notices.profileSwitched(switched, app);
                             },
                             {std::string(kProgramName), std::string(kApplicationId)});
    for (const auto& problem : follower.reloadRules().problems)
        std::fprintf(stderr, "tq580ctl: left out of the application rules: %s\n", problem.c_str());
    if (!followNotice.empty() && !follower.rules().empty())
        std::fprintf(stderr, "tq580ctl: %s\n", followNotice.c_str());
    follower.readable(); // the application in front now

    // After a wake-up the settings go again until the mouse took them all.
    WakeUpPush wakeUp([&controller] { return controller.session().pushAfterWakeUp(); });
    const auto reportWakeUp = [&](const WakeUpPush::Outcome& ended) {
        const int sent = ended.last ? ended.last->reportsSent : 0;
        if (ended.taken) {
            std::fprintf(stderr, "tq580ctl: the system woke up; the mouse took its settings again\n");
            if (!ended.last->fileSaved)
                std::fprintf(stderr, "tq580ctl: %s\n", ended.last->fileSaved.message.c_str());
            return;
        }
        const std::string said = Fill(text::NotAllSentAfterWakeUp.in(controller.language()),
                                      {std::to_string(sent), std::to_string(kApplyReportCount)});
        std::fprintf(stderr, "tq580ctl: %s (%d tries)\n", said.c_str(), ended.tries);
        notifier->show(std::string(kApplicationName), said);
    };

    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    if (signalFd < 0) Fail(kExitFailed, "cannot wait for signals");
    int signal = 0;
    while (signal == 0) {
        pollfd waits[3] = {{signalFd, POLLIN, 0},
                           {busService ? busService->fd() : -1, POLLIN, 0},
                           {follower.lost() ? -1 : follower.fd(), POLLIN, 0}};
        // A switch waiting for a macro to end asks again after retryIn(); a
        // push after a wake-up is due after dueIn().
        const auto retry = follower.retryIn();
        const auto wakeUpDue = wakeUp.dueIn(WakeUpPush::Clock::now());
        int timeout = retry ? static_cast<int>(retry->count()) : -1;
        if (wakeUpDue && (timeout < 0 || wakeUpDue->count() < timeout))
            timeout = static_cast<int>(wakeUpDue->count());
        const int ready = ::poll(waits, 3, timeout);
        if (ready < 0) continue; // EINTR
        if ((waits[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) == sizeof info)
                signal = static_cast<int>(info.ssi_signo);
        }
        if (signal == resumed) {
            signal = 0;
            wakeUp.resumed(WakeUpPush::Clock::now());
        }
        // A failed push after a wake-up is reported, never the end of the service.
        if (const auto ended = wakeUp.poll(WakeUpPush::Clock::now())) reportWakeUp(*ended);
        if (signal != 0) break;
        if ((waits[1].revents & POLLIN) != 0) busService->dispatch();
        if (waits[2].revents != 0) {
            follower.readable();
            if (follower.lost())
                std::fprintf(stderr,
                             "tq580ctl: the display closed; profiles no longer follow applications\n");
        }
        if (retry) follower.retry();
    }
    ::close(signalFd);
    // Off the bus first: a client must not reach a service that lets go of the mouse.
    busService.reset();
    controller.session().releaseMouse();
    controller.removeListener(removal);
    std::fprintf(stderr, "tq580ctl: %s\n",
                 signal == SIGUSR1   ? "the mouse was removed; stopped"
                 : signal == SIGUSR2 ? "the window took over; stopped"
                                     : "stopped");
    return kExitOk;
}

} // namespace tq580::ctl
