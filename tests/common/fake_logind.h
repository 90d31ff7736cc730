#pragma once
// logind's side of PrepareForSleep on a private bus: owns
// org.freedesktop.login1 and emits the signal when told, as the real service
// does around a suspend. An impostor emits the same signal without the name.
#include <string>
#include <systemd/sd-bus.h>

namespace tq580::test {

class FakeLogind {
  public:
    // Connects to the bus at `address`; takes logind's name unless `impostor`.
    FakeLogind(const std::string& address, bool impostor = false) {
        if (::sd_bus_new(&bus_) < 0 || ::sd_bus_set_address(bus_, address.c_str()) < 0 ||
            ::sd_bus_set_bus_client(bus_, 1) < 0 || ::sd_bus_start(bus_) < 0)
            return;
        ok_ = impostor || ::sd_bus_request_name(bus_, "org.freedesktop.login1", 0) >= 0;
    }
    ~FakeLogind() { ::sd_bus_flush_close_unref(bus_); }
    FakeLogind(const FakeLogind&) = delete;
    FakeLogind& operator=(const FakeLogind&) = delete;

    bool ok() const { return ok_; }
    // PrepareForSleep(true) before a sleep, (false) after the wake-up; sent
    // out before this returns.
    bool prepareForSleep(bool sleeping) {
        return ::sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                    "PrepareForSleep", "b", static_cast<int>(sleeping)) >= 0 &&
               ::sd_bus_flush(bus_) >= 0;
    }

  private:
    sd_bus* bus_ = nullptr;
    bool ok_ = false;
};

} // namespace tq580::test
