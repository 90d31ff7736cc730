/*
 * Starts a headless sway on a config and runtime folder made for it, waits until it answers on its
 * IPC socket, then builds the environment its Wayland clients get. The constructor stops at the
 * first missing piece and leaves a reason in skip_, so each later step may assume the earlier ones
 * worked. screen() shoots the output with grim, while windows() and command() both go through
 * message(), which runs swaymsg against socket_ and hands its JSON reply to Qt. The destructor
 * stops the child and removes sway's runtime folder.
 */
#pragma once
// A headless sway of a test's own. sway refuses to run as root, so under root
// it runs as "nobody" on a runtime folder of its own; its clients connect by
// the socket's full path and keep a private runtime folder of theirs. The
// screen is read through grim (wlr-screencopy), the windows through swaymsg.
// Skips when sway, swaymsg, grim or Qt's Wayland plugin is missing.
#include "tests/common/headless_compositor.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSize>

#include <cstdio>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace tq580::test {

class SwayServer final : public HeadlessCompositor {
  public:
    struct Window {
        std::string appId;
        std::string title;
        QRect rect; // logical pixels
    };

    // `scale` 1 or 2: the output is `logical` pixels (1024 x 768 unless
    // given) either way. `rules` are more lines of sway's configuration
    // ("for_window [...] move position 10 20").
    SwayServer(const std::filesystem::path& folder, int scale, QColor desktop,
               QSize logical = QSize(1024, 768), const std::string& rules = {})
        : HeadlessCompositor(folder) {
        // The base compositor may already have set a skip reason; nothing is started then.
        if (!skip_.empty()) return;
        const std::string sway = FindProgram("sway");
        swaymsg_ = FindProgram("swaymsg");
        grim_ = FindProgram("grim");
        // swaybg is only checked for, not kept: the config's solid-colour output background needs
        // it.
        if (sway.empty() || swaymsg_.empty() || grim_.empty() || FindProgram("swaybg").empty()) {
            skip_ = "sway, swaybg or grim is not installed";
            return;
        }
        std::vector<std::string> command = {sway, "-c"};
        // Under root, setpriv switches to nobody's uid and gid with no extra groups, and
        // --pdeathsig=KILL ends sway if the test process dies.
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody == nullptr) {
                skip_ = "no user \"nobody\" to run sway as";
                return;
            }
            owner_ = nobody->pw_uid;
            command = {FindProgram("setpriv"),
                       "--reuid=" + std::to_string(nobody->pw_uid),
                       "--regid=" + std::to_string(nobody->pw_gid),
                       "--clear-groups",
                       "--pdeathsig=KILL",
                       sway,
                       "-c"};
        }
        // mkdtemp replaces the XXXXXX in place, so pattern becomes the new folder's path.
        std::string pattern = (std::filesystem::temp_directory_path() / "tq580-sway-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            skip_ = "cannot make sway's runtime folder";
            return;
        }
        swayRuntime_ = pattern;
        char colour[8];
        // The mask drops the alpha byte of the QRgb, so opaque red 0xFFFF0000 becomes "#ff0000";
        // the buffer holds those 7 characters plus the terminator.
        std::snprintf(colour, sizeof colour, "#%06x", desktop.rgb() & 0xFFFFFFu);
        const auto config = swayRuntime_ / "config";
        // The mode is in device pixels, logical times scale: 1024x768 at scale 2 gives a 2048x1536
        // mode that sway shows as 1024x768 logical.
        std::ofstream(config) << "output HEADLESS-1 mode " << logical.width() * scale << "x"
                              << logical.height() * scale << " scale " << scale << "\noutput * bg " << colour
                              << " solid_color\n"
                              << "default_border none\ndefault_floating_border none\n"
                              << rules << "\n";
        // owner_ is set only under root; nobody must own the folder and config to make its sockets
        // there and read the config.
        if (owner_ >= 0 &&
            (::chown(swayRuntime_.c_str(), owner_, -1) != 0 || ::chown(config.c_str(), owner_, -1) != 0)) {
            skip_ = "cannot hand sway's runtime folder to nobody";
            return;
        }
        socket_ = swayRuntime_ / "sway.sock";
        // sway gets a bare environment plus its runtime folder, IPC socket path and the wlroots
        // settings for a headless output, no input devices and software rendering.
        auto swayEnv = BareEnvironment();
        for (const std::string& e :
             {"XDG_RUNTIME_DIR=" + swayRuntime_.string(), "HOME=" + swayRuntime_.string(),
              "SWAYSOCK=" + socket_.string(), std::string("WLR_BACKENDS=headless"),
              std::string("WLR_LIBINPUT_NO_DEVICES=1"), std::string("WLR_RENDERER=pixman")})
            swayEnv.push_back(e);
        command.push_back(config.string());
        pid_ = SpawnTiedChild(command, swayEnv, {.quiet = true});
        std::filesystem::path display;
        // sway counts as up once a wayland-* socket (not its .lock file) is in its runtime folder,
        // its IPC socket exists and get_outputs lists HEADLESS-1; WaitUntil bounds the wait, and
        // display keeps the last match found.
        const bool up = pid_ > 0 && WaitUntil([&] {
                            for (const auto& entry : std::filesystem::directory_iterator(swayRuntime_))
                                if (entry.path().filename().string().starts_with("wayland-") &&
                                    entry.path().extension() != ".lock")
                                    display = entry.path();
                            return !display.empty() && std::filesystem::exists(socket_) &&
                                   message("-t get_outputs -r").find("HEADLESS-1") != std::string::npos;
                        });
        if (!up) {
            skip_ = "sway did not come up";
            return;
        }
        // Clients get a runtime folder apart from sway's, with owner-only permissions as Qt
        // expects of XDG_RUNTIME_DIR.
        const auto runtime = folder_ / "run";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        env_ = BareEnvironment();
        env_.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        env_.push_back("WAYLAND_DISPLAY=" + display.string());
        env_.push_back("QT_QPA_PLATFORM=wayland");
    }
    ~SwayServer() override {
        Stop(pid_);
        std::error_code ignored;
        if (!swayRuntime_.empty()) std::filesystem::remove_all(swayRuntime_, ignored);
    }

    // grim runs through the shell with the clients' runtime folder and display; a non-zero exit
    // gives an empty image, otherwise the shot is read back from the shot folder.
    QImage screen() override {
        const auto shots = shotFolder();
        const std::string command = "XDG_RUNTIME_DIR='" + (folder_ / "run").string() + "' WAYLAND_DISPLAY='" +
                                    display() + "' '" + grim_ + "' '" + (shots / "screen.png").string() +
                                    "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return {};
        return ReadShot(shots);
    }

    // The toplevel windows sway shows, tiled or floating.
    std::vector<Window> windows() const {
        std::vector<Window> found;
        // A reply that does not parse gives an empty object, and so no windows.
        const QJsonDocument tree =
            QJsonDocument::fromJson(QByteArray::fromStdString(message("-t get_tree -r")));
        Collect(tree.object(), found);
        return found;
    }
    // Runs a sway command ("[app_id=x] kill"); whether sway took it.
    bool command(const std::string& text) const {
        const QJsonDocument reply =
            QJsonDocument::fromJson(QByteArray::fromStdString(message("-r '" + text + "'")));
        // swaymsg -r answers with an array of results, one per command; only the first one's
        // success counts, and an empty or unparsable reply counts as refused.
        return reply.isArray() && !reply.array().isEmpty() &&
               reply.array().at(0).toObject().value("success").toBool();
    }

  private:
    // Read back from env_, so it is empty until the constructor has got that far.
    std::string display() const {
        for (const std::string& e : env_)
            if (e.starts_with("WAYLAND_DISPLAY=")) return e.substr(16);
        return {};
    }
    std::string message(const std::string& arguments) const {
        std::string out;
        const std::string command =
            "'" + swaymsg_ + "' -s '" + socket_.string() + "' " + arguments + " 2>/dev/null";
        // The reply is read in 4096-byte chunks until end of file; if popen fails the result is
        // empty, which callers see as unparsable JSON. swaymsg's errors are dropped.
        if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    }
    // Walks the tree depth first through tiled and then floating children, so windows come out in
    // tree order.
    static void Collect(const QJsonObject& node, std::vector<Window>& found) {
        // Only views have a client process; split containers and outputs do not.
        if (node.value("pid").toInt() > 0) {
            const QJsonObject r = node.value("rect").toObject();
            found.push_back({node.value("app_id").toString().toStdString(),
                             node.value("name").toString().toStdString(),
                             QRect(r.value("x").toInt(), r.value("y").toInt(), r.value("width").toInt(),
                                   r.value("height").toInt())});
        }
        for (const char* children : {"nodes", "floating_nodes"})
            for (const auto& child : node.value(children).toArray())
                Collect(child.toObject(), found);
    }

    std::filesystem::path swayRuntime_, socket_;
    std::string swaymsg_, grim_;
    // -1 means sway runs as the current user; under root it holds nobody's uid.
    int owner_ = -1;
};

} // namespace tq580::test
