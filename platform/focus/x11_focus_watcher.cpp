/*
 * Follows the active window on X11. StartX11FocusWatcher checks that the window manager lists
 * _NET_ACTIVE_WINDOW among _NET_SUPPORTED, then asks for PropertyNotify events on the root window.
 * read() drains events and, whenever the active-window property changed, reads its value again,
 * repeating until no change arrived meanwhile. A window different from the last one reported
 * yields its WM_CLASS names. The first read() always queries, so the window in front at start is
 * reported.
 */
#include "platform/focus/x11_focus_watcher.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tq580::platform {
namespace {

// Owns an xcb reply allocated with malloc and frees it on scope exit; a null reply is allowed.
template <typename T> struct Freed {
    T* p;
    ~Freed() { std::free(p); }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    // only_if_exists is 0, so the server creates the atom when missing; no reply gives
    // XCB_ATOM_NONE.
    Freed<xcb_intern_atom_reply_t> reply{::xcb_intern_atom_reply(
        c, ::xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr)};
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

class X11FocusWatcher final : public FocusWatcher {
  public:
    X11FocusWatcher(xcb_connection_t* c, xcb_window_t root, xcb_atom_t active)
        : c_(c), root_(root), active_(active) {}
    ~X11FocusWatcher() override { ::xcb_disconnect(c_); }

    int fd() const override { return ::xcb_get_file_descriptor(c_); }
    bool lost() const override { return ::xcb_connection_has_error(c_) != 0; }

    std::optional<FocusedApp> read() override {
        // The first call reads the property even without any event.
        bool changed = first_;
        first_ = false;
        xcb_window_t window = lastWindow_;
        // Events that arrive while a reply is awaited are queued inside xcb,
        // where the file descriptor no longer shows them: drain the queue
        // after each request too.
        for (bool fromSocket = true;; fromSocket = false) {
            while (xcb_generic_event_t* event =
                       fromSocket ? ::xcb_poll_for_event(c_) : ::xcb_poll_for_queued_event(c_)) {
                // Masking 0x7F drops the bit that marks events sent by SendEvent.
                if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                    reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == active_)
                    changed = true;
                std::free(event);
            }
            // The loop ends after a pass that saw no change; the connection breaking ends it at
            // once.
            if (!changed || lost()) break;
            changed = false;
            window = activeWindow();
        }
        // The manager rewrites the property for the same window (a click into it).
        if (window == lastWindow_ || lost()) return std::nullopt;
        lastWindow_ = window;
        // XCB_WINDOW_NONE, also given for a missing or malformed property, yields a FocusedApp
        // without names.
        return window == XCB_WINDOW_NONE ? FocusedApp{} : appOf(window);
    }

  private:
    xcb_window_t activeWindow() {
        Freed<xcb_get_property_reply_t> reply{::xcb_get_property_reply(
            c_, ::xcb_get_property(c_, 0, root_, active_, XCB_ATOM_WINDOW, 0, 1), nullptr)};
        // One 32-bit item is asked for; at least 4 bytes must come back to hold a window id.
        if (!reply || reply->format != 32 || ::xcb_get_property_value_length(reply.p) < 4)
            return XCB_WINDOW_NONE;
        return *static_cast<xcb_window_t*>(::xcb_get_property_value(reply.p));
    }

    // WM_CLASS holds two NUL-terminated strings: instance, then class.
    FocusedApp appOf(xcb_window_t window) {
        Freed<xcb_get_property_reply_t> reply{::xcb_get_property_reply(
            c_, ::xcb_get_property(c_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr)};
        FocusedApp app;
        if (!reply || reply->format != 8) return app;
        const char* bytes = static_cast<const char*>(::xcb_get_property_value(reply.p));
        const std::string value(bytes, static_cast<std::size_t>(::xcb_get_property_value_length(reply.p)));
        const auto nul = value.find('\0');
        std::string instance = value.substr(0, nul);
        // Example: "firefox\0Firefox\0" gives class "Firefox" first, then instance "firefox";
        // "foo\0foo\0" gives only "foo".
        std::string cls = nul == std::string::npos ? std::string() : value.substr(nul + 1);
        if (const auto end = cls.find('\0'); end != std::string::npos) cls.resize(end);
        if (!cls.empty()) app.names.push_back(std::move(cls));
        if (!instance.empty() && (app.names.empty() || instance != app.names.front()))
            app.names.push_back(std::move(instance));
        return app;
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
    xcb_atom_t active_;
    xcb_window_t lastWindow_ = XCB_WINDOW_NONE;
    bool first_ = true;
};

} // namespace

std::unique_ptr<FocusWatcher> StartX11FocusWatcher(const std::string& display, std::string& error) {
    xcb_connection_t* c = ::xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    if (::xcb_connection_has_error(c) != 0) {
        ::xcb_disconnect(c);
        error = "no X display to follow the focus on";
        return nullptr;
    }
    // The root window of the first screen the server lists.
    const xcb_window_t root = ::xcb_setup_roots_iterator(::xcb_get_setup(c)).data->root;
    const xcb_atom_t active = Atom(c, "_NET_ACTIVE_WINDOW");
    const xcb_atom_t supported = Atom(c, "_NET_SUPPORTED");
    // A manager that publishes the active window lists it among what it supports.
    bool published = false;
    Freed<xcb_get_property_reply_t> reply{::xcb_get_property_reply(
        c, ::xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr)};
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(::xcb_get_property_value(reply.p));
        // The value length is in bytes, four per atom.
        const int count = ::xcb_get_property_value_length(reply.p) / 4;
        for (int i = 0; i < count && !published; ++i)
            published = atoms[i] == active;
    }
    if (!published) {
        ::xcb_disconnect(c);
        error = "the window manager does not tell which window is active (_NET_ACTIVE_WINDOW)";
        return nullptr;
    }
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    ::xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    ::xcb_flush(c);
    return std::make_unique<X11FocusWatcher>(c, root, active);
}

} // namespace tq580::platform
