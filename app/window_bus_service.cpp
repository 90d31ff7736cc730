#include "app/window_bus_service.h"

#include "platform/dbus/bus_service.h"

#include <QSocketNotifier>

#include <cstdio>

namespace tq580 {

WindowBusService::WindowBusService(Controller& controller, std::function<void()> showWindow, QObject* parent)
    : QObject(parent), port_(controller, "window", std::move(showWindow)) {}

WindowBusService::~WindowBusService() {
    stop();
}

bool WindowBusService::start(std::string& error) {
    if (service_) return true;
    service_ = platform::BusService::Start(port_, ProgramBusAddress(), error, [](const std::string& text) {
        std::fprintf(stderr, "tq580: %s\n", text.c_str());
    });
    if (!service_) return false;
    notifier_ = std::make_unique<QSocketNotifier>(service_->fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        // A call that ends up in a nested event loop (a message box) must not
        // dispatch again from inside it: sd-bus is not re-entrant. The
        // descriptor stays readable, so what waits is answered afterwards.
        if (!service_ || dispatching_) return;
        dispatching_ = true;
        service_->dispatch();
        dispatching_ = false;
    });
    return true;
}

void WindowBusService::stop() {
    if (dispatching_) {
        // Asked from inside a call (through a nested event loop): the service
        // goes once that call has returned.
        if (notifier_) notifier_->setEnabled(false);
        QMetaObject::invokeMethod(this, &WindowBusService::stop, Qt::QueuedConnection);
        return;
    }
    notifier_.reset(); // before the descriptor it watches goes
    service_.reset();
}

} // namespace tq580
