#pragma once
// The window's side of the profiles that follow the application in front:
// the focus watcher on the Qt event loop, a switch that waits for a playing
// macro, and the desktop notifications of what the mouse changed.
#include "app/feedback_notices.h"
#include "app/profile_follower.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>

namespace tq580::gui {

class ProfileFollow final : public QObject {
  public:
    // `watcher` may be null (no session to follow; `notice` says why).
    ProfileFollow(Controller& controller, std::unique_ptr<FocusWatcher> watcher,
                  std::unique_ptr<Notifier> notifier, std::string notice, QObject* parent = nullptr);
    ~ProfileFollow() override;

    ProfileFollower& follower() { return follower_; }
    FeedbackNotices& notices() { return notices_; }
    // Why profiles do not follow applications here ("" when they do).
    const std::string& notice() const { return notice_; }
    // The rules dialog, modal over `parent`.
    void openRules(QWidget* parent);

  private:
    void readable();
    void schedule();

    std::unique_ptr<Notifier> notifier_;
    FeedbackNotices notices_;
    ProfileFollower follower_;
    std::string notice_;
    std::unique_ptr<QSocketNotifier> socket_;
    QTimer retry_;
};

} // namespace tq580::gui
