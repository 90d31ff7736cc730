// Profiles that follow the application in front on GNOME (Wayland), end to
// end: `tq580ctl run`, and the window, against tq580-emu on a headless GNOME
// Shell of the test's own with the shipped extension enabled, and two small
// Wayland clients of their own programs (weston-flower, weston-clickdot)
// focused through the shell. Calls from others than the shell change nothing;
// without the extension the program says how to enable it, and follows once
// it is enabled.
#include "ini/profile_strings.h"
#include "tests/common/gnome_shell_server.h"
#include "tests/ctl/app_follow_fixture.h"

#include <gtest/gtest.h>

namespace tq580::test {
namespace {

constexpr const char* kExtension = "tq580-focus@tq580.github.io";
const fs::path kShipped = fs::path(TQ580_SOURCE_DIR) / "packaging"; // holds gnome-shell/extensions/
// The clients' app ids, by which the shell finds their windows.
constexpr const char* kFlower = "org.freedesktop.weston.flower";
constexpr const char* kClickDot = "org.freedesktop.weston.wayland-clickdot";

class AppFollowGnomeTest : public AppFollowTest {
  protected:
    virtual std::vector<std::string> extensions() const { return {kExtension}; }

    void SetUp() override {
        for (const char* client : {"/usr/bin/weston-flower", "/usr/bin/weston-clickdot"})
            if (!fs::exists(client)) GTEST_SKIP() << client << " is not installed (weston)";
        shell_ = std::make_unique<GnomeShellServer>(
            dir_ / "gnome", GnomeShellServer::Options{.extensions = extensions(), .dataFolders = {kShipped}});
        if (!shell_->skipReason().empty()) GTEST_SKIP() << shell_->skipReason();
        // Rules by the program's name, in another case than the shell tells it.
        writeSettings("weston-flower=2\nWESTON-CLICKDOT=3\n");
        env_ = shell_->clientEnvironment();
        startServer();
    }

    // Starts `program` (under /usr/bin) and waits until the shell shows its
    // window and gives it the focus, as it does a new window.
    void open(const std::string& program) {
        const pid_t pid = SpawnProgram({"/usr/bin/" + program}, {.env = env_, .quiet = true});
        ASSERT_GT(pid, 0);
        clients_.push_back(pid);
        ASSERT_TRUE(WaitUntil([&] {
            for (const auto& w : shell_->windows())
                if (w.pid == pid && w.focused) return true;
            return false;
        })) << program
            << " never showed in front";
    }
    // Focuses the window of `appId` through the shell, as a click on it would.
    void focus(const std::string& appId) { ASSERT_TRUE(shell_->activate(appId)) << appId; }

