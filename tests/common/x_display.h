#pragma once
// A private X server for tests that need real X11 (tray, window shapes, input
// through the server): Xvfb on a display number it picks itself (-displayfd,
// so suites running side by side never share one), optionally with trayer as
// an XEmbed tray, both ended when the object goes. Tests skip with
// skipReason() when Xvfb or trayer is not installed or does not come up; every
// wait is bounded, so a broken server never hangs the suite.
//
// Also: the windows of a client by WM_CLASS (to find a docked tray icon), and
// xdotool for pointer and keyboard input.
#include "tests/common/tied_child.h"

#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tq580::test {

// One top-level or embedded window of the X server.
struct XWindow {
    std::uint32_t id = 0;
    std::uint32_t parent = 0;
    bool parentIsRoot = false;
    bool mapped = false;
    int x = 0, y = 0; // relative to the parent
    int width = 0, height = 0;
    std::string instance; // WM_CLASS, first string
    std::string name;     // WM_NAME / _NET_WM_NAME
};

class PrivateXDisplay {
  public:
    // Generous bounds that only keep a broken server from hanging a test.
    static constexpr auto kStartLimit = std::chrono::seconds(10);

    explicit PrivateXDisplay(bool withTray) {
        const std::string xvfb = findProgram("Xvfb");
        if (xvfb.empty()) {
            skip_ = "Xvfb is not installed";
            return;
        }
        std::string trayer;
        if (withTray) {
            trayer = findProgram("trayer");
            if (trayer.empty()) {
                skip_ = "trayer is not installed";
                return;
            }
        }
        if (!startServer(xvfb)) return;
        if (withTray && !startTray(trayer)) return;
    }

    ~PrivateXDisplay() {
        if (connection_ != nullptr) xcb_disconnect(connection_);
        stop(trayer_);
        stop(xvfb_);
    }
    PrivateXDisplay(const PrivateXDisplay&) = delete;
    PrivateXDisplay& operator=(const PrivateXDisplay&) = delete;

    // The server dies at once (SIGKILL), as a crashed one would; its clients
    // see the connection break.
    void killServer() {
        if (connection_ != nullptr) xcb_disconnect(connection_);
        connection_ = nullptr;
        if (xvfb_ > 0) ::kill(xvfb_, SIGKILL);
        waitExit(xvfb_, std::chrono::seconds(5));
        xvfb_ = -1;
        stop(trayer_);
    }

    // Empty when the display (and the tray, when asked for) is up.
    const std::string& skipReason() const { return skip_; }
    bool ok() const { return skip_.empty(); }
    // ":N"
    const std::string& display() const { return display_; }

