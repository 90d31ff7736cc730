#include "app/window_bus_service.h"

#include "platform/dbus/bus_service.h"

#include <QSocketNotifier>

namespace tq580 {

WindowBusService::WindowBusService(Controller& controller, std::function<void()> showWindow, QObject* parent)
    : QObject(parent), port_(controller, "window", std::move(showWindow)) {}

WindowBusService::~WindowBusService() {
    stop();
}

bool WindowBusService::start(std::string& error) {
    if (service_) return true;
    service_ = platform::BusService::Start(port_, ProgramBusAddress(), error);
    if (!service_) return false;
    notifier_ = std::make_unique<QSocketNotifier>(service_->fd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        if (service_) service_->dispatch();
    });
    return true;
}

void WindowBusService::stop() {
    notifier_.reset(); // before the descriptor it watches goes
    service_.reset();
}

} // namespace tq580
