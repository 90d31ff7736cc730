#pragma once
// A headless GNOME Shell (gnome-shell --headless --wayland --no-x11
// --virtual-monitor) of a test's own, as a GNOME Wayland session shows itself
// to a program: clientEnvironment() names the compositor, the session bus and
// the desktop (GNOME). Or GNOME on Xorg: gnome-shell --x11 as the window
// manager and compositor of an Xvfb of the test's own (1920 x 1200 too). What it needs to run as root in a
// container without a user session: a runtime folder and a home of its own, a private session bus, and a
// private system bus with nobody on it (where the host has /run/systemd/seats the shell asks logind over the
// system bus, and without any system bus at all its start-up throws); settings in a key file of the test's
// home (GSETTINGS_BACKEND=keyfile: no dconf service); no bus activation, so no helper service starts.
//
// The test drives the shell with org.gnome.Shell.Eval, which GNOME 43 answers
// only in its unsafe mode: a small extension of the test's own turns it on
// (and keeps the notice about it out of the screen). The same mode lets
// org.gnome.Shell.Screenshot take the screen. Skips when gnome-shell,
// dbus-daemon, Qt's Wayland plugin or (for Xorg) Xvfb is missing, or when the shell does not
// come up (the reason then quotes the end of its log).
#include "tests/common/headless_compositor.h"
#include "tests/common/private_bus.h"
#include "tests/common/xvfb_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <systemd/sd-bus.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

namespace tq580::test {

class GnomeShellServer final : public HeadlessCompositor {
  public:
    struct Options {
        QColor desktop = QColor(0, 0, 0);
        bool panel = true; // the top bar; without it the screen is the desktop and the windows
        // Extensions enabled besides the test's own (installed system-wide or
        // in one of `dataFolders`/gnome-shell/extensions).
        std::vector<std::string> extensions = {};
        std::vector<std::filesystem::path> dataFolders = {}; // ahead of the system's
        bool x11 = false;                                    // GNOME on Xorg instead of Wayland
    };
    struct Window {
        std::string wmClass; // a Wayland window's app id, an X11 window's WM_CLASS class
        std::string title;
        QRect rect;   // the frame, in logical pixels
        QRect client; // what the program draws (the frame less the shell's decorations)
        bool focused = false;
        int pid = 0;
        std::string type;   // "normal", "dialog", "modal_dialog", ...
        bool shown = false; // placed and shown (a move before that is undone by the placing)
        int id = 0;         // the shell's number for it
        int parent = 0;     // the id of the window it is transient for, 0 none
    };
    // A StatusNotifierItem the AppIndicator extension shows in the top bar.
    struct Indicator {
        std::string busName;           // the item's owner on the session bus
        std::vector<std::string> menu; // its menu's items, as the shell shows them
        QRect rect;                    // of its button in the top bar
        bool visible = false;
        bool menuOpen = false;
    };

    static constexpr const char* kAppIndicator = "ubuntu-appindicators@ubuntu.com";

