// The KWin focus watcher against a headless KWin of the test's own on a
// private session bus, with two small Wayland clients of different programs
// (weston-flower, weston-clickdot): each activation is reported once, in
// order, with the window's app id and program; calls from others than KWin
// are refused; the script's file goes once KWin has read it and the script
// goes with the watcher; KWin's end ends the
// watcher; a session without KWin, or without a runtime folder, is refused
// with the reason.
#include "platform/focus/kwin_focus_watcher.h"
#include "tests/common/kwin_server.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <poll.h>
#include <sys/stat.h>

namespace tq580::test {
namespace {

using Names = std::vector<std::vector<std::string>>;

// The names `watcher` reports (app id, program) until `count` arrived, or a
// bound that only keeps a broken build from hanging passed.
Names Reports(FocusWatcher& watcher, std::size_t count) {
    Names seen;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.size() < count && !watcher.lost() && std::chrono::steady_clock::now() < giveUp) {
        pollfd ready{watcher.fd(), POLLIN, 0};
        ::poll(&ready, 1, 20);
        while (auto app = watcher.read())
            seen.push_back(app->names);
    }
    return seen;
}

const std::vector<std::string> kFlower = {"org.freedesktop.weston.flower", "weston-flower"};
const std::vector<std::string> kClickDot = {"org.freedesktop.weston.wayland-clickdot", "weston-clickdot"};

// The watcher reads its session from the environment, as in a desktop session.
class SessionEnvironment {
  public:
    explicit SessionEnvironment(const std::vector<std::string>& env) {
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
            if (const char* before = std::getenv(name)) saved_.emplace_back(name, before);
            ::unsetenv(name);
            for (const auto& e : env)
                if (e.starts_with(std::string(name) + "="))
                    ::setenv(name, e.c_str() + std::strlen(name) + 1, 1);
        }
    }
    ~SessionEnvironment() {
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
            ::unsetenv(name);
        for (const auto& [name, value] : saved_)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    SessionEnvironment(const SessionEnvironment&) = delete;
    SessionEnvironment& operator=(const SessionEnvironment&) = delete;

  private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

class KwinFocusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* client : {"/usr/bin/weston-flower", "/usr/bin/weston-clickdot"})
            if (!std::filesystem::exists(client)) GTEST_SKIP() << client << " is not installed (weston)";
        kwin_ = std::make_unique<KwinServer>(dir_.path());
        if (!kwin_->skipReason().empty()) GTEST_SKIP() << kwin_->skipReason();
        session_ = std::make_unique<SessionEnvironment>(kwin_->clientEnvironment());
    }
    void TearDown() override {
        for (pid_t pid : clients_) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Starts `program` (under /usr/bin) and waits until KWin shows its window.
    void open(const std::string& program) {
        const pid_t pid =
            SpawnTiedChild({"/usr/bin/" + program}, kwin_->clientEnvironment(), {.quiet = true});
        ASSERT_GT(pid, 0);
        clients_.push_back(pid);
        ASSERT_TRUE(HeadlessCompositor::WaitUntil([&] { return kwin_->shows(program); }))
            << program << " never showed";
    }
    // The script files left in the runtime folder.
    std::vector<std::filesystem::path> scriptFiles() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(kwin_->runtimeFolder()))
            if (entry.path().filename().string().starts_with("tq580-focus-")) found.push_back(entry.path());
        return found;
    }

    TempFolder dir_;
    std::unique_ptr<KwinServer> kwin_;
    std::unique_ptr<SessionEnvironment> session_;
    std::vector<pid_t> clients_;
};

TEST_F(KwinFocusTest, EachActivationIsReportedOnceInOrder) {
    open("weston-flower"); // in front before the watcher starts
    std::string error;
    auto watcher = platform::StartKwinFocusWatcher(error);
    ASSERT_NE(watcher, nullptr) << error;
    EXPECT_TRUE(kwin_->scriptLoaded(platform::KwinFocusScriptName()));
    EXPECT_TRUE(scriptFiles().empty()) << "KWin has read the script: its file goes";
    EXPECT_EQ(Reports(*watcher, 1), Names{kFlower}) << "the window in front at start";

    open("weston-clickdot"); // a new window takes the focus
    EXPECT_EQ(Reports(*watcher, 1), Names{kClickDot});
    // Activating the window in front again is no change; the next one is.
    for (const char* program :
         {"weston-flower", "weston-flower", "weston-clickdot", "weston-clickdot", "weston-flower"})
        ASSERT_TRUE(kwin_->activate(program)) << program;
    EXPECT_EQ(Reports(*watcher, 3), (Names{kFlower, kClickDot, kFlower}));

    watcher.reset();
    // KWin lets go of an unloaded script on its next turn.
    EXPECT_TRUE(HeadlessCompositor::WaitUntil([&] {
        return !kwin_->scriptLoaded(platform::KwinFocusScriptName());
    })) << "the script went with the watcher";
}

