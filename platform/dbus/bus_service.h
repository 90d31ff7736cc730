#pragma once
// The program's session-bus service on sd-bus: one BusPort served at the
// application's object path and interface under its bus name. It does not
// run a thread: the owner of the port watches fd() (poll, a QSocketNotifier)
// and calls dispatch() on its own thread, so every call reaches the port
// there. Property changes noticed on other threads only wake that fd.
#include "platform/dbus/bus_port.h"

#include <functional>
#include <memory>
#include <string>

namespace tq580::platform {

class BusService {
  public:
    // Connects to the session bus ($DBUS_SESSION_BUS_ADDRESS, else
    // $XDG_RUNTIME_DIR/bus), serves `port` at `address` and asks for its name, queued
    // behind an owner that is going away (the service the window takes over
    // from). Nothing, with `error` set, without a session bus. While another
    // process owns the name nobody reaches this service: `say` is told so,
    // and again once the name is this service's (on the dispatching thread).
    static std::unique_ptr<BusService> Start(BusPort& port, const BusAddress& address, std::string& error,
                                             std::function<void(const std::string&)> say = {});
    ~BusService(); // leaves the bus (the name goes with the connection)
    BusService(const BusService&) = delete;
    BusService& operator=(const BusService&) = delete;

    // Whether the bus name is this service's (not queued behind another owner).
    bool ownsName() const;
    // Readable while dispatch() has something to do.
    int fd() const;
    // Owner thread: answers the calls waiting, then tells the bus which
    // properties changed since the last time.
    void dispatch();

    struct Impl;

  private:
    explicit BusService(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace tq580::platform
