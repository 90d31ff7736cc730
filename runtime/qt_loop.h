#pragma once
// The event loop of the window program: Qt's own, so the parts of the
// running program are served where the window's clicks are.
#include "runtime/event_loop.h"

#include <QObject>

namespace tq580 {

class QtLoop final : public EventLoop {
  public:
    QtLoop();
    ~QtLoop() override;

    std::unique_ptr<Watch> watchReadable(int fd, Callback ready) override;
    std::unique_ptr<Watch> after(std::chrono::milliseconds delay, Callback run) override;
    void post(Callback run) override;
    // QCoreApplication::exec() and exit(): a quit ends every running loop
    // (a modal box's included).
    int run() override;
    void quit(int code) override;

  private:
    QObject context_; // what posted calls run in; gone with the loop, so are they
};

} // namespace tq580
