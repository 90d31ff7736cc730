#include "app/single_instance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace tq580 {
namespace {

constexpr QByteArrayView kShowRequest = "show\n";
constexpr QByteArrayView kShowAnswer = "shown\n";
// A first instance may still be starting when a second one knocks; it listens
// within milliseconds of taking the lock, so a few seconds is ample.
constexpr int kHandOverMs = 5000;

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
    while (true) {
        lock_ = platform::InstanceLock::TryAcquire(lockFile_.toStdString());
        if (lock_) {
            if (!listen()) return std::nullopt;
            return Role::Primary;
        }
        if (handOver()) return Role::HandedOver;
        // The holder may have just ended, or not listen yet: try both again.
        if (deadline.hasExpired()) break;
        QThread::msleep(50);
    }
    error_ =
        QStringLiteral("another instance holds the lock but does not answer (is `tq580ctl run` running?)");
    return std::nullopt;
}

bool SingleInstance::handOver() {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(500)) return false;
    socket.write(kShowRequest.data(), kShowRequest.size());
    if (!socket.waitForBytesWritten(500)) return false;
    QByteArray answer;
    while (answer.size() < kShowAnswer.size() && socket.waitForReadyRead(1000))
        answer += socket.readAll();
    return answer.startsWith(QByteArray(kShowAnswer.data(), kShowAnswer.size()));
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
                if (!peer->readAll().contains(QByteArray(kShowRequest.data(), kShowRequest.size() - 1)))
                    return;
                emit showRequested();
                peer->write(kShowAnswer.data(), kShowAnswer.size());
                peer->flush();
                peer->disconnectFromServer();
            });
        }
    });
    return true;
}

} // namespace tq580
