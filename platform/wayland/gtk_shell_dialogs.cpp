/*
 * Binds gtk_shell1 on a caller's Wayland connection through a private event queue and returns a
 * DialogSurfaces that marks surfaces as modal. BindGtkShellDialogs does one roundtrip on that
 * queue so the registry listener can report the global, then binds it. GtkShellDialogs keeps the
 * shell, the queue and a list of marked surfaces. It flushes each request at once and discards the
 * events that arrive for those surfaces.
 */
#include "platform/wayland/gtk_shell_dialogs.h"

#include "gtk-shell-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace tq580::platform {
namespace {

// The lowest gtk_shell1 version accepted, and also the version bound.
constexpr std::uint32_t kVersion = 4;

struct Offer {
    std::uint32_t name = 0;
    std::uint32_t version = 0;
};

// Registry callback for the roundtrip: it records the name and version of the gtk_shell1 global
// into the Offer it was given. Every other interface is ignored, and a second gtk_shell1 offer
// would overwrite the first.
void Global(void* data, wl_registry* /*registry*/, std::uint32_t name, const char* interface,
            std::uint32_t version) {
    if (std::string_view(interface) == gtk_shell1_interface.name)
        *static_cast<Offer*>(data) = {name, version};
}
// Removals are not followed, because the registry only lives for the binding roundtrip.
void GlobalRemove(void* /*data*/, wl_registry* /*registry*/, std::uint32_t /*name*/) {}
constexpr wl_registry_listener kRegistryListener{Global, GlobalRemove};

class GtkShellDialogs final : public DialogSurfaces {
  public:
    GtkShellDialogs(wl_display* display, wl_event_queue* queue, gtk_shell1* shell)
        : display_(display), queue_(queue), shell_(shell) {}
    GtkShellDialogs(const GtkShellDialogs&) = delete;
    GtkShellDialogs& operator=(const GtkShellDialogs&) = delete;
    ~GtkShellDialogs() override {
        for (const auto& [surface, gtk] : marked_)
            gtk_surface1_release(gtk);
        gtk_shell1_destroy(shell_); // no request of its own: the compositor drops it with the connection
        wl_display_flush(display_);
        wl_event_queue_destroy(queue_);
    }

    void markModal(void* surface) override {
        auto* s = static_cast<wl_surface*>(surface);
        // A null or already-marked surface is ignored, so each wl_surface holds at most one
        // gtk_surface1.
        if (s == nullptr || find(s) != marked_.end()) return;
        gtk_surface1* gtk = gtk_shell1_get_gtk_surface(shell_, s);
        gtk_surface1_set_modal(gtk);
        marked_.emplace_back(s, gtk);
        // Out now: mutter places the window at its first picture and must
        // know it as a dialog by then.
        wl_display_flush(display_);
        drain();
    }

    void forget(void* surface) override {
        const auto it = find(static_cast<wl_surface*>(surface));
        if (it == marked_.end()) return;
        gtk_surface1_release(it->second);
        // Once released, the surface can be marked again later by markModal.
        marked_.erase(it);
        wl_display_flush(display_);
        drain();
    }

  private:
    using Marks = std::vector<std::pair<wl_surface*, gtk_surface1*>>;
    Marks::iterator find(wl_surface* surface) {
        return std::find_if(marked_.begin(), marked_.end(),
                            [&](const auto& m) { return m.first == surface; });
    }
    // The compositor's news about the marked surfaces (tiling states) have no
    // use here: dropped, so the queue does not grow.
    void drain() { wl_display_dispatch_queue_pending(display_, queue_); }

    wl_display* display_;
    wl_event_queue* queue_;
    gtk_shell1* shell_;
    Marks marked_;
};

} // namespace

std::unique_ptr<DialogSurfaces> BindGtkShellDialogs(wl_display* display, std::string& why) {
    if (display == nullptr) {
        why = "no Wayland connection";
        return nullptr;
    }
    wl_event_queue* queue = wl_display_create_queue(display);
    // The wrapper lets the registry be created on the private queue without moving the caller's
    // display proxy off its own queue.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (queue == nullptr || wrapper == nullptr) {
        if (wrapper != nullptr) wl_proxy_wrapper_destroy(wrapper);
        if (queue != nullptr) wl_event_queue_destroy(queue);
        why = "cannot make a queue on the Wayland connection";
        return nullptr;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    wl_registry* registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper); // the registry keeps the queue
    Offer offer;
    wl_registry_add_listener(registry, &kRegistryListener, &offer);
    gtk_shell1* shell = nullptr;
    // The roundtrip dispatches only the private queue, so Global has filled in offer before it
    // returns, unless the compositor failed.
    if (wl_display_roundtrip_queue(display, queue) < 0)
        why = "the compositor did not answer";
    else if (offer.name == 0)
        why = "the compositor does not offer gtk_shell1";
    else if (offer.version < kVersion)
        why = "the compositor offers gtk_shell1 of version " + std::to_string(offer.version) + " only";
    else
        shell =
            static_cast<gtk_shell1*>(wl_registry_bind(registry, offer.name, &gtk_shell1_interface, kVersion));
    // The registry is needed only to bind; the shell proxy does not depend on it.
    wl_registry_destroy(registry);
    if (shell == nullptr) {
        wl_event_queue_destroy(queue);
        return nullptr;
    }
    return std::make_unique<GtkShellDialogs>(display, queue, shell);
}

} // namespace tq580::platform
