#pragma once
// The session's ends and wake-ups on the window's thread: a stop signal
// (SIGTERM, SIGINT, SIGHUP) to be answered like Exit Driver, and a resume
// after which the mouse needs its settings again. Also lets go of the mouse
// when the display connection breaks, which Qt answers by ending the process
// on the spot.
#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace tq580 {
namespace platform {
class StopSignals;
class ResumeWatch;
} // namespace platform

class SessionEvents : public QObject {
    Q_OBJECT
  public:
    // Catches the stop signals and listens for wake-ups from now on.
    explicit SessionEvents(QObject* parent = nullptr);
    ~SessionEvents() override;

  signals:
    void stopRequested(int signal);
    void resumed();

  private:
    std::unique_ptr<platform::StopSignals> stop_;
    std::unique_ptr<QSocketNotifier> stopNotifier_;
    std::unique_ptr<platform::ResumeWatch> resume_;
};

// While it lives, `letGo` runs once when Qt reports the lost display
// connection, before the platform plugin ends the process (which runs no
// destructor of ours). It may run on any thread.
class DisplayLossGuard {
  public:
    explicit DisplayLossGuard(std::function<void()> letGo);
    ~DisplayLossGuard();
    DisplayLossGuard(const DisplayLossGuard&) = delete;
    DisplayLossGuard& operator=(const DisplayLossGuard&) = delete;
};

// Whether a message of Qt's says the display connection is gone.
bool IsDisplayLossMessage(const QString& message);

} // namespace tq580