    GnomeShellServer(const std::filesystem::path& folder, Options options) : HeadlessCompositor(folder) {
        if (!skip_.empty()) return;
        const std::string shell = FindProgram("gnome-shell");
        if (shell.empty() || !PrivateBus::Installed()) {
            skip_ = "gnome-shell or dbus-daemon is not installed";
            return;
        }
        if (options.x11) {
            xvfb_ = std::make_unique<XvfbServer>("1920x1200x24");
            if (xvfb_->display().empty()) {
                skip_ = xvfb_->why();
                return;
            }
        }
        for (const auto& uuid : options.extensions)
            if (!installed(uuid, options.dataFolders)) {
                skip_ = "the GNOME Shell extension " + uuid + " is not installed";
                return;
            }
        runtime_ = folder_ / "run";
        const auto home = folder_ / "home";
        for (const auto& dir :
             {runtime_, home / ".config/glib-2.0/settings", folder_ / "session", folder_ / "system"})
            std::filesystem::create_directories(dir);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        writeProbe(home / ".local/share/gnome-shell/extensions" / kProbe);
        writeSettings(home / ".config/glib-2.0/settings/keyfile", options);

        session_ = std::make_unique<PrivateBus>(folder_ / "session");
        system_ = std::make_unique<PrivateBus>(folder_ / "system");
        if (!session_->running() || !system_->running() || ::sd_bus_new(&client_) < 0 ||
            ::sd_bus_set_address(client_, session_->address().c_str()) < 0 ||
            ::sd_bus_set_bus_client(client_, 1) < 0 || ::sd_bus_start(client_) < 0) {
            skip_ = "cannot start the shell's private buses";
            return;
        }
        std::string dataDirs;
        for (const auto& dir : options.dataFolders)
            dataDirs += dir.string() + ":";
        dataDirs += "/usr/local/share:/usr/share";
        auto env = BareEnvironment();
        std::erase_if(env, [](const std::string& e) {
            return e.starts_with("XDG_") || e.starts_with("HOME=") || e.starts_with("GSETTINGS_") ||
                   e.starts_with("DBUS_SYSTEM_BUS_ADDRESS=");
        });
        for (const std::string& e :
             {"XDG_RUNTIME_DIR=" + runtime_.string(), "HOME=" + home.string(), "XDG_DATA_DIRS=" + dataDirs,
              "DBUS_SESSION_BUS_ADDRESS=" + session_->address(),
              "DBUS_SYSTEM_BUS_ADDRESS=" + system_->address(), std::string("GSETTINGS_BACKEND=keyfile")})
            env.push_back(e);
        if (xvfb_) env.push_back("DISPLAY=" + xvfb_->display());
        log_ = folder_ / "gnome-shell.log";
        // Its log into a file of the test's, for the reason of a failed start.
        std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >'" + log_.string() + "' 2>&1",
                                         shell};
        if (xvfb_)
            argv.insert(argv.end(), {"--x11", "--replace"});
        else
            argv.insert(argv.end(), {"--headless", "--wayland", "--no-x11", "--virtual-monitor", "1920x1200",
                                     "--wayland-display=" + std::string(kDisplay)});
        pid_ = SpawnTiedChild(argv, env);
        // Up once its start-up is over; it then shows the overview, which a
        // user leaves at once.
        const bool up = pid_ > 0 && WaitLong([&] {
                            return (xvfb_ || SocketAccepts(runtime_ / kDisplay)) &&
                                   eval("Main.layoutManager._startingUp === false && "
                                        "Main.extensionManager.lookup('" +
                                        std::string(kProbe) + "')?.state === 1") == "true";
                        });
        if (!up) {
            skip_ = "gnome-shell did not come up: " + logTail();
            return;
        }
        eval(std::string("Main.overview.hide();") +
             (options.panel ? "" : "Main.layoutManager.removeChrome(Main.layoutManager.panelBox);") + "true");
        for (const auto& uuid : options.extensions)
            if (!WaitLong(
                    [&] { return eval("Main.extensionManager.lookup('" + uuid + "')?.state") == "1"; })) {
                skip_ = "gnome-shell did not enable " + uuid + ": " + logTail();
                return;
            }
        if (!WaitUntil([&] {
                return eval("Main.overview.visible || Main.overview.animationInProgress") == "false";
            })) {
            skip_ = "gnome-shell kept its overview";
            return;
        }
        env_ = BareEnvironment();
        for (const std::string& e :
             {"XDG_RUNTIME_DIR=" + runtime_.string(), "DBUS_SESSION_BUS_ADDRESS=" + session_->address(),
              std::string("XDG_CURRENT_DESKTOP=GNOME"), std::string("XDG_SESSION_DESKTOP=gnome")})
            env_.push_back(e);
        if (xvfb_)
            env_.insert(env_.end(),
                        {"DISPLAY=" + xvfb_->display(), "QT_QPA_PLATFORM=xcb", "XDG_SESSION_TYPE=x11"});
        else
            env_.insert(env_.end(), {"WAYLAND_DISPLAY=" + std::string(kDisplay), "QT_QPA_PLATFORM=wayland",
                                     "XDG_SESSION_TYPE=wayland"});
    }
    ~GnomeShellServer() override {
        Stop(pid_);
        if (client_ != nullptr) ::sd_bus_flush_close_unref(client_);
        xvfb_.reset(); // after the shell, which ends with its display
    }

