#pragma once
// A stand-in service's object on a test's private bus (tests/common/private_bus.h).
#include <systemd/sd-bus.h>

#include <atomic>
#include <string>
#include <thread>

namespace tq580::test {

// Serves `vtable` with `data` at `path` under the well-known `name` on the
// bus at `address`, from a thread of its own.
class BusObject {
  public:
    BusObject(const std::string& address, const char* name, const char* path, const char* interface,
              const sd_bus_vtable* vtable, void* data) {
        if (::sd_bus_new(&bus_) < 0 || ::sd_bus_set_address(bus_, address.c_str()) < 0 ||
            ::sd_bus_set_bus_client(bus_, 1) < 0 || ::sd_bus_set_method_call_timeout(bus_, 5000000) < 0 ||
            ::sd_bus_start(bus_) < 0 ||
            ::sd_bus_add_object_vtable(bus_, nullptr, path, interface, vtable, data) < 0 ||
            ::sd_bus_request_name(bus_, name, 0) < 0)
            return;
        ready_ = true;
        thread_ = std::thread([this] {
            while (!stop_) {
                if (::sd_bus_process(bus_, nullptr) > 0) continue;
                ::sd_bus_wait(bus_, 20000); // us: stop_ is seen within 20 ms
            }
        });
    }
    ~BusObject() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (bus_ != nullptr) ::sd_bus_flush_close_unref(bus_);
    }
    BusObject(const BusObject&) = delete;
    BusObject& operator=(const BusObject&) = delete;

    bool ready() const { return ready_; }

  private:
    sd_bus* bus_ = nullptr;
    bool ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace tq580::test
