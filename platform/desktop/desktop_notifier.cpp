#include "platform/desktop/desktop_notifier.h"

#include <systemd/sd-bus.h>

#include <condition_variable>
#include <cstdint>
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
        wake_.notify_all();
        thread_.join();
    }

    void show(const std::string& summary, const std::string& body) override {
        {
            std::lock_guard lock(mutex_);
            // Only the newest matters: it would replace an older one at once.
            next_ = std::make_pair(summary, body);
        }
        wake_.notify_all();
    }

  private:
    void run() {
        sd_bus* bus = nullptr;
        std::uint32_t shownId = 0;
        for (;;) {
            std::pair<std::string, std::string> text;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || next_; });
                if (stopping_) break;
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
    std::condition_variable wake_;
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
