#include "app/session_events.h"

#include "platform/session/resume_watch.h"
#include "platform/session/stop_signals.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <atomic>
#include <mutex>

namespace tq580 {

SessionEvents::SessionEvents(QObject* parent) : QObject(parent), stop_(platform::StopSignals::Catch()) {
    if (stop_) {
        stopNotifier_ = std::make_unique<QSocketNotifier>(stop_->fd(), QSocketNotifier::Read);
        connect(stopNotifier_.get(), &QSocketNotifier::activated, this, [this] {
            while (const auto signal = stop_->take())
                emit stopRequested(*signal);
        });
    }
    resume_ = platform::ResumeWatch::Start([this] {
        QMetaObject::invokeMethod(
            this, [this] { emit resumed(); }, Qt::QueuedConnection);
    });
}

// The watch first: no wake-up is queued to an object being destroyed.
SessionEvents::~SessionEvents() {
    resume_.reset();
}

namespace {

std::mutex gLossMutex;
std::function<void()> gLetGo;
std::atomic<bool> gLetGoRan{false};
QtMessageHandler gPreviousHandler = nullptr;

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (IsDisplayLossMessage(message)) {
        // Qt may see the loss on two threads at once; the second waits here
        // until the first has let go, since Qt ends the process right after.
        std::lock_guard lock(gLossMutex);
        if (!gLetGoRan.exchange(true) && gLetGo) gLetGo();
    }
    if (gPreviousHandler != nullptr) gPreviousHandler(type, context, message);
}

} // namespace

bool IsDisplayLossMessage(const QString& message) {
    return message.startsWith(QLatin1String("The X11 connection broke")) ||
           message.startsWith(QLatin1String("The Wayland connection"));
}

DisplayLossGuard::DisplayLossGuard(std::function<void()> letGo) {
    {
        std::lock_guard lock(gLossMutex);
        gLetGo = std::move(letGo);
    }
    gPreviousHandler = qInstallMessageHandler(OnQtMessage);
}

DisplayLossGuard::~DisplayLossGuard() {
    qInstallMessageHandler(gPreviousHandler);
    std::lock_guard lock(gLossMutex);
    gLetGo = {};
}

} // namespace tq580
