#include "gui/after_first_frame.h"

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

namespace tq580::gui {
namespace {

// Sees the window's paint before the window does; the work is queued behind
// it, so it runs once the paint and its flush are done.
class FirstPaintWatch final : public QObject {
  public:
    FirstPaintWatch(QWidget& window, std::function<void()> work)
        : QObject(&window), window_(window), work_(std::move(work)) {
        window_.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Paint) {
            window_.removeEventFilter(this);
            QMetaObject::invokeMethod(
                &window_,
                [work = std::move(work_)] {
                    if (work) work();
                },
                Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }

  private:
    QWidget& window_;
    std::function<void()> work_;
};

} // namespace

void AfterFirstFrame(QWidget& window, std::function<void()> work) {
    if (!window.isVisible()) {
        QMetaObject::invokeMethod(&window, std::move(work), Qt::QueuedConnection);
        return;
    }
    new FirstPaintWatch(window, std::move(work));
}

} // namespace tq580::gui
