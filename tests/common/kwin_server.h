#pragma once
// A headless KWin (kwin_wayland --virtual) of a test's own, on a private
// session bus, as a KDE Plasma Wayland session shows itself to a program:
// clientEnvironment() names the compositor, the bus and the desktop (KDE).
// The test asks KWin through scripts of its own: which windows it shows, and
// to activate one. Skips when kwin_wayland, dbus-daemon or Qt's Wayland
// plugin is missing.
//
// kwin_wayland carries a file capability (cap_sys_resource) that containers
// often withhold, and exec of such a file fails there (EPERM) even as root: a
// plain copy of it runs (the copy keeps no capability; KWin does without).
#include "tests/common/bus_object.h"
#include "tests/common/headless_compositor.h"
#include "tests/common/private_bus.h"

#include <systemd/sd-bus.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace tq580::test {

class KwinServer final : public HeadlessCompositor {
  public:
    struct Window {
        std::string resourceClass; // the app id
        std::string resourceName;  // the program
        bool active = false;
    };

    explicit KwinServer(const std::filesystem::path& folder) : HeadlessCompositor(folder) {
        if (!skip_.empty()) return;
        const std::string kwin = FindProgram("kwin_wayland");
        if (kwin.empty() || !PrivateBus::Installed()) {
            skip_ = "kwin_wayland (kwin-wayland) or dbus-daemon is not installed";
            return;
        }
        const auto copy = folder_ / "kwin" / "kwin_wayland"; // KWin knows itself by this name
        std::filesystem::create_directories(copy.parent_path());
        std::filesystem::create_directories(folder_ / "session");
        std::filesystem::create_directories(folder_ / "home");
        runtime_ = folder_ / "run";
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        std::error_code failed;
        std::filesystem::copy_file(kwin, copy, failed);
        bus_ = std::make_unique<PrivateBus>(folder_ / "session");
        if (failed || !bus_->running()) {
            skip_ = "cannot prepare KWin's copy or its session bus";
            return;
        }
        probe_ = std::make_unique<BusObject>(bus_->address(), kProbeName, kProbePath, kProbeInterface,
                                             kProbeVtable, &answers_);
        if (::sd_bus_new(&client_) < 0 || ::sd_bus_set_address(client_, bus_->address().c_str()) < 0 ||
            ::sd_bus_set_bus_client(client_, 1) < 0 || ::sd_bus_start(client_) < 0 || !probe_->ready()) {
            skip_ = "cannot reach the private session bus";
            return;
        }
        auto env = BareEnvironment();
        for (const std::string& e :
             {"XDG_RUNTIME_DIR=" + runtime_.string(), "HOME=" + (folder_ / "home").string(),
              "DBUS_SESSION_BUS_ADDRESS=" + bus_->address(),
              std::string("KWIN_COMPOSE=Q")}) // QPainter: no OpenGL to render nobody's screen with
            env.push_back(e);
        pid_ = SpawnTiedChild({copy.string(), "--virtual", "--socket=wl-kwin", "--width=1024", "--height=768",
                               "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"},
                              env, {.quiet = true});
        // Up once the socket is there and scripts can be loaded.
        if (pid_ <= 0 || !WaitUntil([&] {
                return SocketAccepts(runtime_ / "wl-kwin") && call("isScriptLoaded", "none") >= 0;
            })) {
            skip_ = "kwin_wayland did not come up";
            return;
        }
        env_ = BareEnvironment();
        for (const std::string& e :
             {"XDG_RUNTIME_DIR=" + runtime_.string(), std::string("WAYLAND_DISPLAY=wl-kwin"),
              std::string("QT_QPA_PLATFORM=wayland"), "DBUS_SESSION_BUS_ADDRESS=" + bus_->address(),
              std::string("XDG_CURRENT_DESKTOP=KDE"), std::string("XDG_SESSION_TYPE=wayland")})
            env_.push_back(e);
    }
    ~KwinServer() override {
        Stop(pid_);
        if (client_ != nullptr) ::sd_bus_flush_close_unref(client_);
    }

    // KWin hands its screen only to programs its desktop files allow: none here.
    QImage screen() override { return {}; }

    const std::filesystem::path& runtimeFolder() const { return runtime_; }
    const std::string& busAddress() const { return bus_->address(); }

