#pragma once
// logind's side of PrepareForSleep on a private bus: owns
// org.freedesktop.login1 and emits the signal when told, as the real service
// does around a suspend. An impostor emits the same signal without the name,
// broadcast or sent to each connection on its own (which the bus daemon
// delivers whatever the receiver's match rules say).
#include <string>
#include <systemd/sd-bus.h>
#include <vector>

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

    // `pairs` sleeps and wake-ups as fast as the bus takes them.
    bool sleepAndWakeUp(int pairs) {
        bool sent = true;
        for (int i = 0; i < 2 * pairs && sent; ++i)
            sent = ::sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                        "PrepareForSleep", "b", i % 2 == 0 ? 1 : 0) >= 0;
        return sent && ::sd_bus_flush(bus_) >= 0;
    }

    // PrepareForSleep(`sleeping`) sent to every other connection on the bus,
    // after a NameOwnerChanged that claims logind's name for this one. Then
    // each is pinged: a connection that answers has handled both before
    // (a connection that does not read its bus costs a second).
    bool prepareForSleepToEach(bool sleeping) {
        const char* self = nullptr;
        if (::sd_bus_get_unique_name(bus_, &self) < 0) return false;
        bool sent = true;
        for (const std::string& peer : peers()) {
            if (peer == self) continue;
            sent = send(peer, "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                        [&](auto* m) {
                            return ::sd_bus_message_append(m, "sss", "org.freedesktop.login1", "", self);
                        }) &&
                   sent;
            sent =
                send(peer, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                     [&](auto* m) { return ::sd_bus_message_append(m, "b", static_cast<int>(sleeping)); }) &&
                sent;
        }
        if (::sd_bus_flush(bus_) < 0) return false;
        for (const std::string& peer : peers()) {
            if (peer == self) continue;
            sd_bus_message* ping = nullptr;
            sd_bus_message* pong = nullptr;
            if (::sd_bus_message_new_method_call(bus_, &ping, peer.c_str(), "/", "org.freedesktop.DBus.Peer",
                                                 "Ping") >= 0)
                ::sd_bus_call(bus_, ping, 1'000'000, nullptr, &pong);
            ::sd_bus_message_unref(pong);
            ::sd_bus_message_unref(ping);
        }
        return sent;
    }

  private:
    std::vector<std::string> peers() {
        std::vector<std::string> names;
        sd_bus_message* reply = nullptr;
        if (::sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "ListNames", nullptr, &reply, "") >= 0 &&
            ::sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "s") >= 0) {
            const char* name = nullptr;
            while (::sd_bus_message_read(reply, "s", &name) > 0)
                if (name[0] == ':') names.emplace_back(name);
        }
        ::sd_bus_message_unref(reply);
        return names;
    }
    template <typename Append>
    bool send(const std::string& to, const char* path, const char* interface, const char* member,
              Append append) {
        sd_bus_message* m = nullptr;
        bool sent = ::sd_bus_message_new_signal(bus_, &m, path, interface, member) >= 0 &&
                    ::sd_bus_message_set_destination(m, to.c_str()) >= 0 && append(m) >= 0 &&
                    ::sd_bus_send(bus_, m, nullptr) >= 0;
        ::sd_bus_message_unref(m);
        return sent;
    }

    sd_bus* bus_ = nullptr;
    bool ok_ = false;
};

} // namespace tq580::test