    // Makes this process's later X clients (a QApplication made after this)
    // use the display and dock into its tray rather than into a
    // StatusNotifierItem host on the session bus.
    void useInThisProcess() const {
        ::setenv("DISPLAY", display_.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // This process's environment as a child on the display gets it.
    std::vector<std::string> childEnvironment() const {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry = *e;
            if (entry.starts_with("DISPLAY=") || entry.starts_with("QT_QPA_PLATFORM=") ||
                entry.starts_with("WAYLAND_DISPLAY=") || entry.starts_with("DBUS_SESSION_BUS_ADDRESS="))
                continue;
            env.emplace_back(entry);
        }
        env.push_back("DISPLAY=" + display_);
        env.emplace_back("QT_QPA_PLATFORM=xcb");
        return env;
    }

    // Every window of the server whose WM_CLASS instance is `instance`.
    std::vector<XWindow> windowsOf(std::string_view instance) {
        std::vector<XWindow> found;
        if (!connect()) return found;
        walk(screen_->root, screen_->root, [&](const XWindow& w) {
            if (w.instance == instance) found.push_back(w);
        });
        return found;
    }

    // The windows of `instance`, one a line, for a failure message.
    std::string describe(std::string_view instance) {
        std::string text;
        for (const XWindow& w : windowsOf(instance)) {
            text += std::to_string(w.id) + (w.parentIsRoot ? " top-level" : " embedded") +
                    (w.mapped ? " mapped " : " unmapped ") + std::to_string(w.width) + "x" +
                    std::to_string(w.height) + "+" + std::to_string(w.x) + "+" + std::to_string(w.y) + " \"" +
                    w.name + "\"\n";
        }
        return text;
    }

    // The windows of `instance` docked into the tray (an embedded icon is
    // reparented away from the root; the program's own windows are not,
    // since no window manager runs).
    std::vector<XWindow> dockedIcons(std::string_view instance) {
        std::vector<XWindow> icons;
        for (const XWindow& w : windowsOf(instance))
            if (!w.parentIsRoot && w.mapped) icons.push_back(w);
        return icons;
    }

    // The position of a window on the screen.
    std::optional<std::pair<int, int>> rootPosition(std::uint32_t window) {
        if (!connect()) return std::nullopt;
        auto* reply = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0), nullptr);
        if (reply == nullptr) return std::nullopt;
        std::pair<int, int> at{reply->dst_x, reply->dst_y};
        std::free(reply);
        return at;
    }

    // Moves the pointer to (`dx`, `dy`) of `window` (its middle when not
    // given) and tells whether the server now has the pointer over it, where
    // a click lands. A window that is not yet viewable, or that the tray is
    // still moving or resizing after docking it, fails; callers retry until a
    // bound.
    bool movePointerOnto(std::uint32_t window, std::optional<std::pair<int, int>> offset = std::nullopt) {
        const auto before = rootGeometry(window);
        if (!before || before->width <= 0 || before->height <= 0) return false;
        const auto [dx, dy] = offset.value_or(std::pair{before->width / 2, before->height / 2});
        if (!xdotool({"mousemove", std::to_string(before->x + dx), std::to_string(before->y + dy)}))
            return false;
        const auto after = rootGeometry(window);
        return after && after->x == before->x && after->y == before->y && after->width == before->width &&
               after->height == before->height && pointerIsOver(window);
    }

    // Clicks `button` `count` times where the pointer is.
    bool click(int button, int count = 1) const {
        return xdotool({"click", "--repeat", std::to_string(count), "--delay", "60", std::to_string(button)});
    }

    // Whether the server's innermost window under the pointer is `window` or
    // lies inside it.
    bool pointerIsOver(std::uint32_t window) {
        if (!connect()) return false;
        xcb_window_t at = screen_->root;
        for (int depth = 0; depth < 64; ++depth) {
            auto* reply = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, at), nullptr);
            if (reply == nullptr) return false;
            const xcb_window_t child = reply->child;
            const bool sameScreen = reply->same_screen != 0;
            std::free(reply);
            if (!sameScreen || child == XCB_NONE) return false;
            if (child == window) return true;
            at = child;
        }
        return false;
    }

    // A window's rectangle on the screen.
    struct ScreenRect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::optional<ScreenRect> rootGeometry(std::uint32_t window) {
        if (!connect()) return std::nullopt;
        auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (geometry == nullptr) return std::nullopt;
        ScreenRect r{0, 0, geometry->width, geometry->height};
        std::free(geometry);
        const auto at = rootPosition(window);
        if (!at) return std::nullopt;
        r.x = at->first;
        r.y = at->second;
        return r;
    }

    // A window's depth (32 for a window with an alpha channel).
    std::optional<int> depth(std::uint32_t window) {
        if (!connect()) return std::nullopt;
        auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        if (geometry == nullptr) return std::nullopt;
        const int d = geometry->depth;
        std::free(geometry);
        return d;
    }

    // The window's own pixel at (x, y) as the server holds it (ARGB for a
    // 32-deep window).
    std::optional<std::uint32_t> pixel(std::uint32_t window, int x, int y) {
        if (!connect()) return std::nullopt;
        auto* image = xcb_get_image_reply(connection_,
                                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                                        static_cast<std::int16_t>(x),
                                                        static_cast<std::int16_t>(y), 1, 1, ~0U),
                                          nullptr);
        if (image == nullptr) return std::nullopt;
        std::optional<std::uint32_t> value;
        if (xcb_get_image_data_length(image) >= 4)
            std::memcpy(&value.emplace(), xcb_get_image_data(image), 4);
        std::free(image);
        return value;
    }

    // What a window manager sends for Alt+F4 or a title bar's close button:
    // WM_PROTOCOLS / WM_DELETE_WINDOW to the window.
    bool askToClose(std::uint32_t window) {
        if (!connect()) return false;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        return xcb_flush(connection_) > 0;
    }

    // Runs xdotool on the display; true when it succeeded.
    bool xdotool(const std::vector<std::string>& args) const {
        std::vector<std::string> command = {findProgram("xdotool")};
        if (command[0].empty()) return false;
        command.insert(command.end(), args.begin(), args.end());
        return run(command, childEnvironment()) == 0;
    }

    // Polls `condition` every 20 ms until it holds or `limit` passed.
    static bool waitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            if (condition()) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    static std::string findProgram(std::string_view name) {
        const char* path = std::getenv("PATH");
        std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
        while (!dirs.empty()) {
            const auto colon = dirs.find(':');
            const std::string candidate = std::string(dirs.substr(0, colon)) + "/" + std::string(name);
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
            if (colon == std::string_view::npos) break;
            dirs.remove_prefix(colon + 1);
        }
        return {};
    }

    // `args` with `env` as a child that dies with this process; its pid or -1.
    static pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        return SpawnTiedChild(args, env);
    }

    // Waits up to `limit` for the child; its exit status, -1 when it was
    // killed by a signal, nothing when it still runs.
    static std::optional<int> waitExit(pid_t pid, std::chrono::milliseconds limit) {
        std::optional<int> status;
        waitUntil(
            [&] {
                int raw = 0;
                const pid_t done = ::waitpid(pid, &raw, WNOHANG);
                if (done == pid) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
                if (done < 0 && errno != EINTR) status = -1;
                return status.has_value();
            },
            limit);
        return status;
    }

    // SIGTERM, a bounded wait, then SIGKILL.
    static void stop(pid_t& pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        if (!waitExit(pid, std::chrono::seconds(5))) {
            ::kill(pid, SIGKILL);
            waitExit(pid, std::chrono::seconds(5));
        }
        pid = -1;
    }

  private:
    static int run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
        pid_t pid = spawn(args, env);
        if (pid <= 0) return -1;
        const auto status = waitExit(pid, std::chrono::seconds(10));
        if (!status) stop(pid);
        return status.value_or(-1);
    }

    bool startServer(const std::string& xvfb) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            skip_ = "no pipe for Xvfb";
            return false;
        }
        // -noreset: the server would otherwise reset, refusing connections for
        // a moment, whenever its last client leaves.
        xvfb_ = SpawnTiedChild({xvfb, "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-noreset",
                                "-screen", "0", "1024x768x24"},
                               CurrentEnvironment(), {.keepFd = fds[1]});
        ::close(fds[1]);
        if (xvfb_ <= 0) {
            ::close(fds[0]);
            xvfb_ = -1;
            skip_ = "Xvfb cannot be started";
            return false;
        }
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        const int limitMs = static_cast<int>(std::chrono::milliseconds(kStartLimit).count());
        while (::poll(&wait, 1, limitMs) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty()) {
            skip_ = "Xvfb did not come up";
            return false;
        }
        display_ = ":" + number;
        if (!connect()) {
            skip_ = "cannot connect to Xvfb on " + display_;
            return false;
        }
        return true;
    }

    bool startTray(const std::string& trayer) {
        trayer_ = spawn({trayer, "--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                         "24", "--SetDockType", "false"},
                        childEnvironment());
        if (trayer_ <= 0) {
            skip_ = "trayer cannot be started";
            return false;
        }
        // The tray is there once it owns the XEmbed tray selection of screen 0.
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        const bool up = waitUntil(
            [&] {
                auto* reply = xcb_get_selection_owner_reply(
                    connection_, xcb_get_selection_owner(connection_, selection), nullptr);
                const bool owned = reply != nullptr && reply->owner != XCB_NONE;
                std::free(reply);
                return owned;
            },
            kStartLimit);
        if (!up) skip_ = "trayer did not take the tray selection";
        return up;
    }

    bool connect() {
        if (connection_ != nullptr) return true;
        if (display_.empty()) return false;
        int screen = 0;
        xcb_connection_t* c = xcb_connect(display_.c_str(), &screen);
        if (xcb_connection_has_error(c) != 0) {
            xcb_disconnect(c);
            return false;
        }
        connection_ = c;
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        return true;
    }

    xcb_atom_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t a = reply != nullptr ? reply->atom : XCB_NONE;
        std::free(reply);
        return a;
    }

    std::string stringProperty(xcb_window_t window, xcb_atom_t property) {
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        std::string value;
        if (reply != nullptr) {
            const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
            value.assign(data, static_cast<std::size_t>(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        return value;
    }

    void walk(xcb_window_t window, xcb_window_t root, const std::function<void(const XWindow&)>& visit) {
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (tree == nullptr) return;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        for (int i = 0; i < count; ++i) {
            const xcb_window_t child = children[i];
            XWindow w;
            w.id = child;
            w.parent = window;
            w.parentIsRoot = window == root;
            const std::string wmClass = stringProperty(child, XCB_ATOM_WM_CLASS);
            w.instance = wmClass.substr(0, wmClass.find('\0'));
            w.name = stringProperty(child, atom("_NET_WM_NAME"));
            if (w.name.empty()) w.name = stringProperty(child, XCB_ATOM_WM_NAME);
            // A window destroyed during the walk answers with an error: it is
            // left out rather than listed with a made-up state and size.
            auto* attributes = xcb_get_window_attributes_reply(
                connection_, xcb_get_window_attributes(connection_, child), nullptr);
            auto* geometry =
                xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, child), nullptr);
            const bool exists = attributes != nullptr && geometry != nullptr;
            if (exists) {
                w.mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                w.x = geometry->x;
                w.y = geometry->y;
                w.width = geometry->width;
                w.height = geometry->height;
            }
            std::free(attributes);
            std::free(geometry);
            if (!exists) continue;
            visit(w);
            walk(child, root, visit);
        }
        std::free(tree);
    }

    std::string skip_;
    std::string display_;
    pid_t xvfb_ = -1;
    pid_t trayer_ = -1;
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

} // namespace tq580::test