// The errors of calling, as another program on the bus could, the watcher's
// method on every connection of this process (the watcher's among them; the
// test's own connections answer that they have no such object, or not at
// all). The watcher reads meanwhile: what it reports goes to `reported`.
std::vector<std::string> ForgeActivations(const std::string& address, FocusWatcher& watcher,
                                          Names& reported) {
    std::vector<std::string> errors;
    sd_bus* bus = nullptr;
    if (::sd_bus_new(&bus) < 0 || ::sd_bus_set_address(bus, address.c_str()) < 0 ||
        ::sd_bus_set_bus_client(bus, 1) < 0 || ::sd_bus_start(bus) < 0)
        return errors;
    sd_bus_message* reply = nullptr;
    char** names = nullptr;
    if (::sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "ListNames", nullptr, &reply, "") >= 0)
        ::sd_bus_message_read_strv(reply, &names);
    ::sd_bus_message_unref(reply);
    const auto answered = [](sd_bus_message* m, void* data, sd_bus_error*) {
        const sd_bus_error* e = ::sd_bus_message_get_error(m);
        static_cast<std::vector<std::string>*>(data)->push_back(e != nullptr ? e->name : "");
        return 0;
    };
    for (char** name = names; name != nullptr && *name != nullptr; ++name) {
        std::uint32_t pid = 0;
        reply = nullptr;
        if ((*name)[0] == ':' &&
            ::sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                 "GetConnectionUnixProcessID", nullptr, &reply, "s", *name) >= 0 &&
            ::sd_bus_message_read(reply, "u", &pid) >= 0 && pid == static_cast<std::uint32_t>(::getpid()) &&
            ::sd_bus_call_method_async(bus, nullptr, *name, "/io/github/tq580/tq580/Focus",
                                       "io.github.tq580.tq580.Focus1", "Activated", answered, &errors, "ss",
                                       "forged", "forged") < 0)
            ADD_FAILURE() << "cannot call " << *name;
        ::sd_bus_message_unref(reply);
        std::free(*name);
    }
    std::free(names);
    HeadlessCompositor::WaitUntil([&] {
        while (::sd_bus_process(bus, nullptr) > 0) {
        }
        while (auto app = watcher.read())
            reported.push_back(app->names);
        // The watcher's answer: a refusal, or (a fault) the empty reply only its object gives.
        return std::any_of(errors.begin(), errors.end(),
                           [](const std::string& e) { return e.empty() || e == SD_BUS_ERROR_ACCESS_DENIED; });
    });
    ::sd_bus_flush_close_unref(bus);
    return errors;
}

TEST_F(KwinFocusTest, OnlyKwinTellsTheWindowInFront) {
    open("weston-flower");
    std::string error;
    auto watcher = platform::StartKwinFocusWatcher(error);
    ASSERT_NE(watcher, nullptr) << error;
    ASSERT_EQ(Reports(*watcher, 1), Names{kFlower});
    Names reported;
    const auto errors = ForgeActivations(kwin_->busAddress(), *watcher, reported);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), SD_BUS_ERROR_ACCESS_DENIED), 1)
        << "the watcher refuses";
    open("weston-clickdot");
    for (const auto& names : Reports(*watcher, 1))
        reported.push_back(names);
    EXPECT_EQ(reported, Names{kClickDot}) << "nothing forged came first";
}

// A process of the same id that was killed left its script loaded: the new
// watcher replaces it.
TEST_F(KwinFocusTest, AScriptLeftUnderTheSameNameIsReplaced) {
    const auto left = dir_.path() / "left.js";
    std::ofstream(left) << "// left by a killed process\n";
    ASSERT_GE(kwin_->load(left, platform::KwinFocusScriptName()), 0);
    open("weston-flower");
    std::string error;
    auto watcher = platform::StartKwinFocusWatcher(error);
    ASSERT_NE(watcher, nullptr) << error;
    EXPECT_EQ(Reports(*watcher, 1), Names{kFlower});
}

TEST_F(KwinFocusTest, KwinEndingEndsTheWatcher) {
    std::string error;
    auto watcher = platform::StartKwinFocusWatcher(error);
    ASSERT_NE(watcher, nullptr) << error;
    kwin_->kill();
    Reports(*watcher, 1);
    EXPECT_TRUE(watcher->lost());
}

// Sessions the watcher cannot follow, and what it says.
TEST(KwinFocusWithoutKwin, ASessionWithoutKwinIsRefusedWithTheReason) {
    if (!PrivateBus::Installed()) GTEST_SKIP() << "dbus-daemon is not installed";
    TempFolder dir;
    PrivateBus bus(dir.path());
    ASSERT_TRUE(bus.running());
    const struct {
        std::vector<std::string> env;
        std::string says;
    } cases[] = {
        {{"DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "XDG_RUNTIME_DIR=" + dir.path().string()},
         "KWin is not on the session bus"},
        {{"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir.path() / "no-bus").string()}, "no session bus"},
    };
    for (const auto& c : cases) {
        SessionEnvironment session(c.env);
        std::string error;
        EXPECT_EQ(platform::StartKwinFocusWatcher(error), nullptr) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST_F(KwinFocusTest, NoRuntimeFolderIsRefusedWithTheReason) {
    ::unsetenv("XDG_RUNTIME_DIR");
    std::string error;
    EXPECT_EQ(platform::StartKwinFocusWatcher(error), nullptr);
    EXPECT_NE(error.find("XDG_RUNTIME_DIR"), std::string::npos) << error;
    EXPECT_FALSE(kwin_->scriptLoaded(platform::KwinFocusScriptName()));
}

} // namespace
} // namespace tq580::test