    // The windows KWin manages; empty when it did not answer.
    std::vector<Window> windows() {
        const std::string list =
            ask("var list = workspace.windowList !== undefined ? workspace.windowList() : "
                "workspace.clientList();\n"
                "var active = workspace.activeWindow !== undefined ? workspace.activeWindow : "
                "workspace.activeClient;\n"
                "var lines = [];\n"
                "for (var i = 0; i < list.length; ++i)\n"
                "    lines.push(list[i].resourceClass + '\\t' + list[i].resourceName + '\\t' + (list[i] === "
                "active));\n"
                "ANSWER(lines.join('\\n'));\n");
        std::vector<Window> found;
        std::istringstream lines(list);
        for (std::string line; std::getline(lines, line);) {
            const auto tab = line.find('\t'), tab2 = line.rfind('\t');
            if (tab == std::string::npos || tab == tab2) continue;
            found.push_back(
                {line.substr(0, tab), line.substr(tab + 1, tab2 - tab - 1), line.substr(tab2 + 1) == "true"});
        }
        return found;
    }
    // Whether a window of the program `resourceName` shows.
    bool shows(const std::string& resourceName) {
        for (const auto& w : windows())
            if (w.resourceName == resourceName) return true;
        return false;
    }
    // Activates the first window of the program `resourceName`, as a click on it would; whether
    // KWin did.
    bool activate(const std::string& resourceName) {
        return ask("var list = workspace.windowList !== undefined ? workspace.windowList() : "
                   "workspace.clientList();\n"
                   "var done = false;\n"
                   "for (var i = 0; i < list.length && !done; ++i) {\n"
                   "    if (list[i].resourceName != '" +
                   resourceName +
                   "') continue;\n"
                   "    if (workspace.activeWindow !== undefined) workspace.activeWindow = list[i];\n"
                   "    else workspace.activeClient = list[i];\n"
                   "    done = true;\n"
                   "}\n"
                   "ANSWER(String(done));\n") == "true";
    }
    // Loads the script `file` as `name` without running it; its id, or -1.
    std::int32_t load(const std::filesystem::path& file, const std::string& name) {
        sd_bus_message* reply = nullptr;
        std::int32_t id = -1;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        if (::sd_bus_call_method(client_, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                 "loadScript", &error, &reply, "ss", file.c_str(), name.c_str()) >= 0)
            ::sd_bus_message_read(reply, "i", &id);
        ::sd_bus_error_free(&error);
        ::sd_bus_message_unref(reply);
        return id;
    }
    // Whether KWin holds a script of that name.
    bool scriptLoaded(const std::string& name) {
        sd_bus_message* reply = nullptr;
        int loaded = 0;
        const bool ok = call("isScriptLoaded", name.c_str(), &reply) >= 0 &&
                        ::sd_bus_message_read(reply, "b", &loaded) >= 0;
        ::sd_bus_message_unref(reply);
        return ok && loaded != 0;
    }

  private:
    static constexpr const char* kProbeName = "io.github.tq580.test.KwinProbe";
    static constexpr const char* kProbePath = "/probe";
    static constexpr const char* kProbeInterface = "io.github.tq580.test.KwinProbe";

    struct Answers {
        std::mutex mutex;
        std::map<std::string, std::string> byToken;
    };
    static int Answer(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* answers = static_cast<Answers*>(data);
        const char* token = nullptr;
        const char* text = nullptr;
        if (const int r = ::sd_bus_message_read(m, "ss", &token, &text); r < 0) return r;
        {
            std::lock_guard guard(answers->mutex);
            answers->byToken[token] = text;
        }
        return ::sd_bus_reply_method_return(m, "");
    }
    static constexpr sd_bus_vtable kProbeVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Answer", "ss", "", Answer, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    // A Scripting method that takes a script's name.
    int call(const char* method, const char* name, sd_bus_message** reply = nullptr) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = ::sd_bus_call_method(client_, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                           method, &error, reply, "s", name);
        ::sd_bus_error_free(&error);
        return r;
    }

    // Runs `body` as a KWin script in which ANSWER(text) hands `text` back;
    // the text, or "" when none came.
    std::string ask(const std::string& body) {
        const std::string token = std::to_string(++scripts_);
        const std::string name = "tq580-test-" + token;
        const auto file = folder_ / (name + ".js");
        std::ofstream(file) << "function ANSWER(text) { callDBus('" << kProbeName << "', '" << kProbePath
                            << "', '" << kProbeInterface << "', 'Answer', '" << token
                            << "', String(text)); }\n"
                            << body;
        if (load(file, name) < 0) return {};
        // Runs every script loaded (the id's own object may be another
        // script's: KWin numbers scripts by how many it holds).
        sd_bus_error error = SD_BUS_ERROR_NULL;
        ::sd_bus_call_method(client_, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start", &error,
                             nullptr, "");
        ::sd_bus_error_free(&error);
        std::string text;
        WaitUntil([&] {
            std::lock_guard guard(answers_.mutex);
            const auto found = answers_.byToken.find(token);
            if (found == answers_.byToken.end()) return false;
            text = found->second;
            return true;
        });
        call("unloadScript", name.c_str());
        return text;
    }

    std::filesystem::path runtime_;
    std::unique_ptr<PrivateBus> bus_;
    Answers answers_;
    std::unique_ptr<BusObject> probe_; // after the bus and the answers it writes: ends before them
    sd_bus* client_ = nullptr;
    int scripts_ = 0;
};

} // namespace tq580::test
