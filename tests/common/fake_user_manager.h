/*
 * Stands in for the systemd user manager's StartTransientUnit on a private bus. The constructor
 * connects to the given address, registers the Manager vtable and takes the
 * org.freedesktop.systemd1 name, and only when every step succeeds does ok() turn true and a
 * thread start serving the bus. Each call is parsed on that thread into a Call, stored under the
 * mutex and answered with a job path, while calls() hands tests a copy. The destructor stops and
 * joins the thread before closing the bus.
 */
#pragma once
// The systemd user manager's StartTransientUnit on a private bus, as far as
// a launcher uses it: owns org.freedesktop.systemd1, answers each call with a
// job and records the unit's name, mode, PIDs and properties, and what each
// process was running when the call came (its /proc comm). It moves nothing.
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <systemd/sd-bus.h>
#include <thread>
#include <vector>

namespace tq580::test {

class FakeUserManager {
  public:
    struct Call {
        std::string unit;
        std::string mode;
        std::vector<std::uint32_t> pids;
        std::vector<std::string> commands;          // /proc/<pid>/comm of each pid during the call
        std::map<std::string, std::string> strings; // properties of type s
    };

    explicit FakeUserManager(const std::string& address) {
        if (::sd_bus_new(&bus_) < 0 || ::sd_bus_set_address(bus_, address.c_str()) < 0 ||
            ::sd_bus_set_bus_client(bus_, 1) < 0 || ::sd_bus_start(bus_) < 0 ||
            ::sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/systemd1",
                                       "org.freedesktop.systemd1.Manager", Vtable(), this) < 0 ||
            ::sd_bus_request_name(bus_, "org.freedesktop.systemd1", 0) < 0)
            return;
        ok_ = true;
        // Drains every pending message, then waits at most 20 ms (the argument is in
        // microseconds), so stop_ is seen within about 20 ms and the destructor's join does not
        // hang on an idle bus.
        thread_ = std::thread([this] {
            while (!stop_) {
                while (::sd_bus_process(bus_, nullptr) > 0) {
                }
                ::sd_bus_wait(bus_, 20'000);
            }
        });
    }
    ~FakeUserManager() {
        // Must be set before the join, or the serving loop would never end.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        ::sd_bus_flush_close_unref(bus_);
    }
    FakeUserManager(const FakeUserManager&) = delete;
    FakeUserManager& operator=(const FakeUserManager&) = delete;

    bool ok() const { return ok_; }
    // Returns a copy under the lock, because the handler appends on the bus thread while a test
    // may be reading.
    std::vector<Call> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

  private:
    // Runs on the serving thread: reads the unit name and mode, then walks the (sv) property array
    // one struct at a time.
    static int StartTransientUnit(sd_bus_message* m, void* data, sd_bus_error*) {
        auto& self = *static_cast<FakeUserManager*>(data);
        Call call;
        const char* unit = nullptr;
        const char* mode = nullptr;
        int r = ::sd_bus_message_read(m, "ss", &unit, &mode);
        if (r < 0) return r;
        call.unit = unit;
        call.mode = mode;
        r = ::sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(sv)");
        // The loop ends when enter_container returns 0 at the end of the array, or on any negative
        // error.
        while (r >= 0 && (r = ::sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, "sv")) > 0) {
            const char* name = nullptr;
            const char* type = nullptr;
            r = ::sd_bus_message_read(m, "s", &name);
            if (r >= 0) r = ::sd_bus_message_peek_type(m, nullptr, &type);
            if (r >= 0 && std::string(name) == "PIDs" && std::string(type) == "au") {
                r = ::sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, "au");
                if (r >= 0) r = ::sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "u");
                std::uint32_t pid = 0;
                while (r >= 0 && (r = ::sd_bus_message_read(m, "u", &pid)) > 0)
                    call.pids.push_back(pid);
                if (r >= 0) r = ::sd_bus_message_exit_container(m);
                if (r >= 0) r = ::sd_bus_message_exit_container(m);
            } else if (r >= 0 && std::string(type) == "s") {
                const char* value = nullptr;
                r = ::sd_bus_message_read(m, "v", "s", &value);
                if (r >= 0) call.strings[name] = value;
            } else if (r >= 0) {
                // Properties of any other type are skipped whole, so the next struct starts at the
                // right place.
                r = ::sd_bus_message_skip(m, "v");
            }
            if (r >= 0) r = ::sd_bus_message_exit_container(m);
        }
        // On a parse error the negative code goes back to sd-bus and nothing is recorded for this
        // call.
        if (r < 0) return r;
        for (const std::uint32_t pid : call.pids) {
            std::string comm;
            // Read while the caller still waits for the reply; when the process is gone the stream
            // fails and comm stays empty.
            std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), comm);
            call.commands.push_back(comm);
        }
        {
            std::lock_guard lock(self.mutex_);
            self.calls_.push_back(call);
        }
        // Every call gets the same job path.
        return ::sd_bus_reply_method_return(m, "o", "/org/freedesktop/systemd1/job/1");
    }

    static const sd_bus_vtable* Vtable() {
        static const sd_bus_vtable vtable[] = {SD_BUS_VTABLE_START(0),
                                               SD_BUS_METHOD("StartTransientUnit", "ssa(sv)a(sa(sv))", "o",
                                                             StartTransientUnit, SD_BUS_VTABLE_UNPRIVILEGED),
                                               SD_BUS_VTABLE_END};
        return vtable;
    }

    sd_bus* bus_ = nullptr;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Call> calls_;
};

} // namespace tq580::test