    const std::filesystem::path& runtimeFolder() const { return runtime_; }
    const std::string& busAddress() const { return session_->address(); }
    // The end of the shell's log, for a failure message.
    std::string logTail() const {
        std::ifstream in(log_);
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
    }

    // Runs `code` in the shell; the JSON text of its value, or nothing when
    // the shell refused or the code threw.
    std::optional<std::string> run(const std::string& code) {
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        std::optional<std::string> result;
        int ok = 0;
        const char* text = nullptr;
        if (::sd_bus_call_method(client_, "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "Eval",
                                 &error, &reply, "s", code.c_str()) >= 0 &&
            ::sd_bus_message_read(reply, "bs", &ok, &text) >= 0 && ok != 0)
            result = text;
        ::sd_bus_error_free(&error);
        ::sd_bus_message_unref(reply);
        return result;
    }
    // run() of code whose value is a string: the string itself; a number or
    // a truth value as JSON writes it; "" on failure.
    std::string eval(const std::string& code) {
        const auto json = run(code);
        if (!json || json->empty()) return {};
        const QJsonArray wrapped =
            QJsonDocument::fromJson(QByteArray::fromStdString("[" + *json + "]")).array();
        if (wrapped.isEmpty()) return {};
        if (wrapped[0].isString()) return wrapped[0].toString().toStdString();
        return json.value();
    }

    // The windows the shell manages, in stacking order.
    std::vector<Window> windows() {
        const QJsonArray list = parse(
            eval("JSON.stringify(global.get_window_actors().map(a => a.meta_window).map(w => {"
                 "    const r = w.get_frame_rect(), c = w.frame_rect_to_client_rect(r);"
                 "    return {wmClass: w.get_wm_class() ?? '', title: w.get_title() ?? '', x: r.x, y: r.y,"
                 "            width: r.width, height: r.height, cx: c.x, cy: c.y, cw: c.width, ch: c.height,"
                 "            focused: w.has_focus(), pid: w.get_pid(),"
                 "            type: Object.keys(imports.gi.Meta.WindowType)"
                 "                .find(k => imports.gi.Meta.WindowType[k] === w.get_window_type()) ?? '',"
                 "            shown: !!w.get_compositor_private()?.visible, id: w.get_stable_sequence(),"
                 "            parent: w.get_transient_for()?.get_stable_sequence() ?? 0};"
                 "}))"));
        std::vector<Window> found;
        for (const auto& v : list) {
            const QJsonObject o = v.toObject();
            found.push_back({o["wmClass"].toString().toStdString(), o["title"].toString().toStdString(),
                             QRect(o["x"].toInt(), o["y"].toInt(), o["width"].toInt(), o["height"].toInt()),
                             QRect(o["cx"].toInt(), o["cy"].toInt(), o["cw"].toInt(), o["ch"].toInt()),
                             o["focused"].toBool(), o["pid"].toInt(),
                             o["type"].toString().toLower().toStdString(), o["shown"].toBool(),
                             o["id"].toInt(), o["parent"].toInt()});
        }
        return found;
    }
    std::vector<Window> windowsOf(const std::string& wmClass) {
        auto all = windows();
        std::erase_if(all, [&](const Window& w) { return w.wmClass != wmClass; });
        return all;
    }
    // Activates the first window of `wmClass` as a click on it would; whether
    // there was one.
    bool activate(const std::string& wmClass) {
        return eval(windowOf(wmClass) + "if (w) imports.ui.main.activateWindow(w); !!w") == "true";
    }
    // Moves the first window of `wmClass` so that its frame's top-left is
    // `to` (logical pixels), as a drag would; whether there was one.
    bool move(const std::string& wmClass, QPoint to) {
        return eval(windowOf(wmClass) + "if (w) w.move_frame(true, " + std::to_string(to.x()) + ", " +
                    std::to_string(to.y()) + "); !!w") == "true";
    }
    // Asks the first window of `wmClass` to close, as its close button would.
    bool close(const std::string& wmClass) {
        return eval(windowOf(wmClass) + "if (w) w.delete(global.get_current_time()); !!w") == "true";
    }
    // `count` clicks of the primary button at (x, y) of the screen, in
    // logical pixels, through a pointer device of the shell's own: 2 is a
    // double click.
    bool click(QPoint at, int count = 1) {
        // On Xorg through the X server's test extension: the shell's own
        // pointer device does not reach the top bar's icons there.
        if (xvfb_) {
            const auto xdotool = test::FindProgram("xdotool");
            const std::string x = std::to_string(at.x()), y = std::to_string(at.y());
            if (!xdotool) return false;
            if (count == 0) return RunOnDisplay({*xdotool, "mousemove", x, y}, xvfb_->display());
            // The pointer rests a moment first: the shell tells a double
            // click only on the actor the pointer entered.
            return RunOnDisplay({*xdotool, "mousemove", x, y, "sleep", "0.3", "click", "--repeat",
                                 std::to_string(count), "--delay", "80", "1"},
                                xvfb_->display());
        }
        return eval("const C = imports.gi.Clutter, G = imports.gi.GLib;"
                    "if (!global.tq580Pointer) global.tq580Pointer = "
                    "C.get_default_backend().get_default_seat()"
                    "    .create_virtual_device(C.InputDeviceType.POINTER_DEVICE);"
                    "const p = global.tq580Pointer;"
                    "p.notify_absolute_motion(G.get_monotonic_time(), " +
                    std::to_string(at.x()) + ", " + std::to_string(at.y()) +
                    ");"
                    "for (let i = 0; i < " +
                    std::to_string(count) +
                    "; ++i) {"
                    "    p.notify_button(G.get_monotonic_time(), C.BUTTON_PRIMARY, C.ButtonState.PRESSED);"
                    "    p.notify_button(G.get_monotonic_time(), C.BUTTON_PRIMARY, C.ButtonState.RELEASED);"
                    "}"
                    "true") == "true";
    }