    std::unique_ptr<GnomeShellServer> shell_;
};

// 48 ms = 06, 160 ms = 14, 240 ms = 1E units of 8 ms.
TEST_F(AppFollowGnomeTest, FocusingAnApplicationAppliesItsProfileOnce) {
    open("weston-flower"); // in front at start: after the start-up push, its profile
    startRun();
    EXPECT_EQ(firePerApply(2), (std::vector<std::string>{"06", "14"}));
    open("weston-clickdot");
    EXPECT_EQ(firePerApply(3), (std::vector<std::string>{"06", "14", "1E"}));
    focus(kFlower);
    focus(kFlower); // the same again: nothing
    focus(kClickDot);
    EXPECT_EQ(firePerApply(5), (std::vector<std::string>{"06", "14", "1E", "14", "1E"}));
    // Each apply is the whole fifteen reports: eight buttons among them.
    EXPECT_EQ(count("07 10 "), 5u * 8u);
    EXPECT_EQ(ini::GetProfileString(prog_ / "config.ini", "Init", "CurConfig", 8), "3");
    EXPECT_EQ(stopProgram(), 0);
}

TEST_F(AppFollowGnomeTest, TheWindowFollowsToo) {
    open("weston-flower");
    open("weston-clickdot");
    startWindow();
    // Up once the shell shows it; it takes the focus, which changes nothing.
    ASSERT_TRUE(WaitUntil([&] { return !shell_->windowsOf("io.github.tq580.tq580").empty(); }))
        << "the window never showed";
    // The start-up push, then the profile of the application in front then.
    ASSERT_EQ(firePerApply(2), (std::vector<std::string>{"06", "1E"}));
    focus(kFlower);
    EXPECT_EQ(firePerApply(3), (std::vector<std::string>{"06", "1E", "14"}));
    focus(kClickDot);
    focus(kClickDot);
    EXPECT_EQ(firePerApply(4), (std::vector<std::string>{"06", "1E", "14", "1E"}));
    focus(kFlower);
    EXPECT_EQ(firePerApply(5), (std::vector<std::string>{"06", "1E", "14", "1E", "14"}));
    EXPECT_EQ(stopProgram(), 0);
}

// Another program on the bus calls the program's focus method with the name
// of a rule's application: refused, no apply. Then the shell's own news still counts.
TEST_F(AppFollowGnomeTest, OnlyTheShellTellsTheWindowInFront) {
    open("weston-flower");
    startRun();
    ASSERT_EQ(firePerApply(2), (std::vector<std::string>{"06", "14"}));
    sd_bus* bus = nullptr;
    ASSERT_GE(::sd_bus_new(&bus), 0);
    ASSERT_GE(::sd_bus_set_address(bus, shell_->busAddress().c_str()), 0);
    ASSERT_GE(::sd_bus_set_bus_client(bus, 1), 0);
    ASSERT_GE(::sd_bus_start(bus), 0);
    // Every connection of the program: the watcher's is among them.
    sd_bus_message* reply = nullptr;
    char** names = nullptr;
    ASSERT_GE(::sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "ListNames", nullptr, &reply, ""),
              0);
    ::sd_bus_message_read_strv(reply, &names);
    ::sd_bus_message_unref(reply);
    int refused = 0;
    for (char** name = names; name != nullptr && *name != nullptr; ++name) {
        std::uint32_t pid = 0;
        reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        if ((*name)[0] == ':' &&
            ::sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "GetConnectionUnixProcessID", nullptr, &reply, "s", *name) >= 0 &&
            ::sd_bus_message_read(reply, "u", &pid) >= 0 && pid == static_cast<std::uint32_t>(run_) &&
            ::sd_bus_call_method(bus, *name, "/io/github/tq580/tq580/Focus", "io.github.tq580.tq580.Focus1",
                                 "Activated", &error, nullptr, "ss", "weston-clickdot",
                                 "weston-clickdot") < 0 &&
            ::sd_bus_error_has_name(&error, SD_BUS_ERROR_ACCESS_DENIED))
            ++refused;
        ::sd_bus_error_free(&error);
        ::sd_bus_message_unref(reply);
        std::free(*name);
    }
    std::free(names);
    ::sd_bus_flush_close_unref(bus);
    EXPECT_EQ(refused, 1) << "the watcher refuses";
    open("weston-clickdot");
    EXPECT_EQ(firePerApply(3), (std::vector<std::string>{"06", "14", "1E"})) << "nothing forged came first";
    EXPECT_EQ(stopProgram(), 0);
}

class AppFollowGnomeWithoutExtensionTest : public AppFollowGnomeTest {
  protected:
    std::vector<std::string> extensions() const override { return {}; }
};

// `tq580ctl run` with rules says on its error output why they are not
// followed, and follows them as soon as the extension is enabled (as at a
// login where the program starts before the shell has loaded it).
TEST_F(AppFollowGnomeWithoutExtensionTest, TheServiceSaysHowToEnableTheExtensionAndFollowsOnceItIs) {
    open("weston-flower");
    const fs::path said = dir_ / "run-stderr";
    run_ = SpawnProgram({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>'" + said.string() + "'", kCtl, "--dir",
                         prog_.string(), "--emulator", socket_, "--no-desktop", "run"},
                        {.env = env_});
    ASSERT_GT(run_, 0);
    const std::string enable = std::string("gnome-extensions enable ") + kExtension;
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(said).find(enable) != std::string::npos; })) << ReadAll(said);
    EXPECT_NE(ReadAll(said).find("next login"), std::string::npos) << ReadAll(said);
    // It serves the mouse meanwhile: the start-up push, and no switch.
    EXPECT_EQ(firePerApply(1), (std::vector<std::string>{"06"}));

    ASSERT_EQ(shell_->eval(std::string("Main.extensionManager.enableExtension('") + kExtension + "')"),
              "true");
    // The application in front then, and the next one.
    EXPECT_EQ(firePerApply(2), (std::vector<std::string>{"06", "14"}));
    open("weston-clickdot");
    EXPECT_EQ(firePerApply(3), (std::vector<std::string>{"06", "14", "1E"}));
    EXPECT_EQ(stopProgram(), 0);
}

} // namespace
} // namespace tq580::test
