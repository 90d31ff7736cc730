/*
 * Adapts Qt's own event loop to the EventLoop interface. Each readable-fd watch and each timer is
 * a heap-allocated Qt object, and the Watch object returned for it controls when that Qt object
 * goes away. Posted calls are queued on a private context object, and run and quit drive the
 * application's loop.
 */
#include "runtime/qt_loop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

namespace tq580 {
namespace {

// A watch may be dropped from inside its own call: its object is disabled at
// once and deleted once that call has returned.
class NotifierWatch final : public EventLoop::Watch {
  public:
    NotifierWatch(int fd, EventLoop::Callback ready)
        : notifier_(new QSocketNotifier(fd, QSocketNotifier::Read)) {
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_,
                         [ready = std::move(ready)] { ready(); });
    }
    // Disabling and disconnecting first means no queued activation reaches the callback.
    // deleteLater defers the free because the notifier may be the sender of the call now running.
    ~NotifierWatch() override {
        notifier_->setEnabled(false);
        notifier_->disconnect();
        notifier_->deleteLater();
    }

  private:
    QSocketNotifier* notifier_;
};

class TimerWatch final : public EventLoop::Watch {
  public:
    // Single-shot, so the callback runs at most once; running again takes a new watch from
    // after().
    TimerWatch(std::chrono::milliseconds delay, EventLoop::Callback run) : timer_(new QTimer) {
        timer_->setSingleShot(true);
        QObject::connect(timer_, &QTimer::timeout, timer_, [run = std::move(run)] { run(); });
        timer_->start(delay);
    }
    // The timer is stopped and disconnected so that a pending timeout never runs the callback. The
    // deletion is deferred because the timer may be the sender of the running call.
    ~TimerWatch() override {
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
    }

  private:
    QTimer* timer_;
};

} // namespace

QtLoop::QtLoop() = default;
QtLoop::~QtLoop() = default;

std::unique_ptr<EventLoop::Watch> QtLoop::watchReadable(int fd, Callback ready) {
    return std::make_unique<NotifierWatch>(fd, std::move(ready));
}

std::unique_ptr<EventLoop::Watch> QtLoop::after(std::chrono::milliseconds delay, Callback run) {
    return std::make_unique<TimerWatch>(delay, std::move(run));
}

// A queued connection, so the call runs on a later pass of the loop and never inside post itself.
void QtLoop::post(Callback run) {
    QMetaObject::invokeMethod(&context_, std::move(run), Qt::QueuedConnection);
}

int QtLoop::run() {
    return QCoreApplication::exec();
}

void QtLoop::quit(int code) {
    QCoreApplication::exit(code);
}

} // namespace tq580
