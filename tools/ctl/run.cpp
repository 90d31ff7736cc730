// `tq580ctl run`: the headless service, the window's start-up and shutdown
// without the window, on the program runtime's poll loop.
#include "app/shown_text.h"
#include "common/identity.h"
#include "common/texts.h"
#include "platform/instance_lock.h"
#include "runtime/poll_loop.h"
#include "runtime/program_runtime.h"
#include "tools/ctl/ctl.h"

#include <cstdio>

namespace tq580::ctl {
namespace {

void Say(const std::string& line) {
    std::fprintf(stderr, "tq580ctl: %s\n", line.c_str());
}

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
    if (!session.notice.empty()) Say(session.notice);

    auto& controller = s.controller();
    PollLoop loop;
    StopReason reason = StopReason::Signal;
    RuntimeHooks hooks;
    hooks.say = Say;
    hooks.stop = [&](StopReason why) {
        reason = why;
        loop.quit(0);
    };
    ProgramRuntime* running = nullptr;
    // A failed push after a wake-up is reported, never the end of the service.
    hooks.wokeUp = [&](const WakeUpPush::Outcome& ended) {
        const int sent = ended.last ? ended.last->reportsSent : 0;
        if (ended.taken) {
            Say("the system woke up; the mouse took its settings again");
            if (!ended.last->fileSaved) Say(ended.last->fileSaved.message);
            return;
        }
        const std::string said = Fill(text::NotAllSentAfterWakeUp.in(controller.language()),
                                      {std::to_string(sent), std::to_string(kApplyReportCount)});
        std::fprintf(stderr, "tq580ctl: %s (%d tries)\n", said.c_str(), ended.tries);
        if (Notifier* notifier = running ? running->notifier() : nullptr)
            notifier->show(std::string(kApplicationName), said);
    };
    hooks.switched = [](std::int32_t switched, const std::string& app, const ApplyResult& applied) {
        std::fprintf(stderr, "tq580ctl: profile %d for %s (%d of 15 reports)\n", switched,
                     TerminalText(app).c_str(), applied.reportsSent);
    };
    ProgramRuntime runtime(loop, controller, std::move(hooks));
    running = &runtime;
    runtime.add(runtime.instanceLock());
    runtime.add(runtime.stopSignals());
    runtime.add(runtime.mouseRemoval());
    // Listening before the first push: a wake-up from then on pushes again.
    runtime.add(runtime.wakeUps());
    StartUpSteps steps;
    steps.profile = profile;
    steps.plugInPrompt = false; // said on stderr below instead
    // Once the mouse has its settings (the push runs beside the loop): said,
    // and the bus's name taken last, so a client that sees it finds the
    // whole program up.
    steps.pushed = [&](const ApplyResult& applied) {
        s.check(ApplyOutcome(applied));
        const std::string priority = controller.session().threadPriority();
        std::fprintf(stderr, "tq580ctl: running with profile %d; the mouse is at %s%s%s\n",
                     controller.currentProfile(), controller.session().devicePath().c_str(),
                     priority.empty() ? "" : "; ", priority.c_str());
        // Every call of the bus reaches the controller here, on this thread.
        // Started from the loop: this may be told from inside another part's
        // start (an operation that waited for the push).
        runtime.poster()([&] {
            runtime.add(runtime.busService("service"));
            (void)runtime.start();
        });
    };
    runtime.add(runtime.mouseSession(steps, [&](const Outcome& started) {
        if (started.mouseMissing()) s.failConnect(started);
        if (started.kind == Outcome::Kind::ViewRefused) // no view here to refuse
            Fail(kExitFailed, "the start was cut short");
        if (!started.done()) Fail(kExitFailed, started.message);
        return true;
    }));
    runtime.add(runtime.notices());
    runtime.add(runtime.focusFollowing());
    if (!runtime.start()) return kExitFailed; // the instance lock is taken (said)

    (void)loop.run();
    // Off the bus first: a client must not reach a service that lets go of the mouse.
    runtime.stop();
    Say(reason == StopReason::MouseRemoved     ? "the mouse was removed; stopped"
        : reason == StopReason::WindowTookOver ? "the window took over; stopped"
                                               : "stopped");
    return kExitOk;
}

} // namespace tq580::ctl
