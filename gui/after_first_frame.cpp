#include "gui/after_first_frame.h"

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace tq580::gui {
namespace {

// Sees the window's paint before the window does; the work is queued behind
// it, so it runs once the paint and its flush are done.
class FirstPaintWatch final : public QObject {
  public:
    FirstPaintWatch(QWidget& window, std::function<void()> work, std::chrono::milliseconds limit)
        : QObject(&window), window_(window), work_(std::move(work)) {
        window_.installEventFilter(this);
        QTimer::singleShot(limit, this, [this] { queueWork(); });
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Paint) queueWork();
        return false;
    }

  private:
    void queueWork() {
        window_.removeEventFilter(this);
        QMetaObject::invokeMethod(
            &window_,
            [work = std::exchange(work_, nullptr)] {
                if (work) work();
            },
            Qt::QueuedConnection);
        deleteLater();
    }

    QWidget& window_;
    std::function<void()> work_;
};

} // namespace

void AfterFirstFrame(QWidget& window, std::function<void()> work, std::chrono::milliseconds limit) {
    if (!window.isVisible()) {
        QMetaObject::invokeMethod(&window, std::move(work), Qt::QueuedConnection);
        return;
    }
    new FirstPaintWatch(window, std::move(work), limit);
}

} // namespace tq580::gui
