// GTK's shell protocol on real compositors of the test's own: GNOME Shell
// offers it and a surface can be marked, forgotten and marked again without
// the compositor closing the connection (mutter refuses a second mark of a
// surface that still has one); weston, sway and KWin offer none, so nothing
// binds and the program's dialogs stay as they were there. Each compositor
// skips when it is not installed.
#include "platform/wayland/gtk_shell_dialogs.h"
#include "tests/common/gnome_shell_server.h"
#include "tests/common/kwin_server.h"
#include "tests/common/sway_server.h"
#include "tests/common/temp_folder.h"
#include "tests/common/weston_server.h"

#include <wayland-client.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace tq580::test {
namespace {

// A client connection with the compositor's wl_compositor, as a toolkit has them.
class Client {
  public:
    explicit Client(const std::string& socket) : display_(::wl_display_connect(socket.c_str())) {
        if (display_ == nullptr) return;
        wl_registry* registry = ::wl_display_get_registry(display_);
        static constexpr wl_registry_listener kListener{
            [](void* data, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t) {
                if (std::strcmp(interface, wl_compositor_interface.name) == 0)
                    static_cast<Client*>(data)->compositor_ =
                        static_cast<wl_compositor*>(::wl_registry_bind(r, name, &wl_compositor_interface, 1));
            },
            [](void*, wl_registry*, std::uint32_t) {}};
        ::wl_registry_add_listener(registry, &kListener, this);
        ::wl_display_roundtrip(display_);
        ::wl_registry_destroy(registry);
    }
    ~Client() {
        if (compositor_ != nullptr) ::wl_compositor_destroy(compositor_);
        if (display_ != nullptr) ::wl_display_disconnect(display_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    wl_display* display() const { return display_; }
    wl_surface* newSurface() const { return ::wl_compositor_create_surface(compositor_); }
    // Whether the compositor still serves the connection after all that was sent.
    bool alive() const {
        return ::wl_display_roundtrip(display_) >= 0 && ::wl_display_get_error(display_) == 0;
    }

  private:
    wl_display* display_;
    wl_compositor* compositor_ = nullptr;
};

TEST(GtkShellDialogsTest, OnGnomeShellASurfaceIsMarkedForgottenAndMarkedAgain) {
    TempFolder folder;
    GnomeShellServer shell(folder.path() / "gnome", {});
    if (!shell.skipReason().empty()) GTEST_SKIP() << shell.skipReason();
    Client client(shell.socketPath());
    ASSERT_NE(client.display(), nullptr);
    std::string why;
    auto dialogs = platform::BindGtkShellDialogs(client.display(), why);
    ASSERT_NE(dialogs, nullptr) << why;

    wl_surface* surface = client.newSurface();
    dialogs->markModal(surface);
    dialogs->markModal(surface); // once is enough: a second mark would end the connection
    EXPECT_TRUE(client.alive());
    dialogs->forget(surface);
    dialogs->markModal(surface); // a dialog shown again
    EXPECT_TRUE(client.alive());
    dialogs->forget(surface);
    dialogs->forget(surface); // nothing: it was forgotten
    dialogs->markModal(nullptr);
    EXPECT_TRUE(client.alive());
    dialogs.reset(); // lets go of every mark
    EXPECT_TRUE(client.alive());
    ::wl_surface_destroy(surface);
}

TEST(GtkShellDialogsTest, OtherCompositorsOfferNothingToBind) {
    const QColor desktop(0, 0, 0);
    struct Case {
        const char* name;
        std::function<std::unique_ptr<HeadlessCompositor>(const std::filesystem::path&)> start;
    };
    const Case cases[] = {
        {"weston", [&](const auto& f) { return std::make_unique<WestonServer>(f, 1, desktop); }},
        {"sway", [&](const auto& f) { return std::make_unique<SwayServer>(f, 1, desktop); }},
        {"kwin", [](const auto& f) { return std::make_unique<KwinServer>(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto compositor = c.start(folder.path() / c.name);
        if (!compositor->skipReason().empty()) {
            std::printf("%s skipped: %s\n", c.name, compositor->skipReason().c_str());
            continue;
        }
        Client client(compositor->socketPath());
        ASSERT_NE(client.display(), nullptr);
        std::string why;
        EXPECT_EQ(platform::BindGtkShellDialogs(client.display(), why), nullptr);
        EXPECT_EQ(why, "the compositor does not offer gtk_shell1");
        EXPECT_TRUE(client.alive());
    }
    std::string why;
    EXPECT_EQ(platform::BindGtkShellDialogs(nullptr, why), nullptr);
    EXPECT_EQ(why, "no Wayland connection");
}

} // namespace
} // namespace tq580::test
