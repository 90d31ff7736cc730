#pragma once
// Single instance per user session. The first start takes the session's
// instance lock and listens on the hand-over socket; a later start finds the
// lock taken, asks the first instance to bring its window back, and ends
// without creating a window. A headless service holding the lock is asked to
// step aside instead, and the window takes over.
#include "platform/instance_lock.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace tq580 {
namespace platform {
class YieldListener;
}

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

    // Takes the lock or hands over. A headless `tq580ctl run` holding the
    // lock is asked to step aside and this process becomes the primary once
    // it has ended. Fails (nothing) when the holder never answers or never
    // lets go: `error()` says why.
    std::optional<Role> start();
    QString error() const { return error_; }
    // Whether start() took over from the headless service.
    bool tookOver() const { return tookOver_; }
    // The xdg-activation token this start was given ($XDG_ACTIVATION_TOKEN
    // from the launcher), passed on with the request for the window so the
    // compositor lets the running instance take the focus.
    void setActivationToken(QString token) { activationToken_ = std::move(token); }

    // The window is set up: a request that came meanwhile (a start-up error
    // box runs the event loop before it is) is passed on now, later ones at once.
    void setWindowReady();

  signals:
    // A later start asked for the window (not before setWindowReady());
    // `activationToken` may be empty.
    void showRequested(const QString& activationToken);

  private:
    bool listen();
    void requestShow(const QString& activationToken);

    QString lockFile_;
    QString socketPath_;
    QString error_;
    QString activationToken_;
    bool tookOver_ = false;
    bool windowReady_ = false;
    std::optional<QString> heldShow_; // a request that came before the window was ready
    std::optional<platform::InstanceLock> lock_;
    std::unique_ptr<platform::YieldListener> listener_;
};

} // namespace tq580
