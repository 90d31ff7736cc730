#include "app/single_instance.h"

#include "platform/yield_listener.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace tq580 {
namespace {

QByteArray Words(std::string_view words) {
    return QByteArray(words.data(), static_cast<qsizetype>(words.size()));
}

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
        switch (handOver()) {
        case Answer::Shown:
            return Role::HandedOver;
        case Answer::Yielded:
            if (!yielded) deadline.setRemainingTime(kTakeOverMs);
            yielded = true;
            break;
        case Answer::None:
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

SingleInstance::Answer SingleInstance::handOver() {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(500)) return Answer::None;
    // The request's first line is all the headless service reads.
    QByteArray request = Words(platform::kShowRequest);
    if (!activationToken_.isEmpty())
        request += Words(platform::kActivationTokenPrefix) + activationToken_.toUtf8() + '\n';
    socket.write(request);
    if (!socket.waitForBytesWritten(500)) return Answer::None;
    const QByteArray shown = Words(platform::kShowAnswer);
    const QByteArray yield = Words(platform::kYieldAnswer);
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(1000))
        answer += socket.readAll();
    if (answer.startsWith(shown)) return Answer::Shown;
    if (answer.startsWith(yield)) return Answer::Yielded;
    return Answer::None;
}

bool SingleInstance::listen() {
    // Whoever held the lock before us is gone; its socket file is stale.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath_)) {
        error_ = QStringLiteral("cannot listen on %1: %2").arg(socketPath_, server_->errorString());
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                const QByteArray request = peer->readAll();
                if (!request.contains(Words(platform::kShowRequest).chopped(1))) return;
                QString token;
                for (const QByteArray& line : request.split('\n'))
                    if (line.startsWith(Words(platform::kActivationTokenPrefix)))
                        token = QString::fromUtf8(line.mid(platform::kActivationTokenPrefix.size()));
                emit showRequested(token);
                peer->write(Words(platform::kShowAnswer));
                peer->flush();
                peer->disconnectFromServer();
            });
        }
    });
    return true;
}

} // namespace tq580
