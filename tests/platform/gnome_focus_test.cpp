// The GNOME focus watcher: without a session bus it is refused with the
// reason; before GNOME Shell is on the bus (a login where the program starts
// first) it waits and asks the shell that comes; a shell without the shipped
// extension enabled makes it say how to enable it; and the extension itself
// tells only tq580's own programs the window in front (this test's process is
// not one of them). The reports of the real extension are followed end to end
// in tests/ctl/app_follow_gnome_test.cpp.
#include "platform/focus/gnome_focus_watcher.h"
#include "tests/common/bus_object.h"
#include "tests/common/gnome_shell_server.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <poll.h>

namespace tq580::test {
namespace {

// The watcher reads its session bus from the environment, as in a desktop session.
class SessionBus {
  public:
    explicit SessionBus(const std::string& address) {
        if (const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved_ = before;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~SessionBus() {
        if (saved_)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

  private:
    std::optional<std::string> saved_;
};

// StartGnomeFocusWatcher's error; `waits`: whether it still gave a watcher.
std::string StartError(bool waits) {
    std::string error;
    const auto watcher = platform::StartGnomeFocusWatcher(error);
    EXPECT_EQ(watcher != nullptr, waits) << error;
    return error;
}

TEST(GnomeFocusWatcher, WithoutABusItIsRefusedAndWithoutTheShellItWaits) {
    if (!PrivateBus::Installed()) GTEST_SKIP() << "dbus-daemon is not installed";
    TempFolder dir;
    PrivateBus bus(dir.path());
    ASSERT_TRUE(bus.running());
    const struct {
        std::string address;
        bool waits;
        std::string says;
    } cases[] = {
        {bus.address(), true, "GNOME Shell is not on the session bus yet"},
        {"unix:path=" + (dir.path() / "no-bus").string(), false, "no session bus"},
    };
    for (const auto& c : cases) {
        SessionBus session(c.address);
        const std::string error = StartError(c.waits);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// The extension's side, as a stand-in shell serves it: Watch answers and
// the window in front follows, from the shell's own connection.
struct StandInShell {
    static int Watch(sd_bus_message* m, void*, sd_bus_error*) {
        const int r = ::sd_bus_reply_method_return(m, "");
        ::sd_bus_call_method_async(::sd_bus_message_get_bus(m), nullptr, ::sd_bus_message_get_sender(m),
                                   "/io/github/tq580/tq580/Focus", "io.github.tq580.tq580.Focus1",
                                   "Activated", nullptr, nullptr, "ss", "org.example.Editor", "editor");
        return r;
    }
    static constexpr sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Watch", "", "", Watch, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };
};

TEST(GnomeFocusWatcher, AShellThatComesLaterIsAsked) {
    if (!PrivateBus::Installed()) GTEST_SKIP() << "dbus-daemon is not installed";
    TempFolder dir;
    PrivateBus bus(dir.path());
    ASSERT_TRUE(bus.running());
    SessionBus session(bus.address());
    std::string error;
    auto watcher = platform::StartGnomeFocusWatcher(error);
    ASSERT_NE(watcher, nullptr) << error;

    BusObject shell(bus.address(), "org.gnome.Shell", "/io/github/tq580/tq580/FocusSource",
                    "io.github.tq580.tq580.FocusSource1", StandInShell::kVtable, nullptr);
    ASSERT_TRUE(shell.ready());
    std::vector<std::vector<std::string>> seen;
    HeadlessCompositor::WaitUntil([&] {
        pollfd ready{watcher->fd(), POLLIN, 0};
        ::poll(&ready, 1, 20);
        while (auto app = watcher->read())
            seen.push_back(app->names);
        return !seen.empty();
    });
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"org.example.Editor", "editor"}}));
    EXPECT_FALSE(watcher->lost());
}

TEST(GnomeFocusWatcher, TheExtensionMustBeEnabledAndAnswersOnlyTq580) {
    TempFolder dir;
    GnomeShellServer shell(dir.path(),
                           {.extensions = {platform::kGnomeFocusExtension},
                            .dataFolders = {std::filesystem::path(TQ580_SOURCE_DIR) / "packaging"}});
    if (!shell.skipReason().empty()) GTEST_SKIP() << shell.skipReason();
    SessionBus session(shell.busAddress());
    EXPECT_NE(StartError(false).find("only tq580 learns the window in front"), std::string::npos)
        << "the extension answered a program that is not tq580";

    ASSERT_EQ(shell.eval(std::string("Main.extensionManager.disableExtension('") +
                         platform::kGnomeFocusExtension + "')"),
              "true");
    const std::string error = StartError(true); // it waits for the extension
    for (const std::string& says : {std::string("gnome-extensions enable ") + platform::kGnomeFocusExtension,
                                    std::string("next login")})
        EXPECT_NE(error.find(says), std::string::npos) << error;
}

} // namespace
} // namespace tq580::test