    // The AppIndicator extension's icons in the top bar.
    std::vector<Indicator> indicators() {
        const QJsonArray list = parse(
            eval("JSON.stringify(Object.entries(Main.panel.statusArea)"
                 "    .filter(([k, i]) => k.startsWith('appindicator-') && i?._indicator)"
                 "    .map(([k, i]) => {"
                 "        const [x, y] = i.get_transformed_position(), [w, h] = i.get_transformed_size();"
                 "        return {busName: i._indicator.busName, visible: i.visible && i.is_mapped(),"
                 "                menuOpen: i.menu.isOpen,"
                 "                x, y, w, h,"
                 "                menu: i.menu._getMenuItems().filter(m => m.label && m.visible)"
                 "                    .map(m => m.label.get_text())};"
                 "    }))"));
        std::vector<Indicator> found;
        for (const auto& v : list) {
            const QJsonObject o = v.toObject();
            Indicator indicator{o["busName"].toString().toStdString(),
                                {},
                                QRect(o["x"].toInt(), o["y"].toInt(), o["w"].toInt(), o["h"].toInt()),
                                o["visible"].toBool(),
                                o["menuOpen"].toBool()};
            for (const auto& item : o["menu"].toArray())
                indicator.menu.push_back(item.toString().toStdString());
            found.push_back(std::move(indicator));
        }
        return found;
    }
    // Opens the menu of the indicator of `busName` and activates its item
    // labelled `label`, as a click on it would; whether it found the item.
    bool activateIndicatorItem(const std::string& busName, const std::string& label) {
        return eval("const i = Object.values(Main.panel.statusArea).find(i => i?._indicator?.busName === '" +
                    busName +
                    "');"
                    "const item = i?.menu._getMenuItems().find(m => m.label?.get_text() === " +
                    QJsonDocument(QJsonArray{QString::fromStdString(label)})
                        .toJson(QJsonDocument::Compact)
                        .mid(1)
                        .chopped(1)
                        .toStdString() +
                    ");"
                    "if (item) {"
                    "    i.menu.open();"
                    "    const e = imports.gi.Clutter.Event.new(imports.gi.Clutter.EventType.BUTTON_RELEASE);"
                    "    e.set_time(global.get_current_time());"
                    "    item.activate(e);"
                    "}"
                    "!!item") == "true";
    }

