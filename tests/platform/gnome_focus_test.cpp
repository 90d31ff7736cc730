// The GNOME focus watcher's refusals, with the reason for the user: no GNOME
// Shell on the session bus; a shell without the shipped extension enabled
// (how to enable it); and the extension itself, which tells only tq580's own
// programs the window in front (this test's process is not one of them). The
// reports themselves are followed end to end in tests/ctl/app_follow_gnome_test.cpp.
#include "platform/focus/gnome_focus_watcher.h"
#include "tests/common/gnome_shell_server.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

std::string StartError() {
    std::string error;
    EXPECT_EQ(platform::StartGnomeFocusWatcher(error), nullptr);
    return error;
}

TEST(GnomeFocusWatcher, ASessionWithoutGnomeShellIsRefusedWithTheReason) {
    if (!PrivateBus::Installed()) GTEST_SKIP() << "dbus-daemon is not installed";
    TempFolder dir;
    PrivateBus bus(dir.path());
    ASSERT_TRUE(bus.running());
    const struct {
        std::string address;
        std::string says;
    } cases[] = {
        {bus.address(), "GNOME Shell is not on the session bus"},
        {"unix:path=" + (dir.path() / "no-bus").string(), "no session bus"},
    };
    for (const auto& c : cases) {
        SessionBus session(c.address);
        const std::string error = StartError();
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(GnomeFocusWatcher, TheExtensionMustBeEnabledAndAnswersOnlyTq580) {
    TempFolder dir;
    GnomeShellServer shell(dir.path(),
                           {.extensions = {platform::kGnomeFocusExtension},
                            .dataFolders = {std::filesystem::path(TQ580_SOURCE_DIR) / "packaging"}});
    if (!shell.skipReason().empty()) GTEST_SKIP() << shell.skipReason();
    SessionBus session(shell.busAddress());
    EXPECT_NE(StartError().find("only tq580 learns the window in front"), std::string::npos)
        << "the extension answered a program that is not tq580";

    ASSERT_EQ(shell.eval(std::string("Main.extensionManager.disableExtension('") +
                         platform::kGnomeFocusExtension + "')"),
              "true");
    const std::string error = StartError();
    for (const std::string& says : {std::string("gnome-extensions enable ") + platform::kGnomeFocusExtension,
                                    std::string("next login")})
        EXPECT_NE(error.find(says), std::string::npos) << error;
}

} // namespace
} // namespace tq580::test
