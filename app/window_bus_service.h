#pragma once
// The window program's session-bus service: the controller's bus port served
// on the Qt thread, each call answered when the bus's descriptor wakes the
// event loop, so calls reach the controller where the window's own clicks do.
#include "app/controller_bus_port.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace tq580 {
namespace platform {
class BusService;
}

class WindowBusService : public QObject {
    Q_OBJECT
  public:
    // `showWindow` answers ShowWindow (brings the window up).
    WindowBusService(Controller& controller, std::function<void()> showWindow, QObject* parent = nullptr);
    ~WindowBusService() override;

    // Serves the interface and asks for the program's name (queued behind a
    // `tq580ctl run` that is handing the mouse over). False, with `error`,
    // without a session bus: the window runs all the same.
    bool start(std::string& error);
    // Leaves the bus: before the program lets go of the mouse, so no client
    // reaches a program that is ending.
    void stop();
    bool serving() const { return service_ != nullptr; }

  private:
    ControllerBusPort port_;
    std::unique_ptr<platform::BusService> service_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool dispatching_ = false;
};

} // namespace tq580
