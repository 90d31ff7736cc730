#include "app/single_instance.h"

#include "platform/hand_over.h"
#include "platform/yield_listener.h"

#include <QDeadlineTimer>
#include <QThread>
#include <utility>

namespace tq580 {
namespace {

// A first instance may still be starting when a second one knocks; it listens
// within milliseconds of taking the lock, so a few seconds is ample.
constexpr int kHandOverMs = 5000;
// A headless service that stepped aside lets go of the mouse first (a few
// reports), then ends and so drops the lock.
constexpr int kTakeOverMs = 10000;

} // namespace

SingleInstance::SingleInstance(QString lockFile, QString socketPath, QObject* parent)
    : QObject(parent), lockFile_(std::move(lockFile)), socketPath_(std::move(socketPath)) {}

SingleInstance::~SingleInstance() = default;

std::optional<SingleInstance::Role> SingleInstance::start() {
    if (lockFile_.isEmpty() || socketPath_.isEmpty()) {
        error_ = QStringLiteral("no private runtime folder for the single-instance lock");
        return std::nullopt;
    }
    QDeadlineTimer deadline(kHandOverMs);
    bool yielded = false;
    while (true) {
        lock_ = platform::InstanceLock::TryAcquire(lockFile_.toStdString());
        if (lock_) {
            if (!listen()) return std::nullopt;
            tookOver_ = yielded;
            return Role::Primary;
        }
        // Asked again after a yield too: another start may have taken over first.
        switch (platform::AskForWindow(socketPath_.toStdString(), activationToken_.toStdString())) {
        case platform::HandOverAnswer::Shown:
            return Role::HandedOver;
        case platform::HandOverAnswer::Yielded:
            if (!yielded) deadline.setRemainingTime(kTakeOverMs);
            yielded = true;
            break;
        case platform::HandOverAnswer::None:
            break;
        }
        // The holder may have just ended, or not listen yet: try both again.
        if (deadline.hasExpired()) break;
        QThread::msleep(50);
    }
    error_ = yielded
                 ? QStringLiteral("`tq580ctl run` agreed to step aside but still holds the lock")
                 : QStringLiteral(
                       "another instance holds the lock but does not answer (is `tq580ctl run` running?)");
    return std::nullopt;
}

void SingleInstance::requestShow(const QString& activationToken) {
    if (windowReady_)
        emit showRequested(activationToken);
    else
        heldShow_ = activationToken;
}

void SingleInstance::setWindowReady() {
    windowReady_ = true;
    if (auto held = std::exchange(heldShow_, std::nullopt)) emit showRequested(*held);
}

bool SingleInstance::listen() {
    // Served on the listener's thread: a peer, or a shortage of descriptors,
    // never reaches the GUI thread; the request is queued to ours.
    std::string error;
    listener_ = platform::YieldListener::Listen(
        socketPath_.toStdString(), platform::kShowAnswer, false,
        [this](const std::string& token) {
            const QString activationToken = QString::fromStdString(token);
            QMetaObject::invokeMethod(
                this, [this, activationToken] { requestShow(activationToken); }, Qt::QueuedConnection);
        },
        error);
    if (!listener_) {
        error_ = QString::fromStdString(error);
        return false;
    }
    return true;
}

} // namespace tq580
