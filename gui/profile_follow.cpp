/*
 * Drives the profile follower from the Qt event loop. A socket notifier on the follower's
 * descriptor calls readable(), and a single-shot timer runs the follower's retries. Both paths end
 * in schedule(), which starts the timer only when the follower asks for a retry and the timer is
 * not already running. Profile switches are passed to the notices, which speak through the owned
 * notifier.
 */
#include "gui/profile_follow.h"

#include "app/identity.h"
#include "gui/app_rules_dlg.h"

#include <cstdio>

namespace tq580::gui {

ProfileFollow::ProfileFollow(Controller& controller, std::unique_ptr<FocusWatcher> watcher,
                             std::unique_ptr<Notifier> notifier, std::string notice, QObject* parent)
    : QObject(parent), notifier_(std::move(notifier)), notices_(controller, *notifier_),
      follower_(controller, std::move(watcher),
                [this](std::int32_t profile, const std::string& app, const ApplyResult&) {
                    notices_.profileSwitched(profile, app);
                },
                // The window's own X11 class and Wayland app id.
                {std::string(kProgramName), std::string(kApplicationId)}),
      notice_(std::move(notice)) {
    // Rules that could not be used are reported on stderr, one per line, and the rest stay in
    // force.
    for (const auto& problem : follower_.reloadRules().problems)
        std::fprintf(stderr, "tq580: left out of the application rules: %s\n", problem.c_str());
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] {
        follower_.retry();
        schedule();
    });
    // A negative descriptor means there is nothing to watch: no notifier is made and no first read
    // happens.
    if (follower_.fd() >= 0) {
        socket_ = std::make_unique<QSocketNotifier>(follower_.fd(), QSocketNotifier::Read);
        connect(socket_.get(), &QSocketNotifier::activated, this, [this] { readable(); });
        readable(); // the application in front now
    }
}

ProfileFollow::~ProfileFollow() = default;

void ProfileFollow::openRules(QWidget* parent) {
    AppRulesDlg dialog(follower_.controller(), follower_, notices_, notice_, parent);
    // Modal: returns once the dialog closes.
    dialog.exec();
}

void ProfileFollow::readable() {
    follower_.readable();
    if (follower_.lost() && socket_) {
        // The display went away; the window ends with it, the notifier must not spin meanwhile.
        socket_->setEnabled(false);
    }
    schedule();
}

void ProfileFollow::schedule() {
    // A running timer is left alone, so repeated passes do not push its expiry back.
    if (const auto in = follower_.retryIn(); in && !retry_.isActive()) retry_.start(*in);
}

} // namespace tq580::gui
