#include "platform/focus/kwin_focus_watcher.h"

#include "common/identity.h"
#include "settings/app_rules.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace tq580::platform {
namespace {

constexpr const char* kKwin = "org.kde.KWin";
constexpr const char* kScriptingPath = "/Scripting";
constexpr const char* kScripting = "org.kde.kwin.Scripting";
// Where the script calls back, on the watcher's own connection.
constexpr const char* kCallbackPath = "/io/github/tq580/tq580/Focus";
constexpr const char* kCallbackInterface = "io.github.tq580.tq580.Focus1";
// A KWin that does not answer must not hold the program's start or end.
constexpr std::uint64_t kCallTimeoutUs = 5'000'000;
// KWin reads and runs a script after its calls returned: the script's first
// call says it runs.
constexpr auto kStartWait = std::chrono::seconds(5);

// Plasma 6 names windows "window" (windowActivated, activeWindow), Plasma 5
// "client" (clientActivated, activeClient). The first call, with the window
// in front or none, says the script runs.
std::string Script(const std::string& service) {
    const std::string call = "callDBus(\"" + service + "\", \"" + kCallbackPath + "\", \"" +
                             kCallbackInterface + "\", \"Activated\", ";
    return "(function () {\n"
           "    function tell(w) {\n"
           "        " +
           call +
           "w ? String(w.resourceClass) : \"\", w ? String(w.resourceName) : \"\");\n"
           "    }\n"
           "    var plasma6 = workspace.windowActivated !== undefined;\n"
           "    (plasma6 ? workspace.windowActivated : workspace.clientActivated).connect(function (w) {\n"
           "        if (w) tell(w);\n"
           "    });\n"
           "    tell(plasma6 ? workspace.activeWindow : workspace.activeClient);\n"
           "})();\n";
}

std::string Errno(int r) {
    return std::strerror(r < 0 ? -r : r);
}

class KwinFocusWatcher final : public FocusWatcher {
  public:
    KwinFocusWatcher() = default;
    ~KwinFocusWatcher() override {
        if (bus_ != nullptr && loaded_ && !lost_) {
            // Left loaded, KWin would go on calling a program that is gone.
            sd_bus_error error = SD_BUS_ERROR_NULL;
            ::sd_bus_call_method(bus_, kKwin, kScriptingPath, kScripting, "unloadScript", &error, nullptr,
                                 "s", name_.c_str());
            ::sd_bus_error_free(&error);
        }
        removeFile();
        ::sd_bus_slot_unref(object_);
        ::sd_bus_slot_unref(match_);
        if (bus_ != nullptr) ::sd_bus_flush_close_unref(bus_);
    }
    KwinFocusWatcher(const KwinFocusWatcher&) = delete;
    KwinFocusWatcher& operator=(const KwinFocusWatcher&) = delete;

    // Why not, or "".
    std::string start() {
        int r = ::sd_bus_open_user(&bus_);
        if (r < 0) return "no session bus: " + Errno(r);
        ::sd_bus_set_method_call_timeout(bus_, kCallTimeoutUs);
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        r = ::sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "GetNameOwner", &error, &reply, "s", kKwin);
        ::sd_bus_error_free(&error);
        const char* owner = nullptr;
        if (r < 0 || ::sd_bus_message_read(reply, "s", &owner) < 0) {
            ::sd_bus_message_unref(reply);
            return "KWin is not on the session bus";
        }
        kwin_ = owner;
        ::sd_bus_message_unref(reply);
        // KWin ending (or another taking its name) ends what it told.
        const std::string match = std::string("type='signal',sender='org.freedesktop.DBus',"
                                              "member='NameOwnerChanged',arg0='") +
                                  kKwin + "'";
        if ((r = ::sd_bus_add_match(bus_, &match_, match.c_str(), OwnerChanged, this)) < 0 ||
            (r = ::sd_bus_add_object_vtable(bus_, &object_, kCallbackPath, kCallbackInterface, kVtable,
                                            this)) < 0)
            return "cannot take KWin's calls: " + Errno(r);
        const char* unique = nullptr;
        if ((r = ::sd_bus_get_unique_name(bus_, &unique)) < 0) return "no session bus: " + Errno(r);

        if (std::string why = writeFile(Script(unique)); !why.empty()) return why;
        name_ = KwinFocusScriptName();
        std::int32_t id = load();
        if (id == -1) {
            // A script of this name is left from an earlier process of the same id.
            call(kScriptingPath, kScripting, "unloadScript", "s", name_.c_str());
            id = load();
        }
        if (id < 0) return id == -2 ? "KWin offers no scripting" : "KWin refused the script";
        loaded_ = true;
        // start() runs every script loaded and not yet running. The object
        // of the script's own id (/Scripting/Script<id> in Plasma 6, /<id> in
        // Plasma 5) is the way only without it: KWin numbers scripts by how
        // many it holds, so after an unload the id may name another script's
        // object.
        const std::string six = "/Scripting/Script" + std::to_string(id), five = "/" + std::to_string(id);
        if (!call(kScriptingPath, kScripting, "start", "") &&
            !call(six.c_str(), "org.kde.kwin.Script", "run", "") &&
            !call(five.c_str(), "org.kde.kwin.Script", "run", ""))
            return "KWin did not start the script";
        // The calls above may have taken the script's first call off the
        // socket already: take what is queued before each wait.
        for (const auto giveUp = std::chrono::steady_clock::now() + kStartWait;;) {
            take();
            if (running_ || lost_) break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                giveUp - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "KWin did not run the script";
            pollfd ready{fd(), POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(left.count()));
        }
        if (lost_) return "KWin went away";
        return {};
    }

