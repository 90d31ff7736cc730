#include "platform/session/resume_watch.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace tq580::platform {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kDaemon = "org.freedesktop.DBus";

bool SentBy(sd_bus_message* message, const std::string& sender) {
    const char* from = ::sd_bus_message_get_sender(message);
    return from != nullptr && !sender.empty() && sender == from;
}

} // namespace

struct ResumeWatch::Bus {
    sd_bus* bus = nullptr;
    sd_bus_slot* match = nullptr;
    sd_bus_slot* ownerMatch = nullptr;
    std::function<void()> resumed;
    // The unique name owning logind's name: only its PrepareForSleep counts.
    // A signal may be sent to this connection alone by any local process,
    // and the bus daemon passes it whatever the match rule says.
    std::string logind;
    bool wokeUp = false; // heard while draining the bus

    ~Bus() {
        ::sd_bus_slot_unref(ownerMatch);
        ::sd_bus_slot_unref(match);
        ::sd_bus_flush_close_unref(bus);
    }

    // PrepareForSleep(b): true before the sleep, false after the wake-up.
    static int OnPrepareForSleep(sd_bus_message* message, void* data, sd_bus_error*) {
        auto& self = *static_cast<Bus*>(data);
        int sleeping = 0;
        if (!SentBy(message, self.logind) || ::sd_bus_message_read(message, "b", &sleeping) < 0) return 0;
        if (sleeping == 0) self.wokeUp = true;
        return 0;
    }

    // NameOwnerChanged(name, old, new) of the bus daemon, for logind's name.
    static int OnOwnerChanged(sd_bus_message* message, void* data, sd_bus_error*) {
        auto& self = *static_cast<Bus*>(data);
        const char* name = nullptr;
        const char* before = nullptr;
        const char* after = nullptr;
        if (!SentBy(message, kDaemon) || ::sd_bus_message_read(message, "sss", &name, &before, &after) < 0 ||
            std::string_view(name) != kLogind)
            return 0;
        self.logind = after;
        return 0;
    }

    // Who owns logind's name now ("" nobody).
    void askOwner() {
        sd_bus_message* reply = nullptr;
        const char* owner = nullptr;
        if (::sd_bus_call_method(bus, kDaemon, "/org/freedesktop/DBus", kDaemon, "GetNameOwner", nullptr,
                                 &reply, "s", kLogind) >= 0 &&
            ::sd_bus_message_read(reply, "s", &owner) >= 0)
            logind = owner;
        ::sd_bus_message_unref(reply);
    }
};

std::unique_ptr<ResumeWatch> ResumeWatch::Start(std::function<void()> resumed) {
    auto bus = std::make_unique<Bus>();
    bus->resumed = std::move(resumed);
    if (::sd_bus_open_system(&bus->bus) < 0) return nullptr;
    // Following the owner first: a logind that starts after the question is told.
    const std::string ownerRule = std::string("type='signal',sender='") + kDaemon +
                                  "',path='/org/freedesktop/DBus',interface='" + kDaemon +
                                  "',member='NameOwnerChanged',arg0='" + kLogind + "'";
    if (::sd_bus_add_match(bus->bus, &bus->ownerMatch, ownerRule.c_str(), &Bus::OnOwnerChanged, bus.get()) <
        0)
        return nullptr;
    bus->askOwner();
    // The daemon sends logind's broadcasts only; a match on an absent name waits for it quietly.
    if (::sd_bus_match_signal(bus->bus, &bus->match, kLogind, "/org/freedesktop/login1",
                              "org.freedesktop.login1.Manager", "PrepareForSleep", &Bus::OnPrepareForSleep,
                              bus.get()) < 0)
        return nullptr;
    const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) return nullptr;
    return std::unique_ptr<ResumeWatch>(new ResumeWatch(std::move(bus), stopFd));
}

ResumeWatch::ResumeWatch(std::unique_ptr<Bus> bus, int stopFd)
    : bus_(std::move(bus)), stopFd_(stopFd), thread_([this] { run(); }) {}

ResumeWatch::~ResumeWatch() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto ignored = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::close(stopFd_);
}

void ResumeWatch::run() {
    for (;;) {
        int r = 0;
        while ((r = ::sd_bus_process(bus_->bus, nullptr)) > 0) {
        }
        // Wake-ups read together are one.
        if (bus_->wokeUp) {
            bus_->wokeUp = false;
            bus_->resumed();
        }
        // The bus went away (a restarted dbus-daemon): no more wake-ups to hear.
        if (r < 0) return;
        pollfd fds[2] = {{::sd_bus_get_fd(bus_->bus), static_cast<short>(::sd_bus_get_events(bus_->bus)), 0},
                         {stopFd_, POLLIN, 0}};
        std::uint64_t timeout = 0;
        int ms = -1;
        if (::sd_bus_get_timeout(bus_->bus, &timeout) > 0 && timeout != UINT64_MAX) {
            // An absolute CLOCK_MONOTONIC time in microseconds.
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const auto nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1000000U +
                               static_cast<std::uint64_t>(now.tv_nsec) / 1000U;
            ms = timeout <= nowUs
                     ? 0
                     : static_cast<int>(std::min<std::uint64_t>((timeout - nowUs + 999) / 1000, 60000));
        }
        if (::poll(fds, 2, ms) < 0) continue;
        if (fds[1].revents != 0) return;
    }
}

} // namespace tq580::platform
