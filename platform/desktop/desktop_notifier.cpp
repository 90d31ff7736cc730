#include "platform/desktop/desktop_notifier.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace tq580::platform {
namespace {

// A missing service answers at once; a stuck one is given up on after this.
constexpr std::chrono::milliseconds kCallTimeout{1000};

class DesktopNotifier final : public Notifier {
  public:
    DesktopNotifier(std::string appName, std::string desktopEntry, std::string icon)
        : appName_(std::move(appName)), desktopEntry_(std::move(desktopEntry)), icon_(std::move(icon)),
          thread_([this] { run(); }) {}
    ~DesktopNotifier() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake();
        thread_.join();
        if (wake_ >= 0) ::close(wake_);
    }

    void show(const std::string& summary, const std::string& body) override {
        {
            std::lock_guard lock(mutex_);
            // Only the newest matters: it would replace an older one at once.
            next_ = std::make_pair(summary, body);
        }
        wake();
    }

  private:
    void wake() {
        const std::uint64_t one = 1;
        if (wake_ >= 0) (void)!::write(wake_, &one, sizeof one);
    }

    // Until the next notice or the stop: meanwhile the connection answers
    // what others send it (a peer's ping, a call of an object it does not
    // have) instead of leaving them waiting for the bus's timeout.
    void waitServing(sd_bus*& bus, std::uint32_t& shownId) {
        serve(bus, shownId); // what came in during the last call first
        pollfd fds[2] = {{wake_, POLLIN, 0}, {-1, 0, 0}};
        int timeoutMs = -1;
        if (bus != nullptr) {
            fds[1].fd = ::sd_bus_get_fd(bus);
            fds[1].events = static_cast<short>(::sd_bus_get_events(bus));
            std::uint64_t until = 0;
            if (::sd_bus_get_timeout(bus, &until) >= 0 &&
                until != std::numeric_limits<std::uint64_t>::max()) {
                timespec now{};
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                const std::uint64_t nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
                                            static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
                timeoutMs =
                    until <= nowUs
                        ? 0
                        : static_cast<int>(std::min<std::uint64_t>((until - nowUs) / 1000 + 1, 60000));
            }
        }
        // Without its wake-up the thread looks for notices now and then.
        if (wake_ < 0) timeoutMs = timeoutMs < 0 ? 50 : std::min(timeoutMs, 50);
        if (::poll(fds, bus != nullptr ? 2 : 1, timeoutMs) < 0 && errno != EINTR) return;
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            (void)!::read(wake_, &count, sizeof count);
        }
        serve(bus, shownId);
    }
    static void serve(sd_bus*& bus, std::uint32_t& shownId) {
        if (bus == nullptr) return;
        int r = 0;
        while ((r = ::sd_bus_process(bus, nullptr)) > 0) {
        }
        if (r < 0) {
            // The bus went away: the next notice connects anew.
            ::sd_bus_flush_close_unref(bus);
            bus = nullptr;
            shownId = 0;
        }
    }

    void run() {
        sd_bus* bus = nullptr;
        std::uint32_t shownId = 0;
        for (;;) {
            std::pair<std::string, std::string> text;
            {
                std::unique_lock lock(mutex_);
                if (stopping_) break;
                if (!next_) {
                    lock.unlock();
                    waitServing(bus, shownId);
                    continue;
                }
                text = std::move(*next_);
                next_.reset();
            }
            // Connected on first use, and again after the bus went away: a
            // call that finds the old connection closed is made once more on
            // a new one, so the first notice after a restart of the bus is
            // not lost.
            for (int attempt = 0; attempt < 2; ++attempt) {
                if (bus == nullptr) {
                    if (::sd_bus_open_user(&bus) < 0) {
                        bus = nullptr;
                        break;
                    }
                    ::sd_bus_set_method_call_timeout(
                        bus, static_cast<std::uint64_t>(std::chrono::microseconds(kCallTimeout).count()));
                }
                sd_bus_error error = SD_BUS_ERROR_NULL;
                sd_bus_message* reply = nullptr;
                const int r = ::sd_bus_call_method(
                    bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                    "org.freedesktop.Notifications", "Notify", &error, &reply, "susssasa{sv}i",
                    appName_.c_str(), shownId, icon_.c_str(), text.first.c_str(), text.second.c_str(), 0, 3,
                    "desktop-entry", "s", desktopEntry_.c_str(), "category", "s", "device", "transient", "b",
                    1, static_cast<std::int32_t>(kNotificationShown.count()));
                std::uint32_t id = 0;
                if (r >= 0 && ::sd_bus_message_read(reply, "u", &id) >= 0) shownId = id;
                ::sd_bus_message_unref(reply);
                ::sd_bus_error_free(&error);
                if (r >= 0 || ::sd_bus_is_open(bus)) break;
                ::sd_bus_flush_close_unref(bus);
                bus = nullptr;
                shownId = 0; // a new server knows no earlier notice
            }
        }
        if (bus != nullptr) ::sd_bus_flush_close_unref(bus);
    }

    const std::string appName_;
    const std::string desktopEntry_;
    const std::string icon_;
    std::mutex mutex_;
    const int wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); // a notice waits, or the stop
    std::optional<std::pair<std::string, std::string>> next_;
    bool stopping_ = false;
    std::thread thread_; // last: starts once everything above is there
};

} // namespace

std::unique_ptr<Notifier> MakeDesktopNotifier(std::string appName, std::string desktopEntry,
                                              std::string icon) {
    return std::make_unique<DesktopNotifier>(std::move(appName), std::move(desktopEntry), std::move(icon));
}

} // namespace tq580::platform
