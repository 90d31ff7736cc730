/*
 * Follows which window is activated on a wlroots compositor through the foreign-toplevel manager.
 * start() binds the manager from the registry and waits for its first announcements. Each
 * announced window gets a Toplevel entry whose pending app id and state take effect on "done". A
 * window that newly becomes activated, or changes its app id while activated, queues a FocusedApp.
 * read() dispatches whatever is already on the socket without blocking and hands out one queued
 * entry per call. The caller polls fd() and checks lost(), which turns true once the connection
 * fails or the manager finishes.
 */
#include "platform/focus/wlr_focus_watcher.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <list>
#include <poll.h>

namespace tq580::platform {
namespace {

// Highest manager version bound; Global takes the smaller of this and what the compositor offers.
constexpr std::uint32_t kManagerVersion = 3;

class WlrFocusWatcher final : public FocusWatcher {
  public:
    explicit WlrFocusWatcher(wl_display* display) : display_(display) {}
    ~WlrFocusWatcher() override {
        // Handles go before the manager and registry, and all go before the disconnect that frees
        // their proxies.
        for (auto& toplevel : toplevels_)
            ::zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
        if (manager_ != nullptr) ::zwlr_foreign_toplevel_manager_v1_destroy(manager_);
        if (registry_ != nullptr) ::wl_registry_destroy(registry_);
        ::wl_display_disconnect(display_);
    }
    WlrFocusWatcher(const WlrFocusWatcher&) = delete;
    WlrFocusWatcher& operator=(const WlrFocusWatcher&) = delete;

    // Binds the manager and takes the windows it announces at once (the one
    // in front among them). Why not, or "".
    std::string start() {
        // The first roundtrip delivers the globals, so Global has bound the manager by the time it
        // returns.
        registry_ = ::wl_display_get_registry(display_);
        ::wl_registry_add_listener(registry_, &kRegistryListener, this);
        if (::wl_display_roundtrip(display_) < 0) return "the Wayland compositor went away";
        if (manager_ == nullptr)
            return "this Wayland compositor does not tell which window is in front "
                   "(it offers no wlroots foreign-toplevel manager)";
        ::zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kManagerListener, this);
        // The second roundtrip delivers the windows that exist now and their "done", so the window
        // in front is already queued when start() returns.
        if (::wl_display_roundtrip(display_) < 0) return "the Wayland compositor went away";
        return {};
    }

    int fd() const override { return ::wl_display_get_fd(display_); }
    bool lost() const override { return lost_; }

    std::optional<FocusedApp> read() override {
        // Once lost, nothing more is read, but entries queued earlier are still handed out.
        if (!lost_) take();
        if (activated_.empty()) return std::nullopt;
        FocusedApp app = std::move(activated_.front());
        activated_.pop_front();
        return app;
    }

  private:
    // One window as the compositor describes it; its changes count once
    // "done" closes them.
    struct Toplevel {
        WlrFocusWatcher* owner = nullptr;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        std::string appId, pendingAppId;
        bool activated = false, pendingActivated = false;
    };

    // Whatever arrived, without waiting.
    void take() {
        bool prepared = true;
        // prepare_read fails while events are queued locally, so those are dispatched first; a
        // failed dispatch means the connection is broken and nothing is read.
        while (::wl_display_prepare_read(display_) != 0)
            if (::wl_display_dispatch_pending(display_) < 0) {
                prepared = false;
                break;
            }
        if (prepared) {
            ::wl_display_flush(display_);
            // A zero timeout only looks; each successful prepare_read must end in either
            // read_events or cancel_read.
            pollfd ready{fd(), POLLIN, 0};
            if (::poll(&ready, 1, 0) > 0)
                ::wl_display_read_events(display_);
            else
                ::wl_display_cancel_read(display_);
        }
        ::wl_display_dispatch_pending(display_);
        if (::wl_display_get_error(display_) != 0) lost_ = true;
    }

    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        auto* self = static_cast<WlrFocusWatcher*>(data);
        // Only the first manager announced is bound; any later one is ignored.
        if (self->manager_ != nullptr ||
            std::strcmp(interface, ::zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
            return;
        self->manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            ::wl_registry_bind(registry, name, &::zwlr_foreign_toplevel_manager_v1_interface,
                               std::min(version, kManagerVersion)));
    }
    static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

    static void NewToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                            zwlr_foreign_toplevel_handle_v1* handle) {
        auto* self = static_cast<WlrFocusWatcher*>(data);
        // A std::list keeps the entry's address stable, since that address is the handle's
        // listener data.
        auto& toplevel = self->toplevels_.emplace_back();
        toplevel.owner = self;
        toplevel.handle = handle;
        ::zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, &toplevel);
    }
    // The compositor stops telling: nothing more will come.
    static void Finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
        auto* self = static_cast<WlrFocusWatcher*>(data);
        ::zwlr_foreign_toplevel_manager_v1_destroy(self->manager_);
        self->manager_ = nullptr;
        self->lost_ = true;
    }

    static Toplevel& Of(void* data) { return *static_cast<Toplevel*>(data); }
    static void Title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void AppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
        Of(data).pendingAppId = appId;
    }
    static void Output(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void State(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        bool activated = false;
        const auto* state = static_cast<const std::uint32_t*>(states->data);
        // The window counts as activated when any entry of the state array is ACTIVATED; an array
        // without it, including an empty one, means it lost the focus.
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
            activated = activated || state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        Of(data).pendingActivated = activated;
    }
    static void Done(void* data, zwlr_foreign_toplevel_handle_v1*) {
        Toplevel& t = Of(data);
        // Also a window in front that changes its app id is another application.
        const bool news = t.pendingActivated && (!t.activated || t.pendingAppId != t.appId);
        t.appId = t.pendingAppId;
        t.activated = t.pendingActivated;
        if (!news) return;
        FocusedApp app;
        // An empty app id still queues a FocusedApp, only without names.
        if (!t.appId.empty()) app.names.push_back(t.appId);
        t.owner->activated_.push_back(std::move(app));
    }
    static void Closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        Toplevel& t = Of(data);
        // The owner is taken before remove_if, which destroys the entry that t refers to.
        WlrFocusWatcher* self = t.owner;
        ::zwlr_foreign_toplevel_handle_v1_destroy(handle);
        self->toplevels_.remove_if([handle](const Toplevel& each) { return each.handle == handle; });
    }
    static void Parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static constexpr wl_registry_listener kRegistryListener{Global, GlobalRemove};
    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener{NewToplevel, Finished};
    // Slots are title, app_id, output_enter, output_leave, state, done, closed, parent; Output
    // serves both output slots.
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kToplevelListener{Title, AppId, Output, Output,
                                                                                State, Done,  Closed, Parent};

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::list<Toplevel> toplevels_; // stable addresses: each is its handle's listener data
    // FocusedApps queued by Done and not yet returned by read().
    std::deque<FocusedApp> activated_;
    bool lost_ = false;
};

} // namespace

std::unique_ptr<FocusWatcher> StartWlrFocusWatcher(const std::string& display, std::string& error) {
    wl_display* connection = ::wl_display_connect(display.empty() ? nullptr : display.c_str());
    if (connection == nullptr) {
        error = "no Wayland compositor to follow the focus on";
        return nullptr;
    }
    // When start() fails, the watcher's destructor disconnects from the compositor.
    auto watcher = std::make_unique<WlrFocusWatcher>(connection);
    error = watcher->start();
    if (!error.empty()) return nullptr;
    return watcher;
}

} // namespace tq580::platform