    int fd() const override { return ::sd_bus_get_fd(bus_); }
    bool lost() const override { return lost_; }

    std::optional<FocusedApp> read() override {
        take();
        if (activated_.empty()) return std::nullopt;
        FocusedApp app = std::move(activated_.front());
        activated_.pop_front();
        return app;
    }

  private:
    // Whatever arrived, without waiting.
    void take() {
        while (!lost_) {
            const int r = ::sd_bus_process(bus_, nullptr);
            if (r == 0) break;
            if (r < 0) lost_ = true; // the bus itself went away
        }
    }

    // loadScript's id; -2 when KWin offers no scripting.
    std::int32_t load() {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const int r = ::sd_bus_call_method(bus_, kKwin, kScriptingPath, kScripting, "loadScript", &error,
                                           &reply, "ss", file_.c_str(), name_.c_str());
        ::sd_bus_error_free(&error);
        std::int32_t id = -2;
        if (r >= 0 && ::sd_bus_message_read(reply, "i", &id) < 0) id = -2;
        ::sd_bus_message_unref(reply);
        return id;
    }

    // A call without a reply worth reading; whether it succeeded.
    template <typename... Args>
    bool call(const char* path, const char* interface, const char* method, const char* types, Args... args) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r =
            ::sd_bus_call_method(bus_, kKwin, path, interface, method, &error, nullptr, types, args...);
        ::sd_bus_error_free(&error);
        return r >= 0;
    }

    // The script in a file only this user reads, for KWin to read by name.
    std::string writeFile(const std::string& text) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || *runtime != '/')
            return "no runtime folder (XDG_RUNTIME_DIR) for KWin's script";
        std::string path = std::string(runtime) + "/tq580-focus-XXXXXX.js";
        const int out = ::mkostemps(path.data(), 3, O_CLOEXEC); // 0600, a new file
        if (out < 0) return "cannot write KWin's script into " + std::string(runtime) + ": " + Errno(errno);
        file_ = path;
        bool written = true;
        for (std::size_t done = 0; written && done < text.size();) {
            const ssize_t n = ::write(out, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            written = n > 0;
            if (written) done += static_cast<std::size_t>(n);
        }
        if (::close(out) != 0) written = false;
        if (!written) return "cannot write KWin's script into " + std::string(runtime);
        return {};
    }
    void removeFile() {
        if (!file_.empty()) ::unlink(file_.c_str());
        file_.clear();
    }

    static int Activated(sd_bus_message* m, void* data, sd_bus_error* error) {
        auto* self = static_cast<KwinFocusWatcher*>(data);
        // Only KWin tells which window is in front.
        const char* sender = ::sd_bus_message_get_sender(m);
        if (sender == nullptr || self->kwin_ != sender)
            return ::sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED,
                                      "only KWin tells the window in front");
        const char* resourceClass = nullptr;
        const char* resourceName = nullptr;
        if (const int r = ::sd_bus_message_read(m, "ss", &resourceClass, &resourceName); r < 0) return r;
        // It ran: KWin has read the file.
        self->running_ = true;
        self->removeFile();
        FocusedApp app;
        for (const char* name : {resourceClass, resourceName})
            if (*name != '\0' && (app.names.empty() || !SameAppName(app.names.front(), name)))
                app.names.emplace_back(name);
        if (app.known()) self->activated_.push_back(std::move(app));
        return ::sd_bus_reply_method_return(m, "");
    }

    static int OwnerChanged(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* self = static_cast<KwinFocusWatcher*>(data);
        const char* name = nullptr;
        const char* before = nullptr;
        const char* now = nullptr;
        if (::sd_bus_message_read(m, "sss", &name, &before, &now) >= 0 && self->kwin_ != now)
            self->lost_ = true;
        return 0;
    }

    static constexpr sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Activated", "ss", "", Activated, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    sd_bus* bus_ = nullptr;
    sd_bus_slot* match_ = nullptr;
    sd_bus_slot* object_ = nullptr;
    std::string kwin_; // KWin's unique name
    std::string name_; // the script's
    std::string file_; // the script's file while KWin has not read it
    bool loaded_ = false, running_ = false, lost_ = false;
    std::deque<FocusedApp> activated_;
};

} // namespace

std::string KwinFocusScriptName() {
    return std::string(kApplicationId) + ".focus-" + std::to_string(::getpid());
}

std::unique_ptr<FocusWatcher> StartKwinFocusWatcher(std::string& error) {
    auto watcher = std::make_unique<KwinFocusWatcher>();
    error = watcher->start();
    if (!error.empty()) return nullptr;
    return watcher;
}

} // namespace tq580::platform