    QImage screen() override {
        const auto file = shotFolder() / "screen.png";
        sd_bus_error error = SD_BUS_ERROR_NULL;
        const int r = ::sd_bus_call_method(client_, "org.gnome.Shell.Screenshot",
                                           "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                                           "Screenshot", &error, nullptr, "bbs", 0, 0, file.c_str());
        ::sd_bus_error_free(&error);
        if (r < 0) return {};
        return ReadShot(file.parent_path());
    }

    // Waits for slow things of the shell (its start, an extension's): a
    // bound only against a broken session.
    template <typename Ready> static bool WaitLong(Ready ready) {
        for (int i = 0; i < 4; ++i)
            if (WaitUntil(ready)) return true;
        return false;
    }

  private:
    static constexpr const char* kDisplay = "wl-gnome";
    static constexpr const char* kProbe = "tq580-test-probe@tq580.github.io";

    static QJsonArray parse(const std::string& json) {
        return QJsonDocument::fromJson(QByteArray::fromStdString(json)).array();
    }
    // JavaScript that sets w to the first window of `wmClass`, or undefined.
    static std::string windowOf(const std::string& wmClass) {
        return "const w = global.get_window_actors().map(a => a.meta_window).find(w => w.get_wm_class() === "
               "'" +
               wmClass + "');";
    }

    static bool installed(const std::string& uuid, const std::vector<std::filesystem::path>& dataFolders) {
        auto folders = dataFolders;
        folders.insert(folders.end(), {"/usr/local/share", "/usr/share"});
        for (const auto& dir : folders)
            if (std::filesystem::exists(dir / "gnome-shell/extensions" / uuid / "metadata.json")) return true;
        return false;
    }

    // The test's own extension: the unsafe mode that lets Eval and
    // Screenshot answer, with banners held back so the mode's notice covers
    // nothing.
    static void writeProbe(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "metadata.json")
            << "{\"uuid\": \"" << kProbe
            << "\", \"name\": \"tq580 test probe\", \"description\": \"Lets a test drive the shell\", "
               "\"shell-version\": [\"43\", \"44\"]}\n";
        std::ofstream(folder / "extension.js") << "const Main = imports.ui.main;\n"
                                                  "function init() {}\n"
                                                  "function enable() {\n"
                                                  "    Main.messageTray.bannerBlocked = true;\n"
                                                  "    global.context.unsafe_mode = true;\n"
                                                  "}\n"
                                                  "function disable() {\n"
                                                  "    global.context.unsafe_mode = false;\n"
                                                  "}\n";
    }

    // A plain desktop of one colour, no animations, no first-login tour, the
    // extensions on.
    static void writeSettings(const std::filesystem::path& file, const Options& options) {
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%06x", options.desktop.rgb() & 0xFFFFFFu);
        std::string enabled = "'" + std::string(kProbe) + "'";
        for (const auto& uuid : options.extensions)
            enabled += ", '" + uuid + "'";
        std::ofstream(file) << "[org/gnome/shell]\nenabled-extensions=[" << enabled
                            << "]\ndisable-user-extensions=false\nwelcome-dialog-last-shown-version='999'\n\n"
                               "[org/gnome/desktop/interface]\nenable-animations=false\n\n"
                               "[org/gnome/desktop/background]\npicture-uri=''\npicture-uri-dark=''\n"
                               "picture-options='none'\ncolor-shading-type='solid'\nprimary-color='"
                            << colour << "'\n";
    }

    std::filesystem::path runtime_, log_;
    std::unique_ptr<PrivateBus> session_, system_;
    std::unique_ptr<XvfbServer> xvfb_;
    sd_bus* client_ = nullptr;
};

} // namespace tq580::test
