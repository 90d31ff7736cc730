#pragma once
// Single instance per user session. The first start takes the session's
// instance lock and listens on the hand-over socket; a later start finds the
// lock taken, asks the first instance to bring its window back, and ends
// without creating a window.
#include "platform/instance_lock.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QLocalServer;

namespace tq580 {

class SingleInstance : public QObject {
    Q_OBJECT
  public:
    enum class Role {
        Primary,   // this process runs the program
        HandedOver // the running instance was asked to show its window
    };

    // lockFile and socketPath default to the session's (platform/instance_lock.h).
    SingleInstance(QString lockFile, QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock or hands over. Fails (nothing) when the lock is held but
    // its holder never answers, e.g. the headless service runs: `error()` says why.
    std::optional<Role> start();
    QString error() const { return error_; }

  signals:
    // A later start asked for the window.
    void showRequested();

  private:
    bool handOver();
    bool listen();

    QString lockFile_;
    QString socketPath_;
    QString error_;
    std::optional<platform::InstanceLock> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace tq580
