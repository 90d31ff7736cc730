#include "platform/focus/kwin_focus_watcher.h"

#include "app/identity.h"
#include "platform/focus/bus_focus_watcher.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

class KwinFocusWatcher final : public BusFocusWatcher {
  public:
    KwinFocusWatcher() : BusFocusWatcher(kKwin, "KWin") {}
    ~KwinFocusWatcher() override {
        if (bus_ != nullptr && loaded_ && !lost_) {
            // Left loaded, KWin would go on calling a program that is gone.
            sd_bus_error error = SD_BUS_ERROR_NULL;
            ::sd_bus_call_method(bus_, kKwin, kScriptingPath, kScripting, "unloadScript", &error, nullptr,
                                 "s", name_.c_str());
            ::sd_bus_error_free(&error);
        }
        removeFile();
    }
    KwinFocusWatcher(const KwinFocusWatcher&) = delete;
    KwinFocusWatcher& operator=(const KwinFocusWatcher&) = delete;

    // Why not, or "".
    std::string start() {
        if (std::string why = connect(); !why.empty()) return why;
        const char* unique = nullptr;
        if (const int r = ::sd_bus_get_unique_name(bus_, &unique); r < 0)
            return "no session bus: " + Errno(r);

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
            if (called_ || lost_) break;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                giveUp - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "KWin did not run the script";
            pollfd ready{fd(), POLLIN, 0};
            ::poll(&ready, 1, static_cast<int>(left.count()));
        }
        if (lost_) return "KWin went away";
        return {};
    }

  private:
    // It ran: KWin has read the file.
    void onFirstCall() override { removeFile(); }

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

    std::string name_; // the script's
    std::string file_; // the script's file while KWin has not read it
    bool loaded_ = false;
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
