// Desktop notifications end to end: `tq580ctl run` against tq580-emu, and a
// stand-in notification service on a private session bus that records what
// it is asked to show.
#include "tests/common/bus_object.h"
#include "tests/common/emulator_test.h"
#include "tests/common/private_bus.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <mutex>

namespace tq580::test {
namespace {

// Path of the command-line program built beside the tests. The Service case runs it; the Window
// case starts tq580 from the same folder.
const std::string kCtl = std::string(TQ580_PROGRAM_DIR) + "/tq580ctl";

// org.freedesktop.Notifications, recording each Notify and answering ids 1, 2, ...
struct FakeNotifications {
    // One Notify call as it arrived. replaces is the id of an earlier notice to be replaced, 0 for
    // a new one; timeoutMs is the expiry the program asked for.
    struct Shown {
        std::string app;
        std::uint32_t replaces = 0;
        std::string icon;
        std::string summary;
        std::string body;
        std::map<std::string, std::string> hints; // strings as they are, booleans as "true"/"false"
        std::int32_t timeoutMs = 0;
        std::string sender; // the program's connection that asked
    };
    // Notify runs on the service's bus thread while the test reads from its own, so every access
    // to shown takes this mutex.
    std::mutex mutex;
    std::vector<Shown> shown;

    // Returns a copy made under the lock, so callers can index it while more notices keep
    // arriving.
    std::vector<Shown> all() {
        std::lock_guard lock(mutex);
        return shown;
    }

    // The a{sv} of hints: strings and booleans kept, anything else skipped.
    static int ReadHints(sd_bus_message* m, std::map<std::string, std::string>& hints) {
        // Stops at the first negative sd-bus result and returns it. Entering an entry returns 0
        // once the array is used up, which ends the loop with r at 0 so the array itself can be
        // exited.
        int r = ::sd_bus_message_enter_container(m, 'a', "{sv}");
        while (r >= 0 && (r = ::sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
            const char* key = nullptr;
            const char* type = nullptr;
            if ((r = ::sd_bus_message_read(m, "s", &key)) < 0 ||
                (r = ::sd_bus_message_peek_type(m, nullptr, &type)) < 0)
                break;
            // For a variant, peek_type reports the signature of its contents, so type names the
            // value inside rather than "v".
            if (std::string_view(type) == "s") {
                const char* text = nullptr;
                r = ::sd_bus_message_read(m, "v", "s", &text);
                if (r >= 0) hints[key] = text;
            } else if (std::string_view(type) == "b") {
                int flag = 0;
                r = ::sd_bus_message_read(m, "v", "b", &flag);
                if (r >= 0) hints[key] = flag ? "true" : "false";
            } else {
                r = ::sd_bus_message_skip(m, "v");
            }
            // Leaves the dict entry, so the next enter_container sees the following entry.
            if (r >= 0) r = ::sd_bus_message_exit_container(m);
        }
        return r < 0 ? r : ::sd_bus_message_exit_container(m);
    }

    // Handler for Notify's susssasa{sv}i arguments. Any read failure returns -EINVAL, which sd-bus
    // sends back to the caller as an error instead of a reply.
    static int Notify(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* self = static_cast<FakeNotifications*>(data);
        const char* app = nullptr;
        const char* icon = nullptr;
        const char* summary = nullptr;
        const char* body = nullptr;
        Shown s;
        if (::sd_bus_message_read(m, "susss", &app, &s.replaces, &icon, &summary, &body) < 0) return -EINVAL;
        // The actions array is skipped unread.
        if (::sd_bus_message_skip(m, "as") < 0 || ReadHints(m, s.hints) < 0 ||
            ::sd_bus_message_read(m, "i", &s.timeoutMs) < 0)
            return -EINVAL;
        s.app = app;
        s.icon = icon;
        s.summary = summary;
        s.body = body;
        // The sender is the caller's unique bus name, which the test later pings.
        s.sender = ::sd_bus_message_get_sender(m) != nullptr ? ::sd_bus_message_get_sender(m) : "";
        std::uint32_t id = 0;
        {
            std::lock_guard lock(self->mutex);
            self->shown.push_back(s);
            // The id is the notice's position counting from 1 over the fake's whole life. The
            // first Notify gets 1 and the third gets 3, even across cases of one test.
            id = static_cast<std::uint32_t>(self->shown.size());
        }
        return ::sd_bus_reply_method_return(m, "u", id);
    }
};

const sd_bus_vtable kNotificationsVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", FakeNotifications::Notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// The service, or the window (offscreen: no display is needed to be told).
class NotifyTest : public EmulatorTest, public ::testing::WithParamInterface<bool> {
  protected:
    // Skips when dbus-daemon is missing, since the private bus needs it. The bus and the fake
    // service are members built before SetUp, and startServer runs only after both are confirmed
    // up.
    void SetUp() override {
        if (!fs::exists(DbusDaemon)) GTEST_SKIP() << "dbus-daemon is not installed";
        prog_ = dir_ / "prog";
        fs::create_directories(prog_ / "skins" / "INI_EN");
        ASSERT_TRUE(bus_.running());
        ASSERT_TRUE(service_.ready());
        startServer();
    }
    void TearDown() override {
        // run_ is -1 after a case stopped the program itself, so only a program left running by a
        // failed assertion is signalled here.
        if (run_ > 0) {
            ::kill(run_, SIGTERM);
            WaitForExit(run_);
        }
    }

    // Button 3 is DPI up (code 15); steps 400, 1600, 2000, 3200 DPI.
    void writeConfig(const std::string& language, const std::string& extra) {
        // Overwrites any earlier config.ini. DPI_LEVEL=0 starts on step 1 (400 DPI), so one DPI-up
        // press lands on step 2 (1600) and a second on step 3 (2000).
        std::ofstream(prog_ / "config.ini")
            << "[Init]\nCurConfig=1\nVER_SEL=" << language
            << "\n[Config1]\nK0=1\nK1=2\nK2=3\nK3=15\nK4=16\nK5=5\nK6=4\nK7=13\nDPI_LEVEL=0\n"
               "DPI_SET0=1\nDPI_SET_EN0=1\nDPI_SET1=6\nDPI_SET_EN1=1\nDPI_SET2=7\nDPI_SET_EN2=1\nDPI_SET3=9\n"
               "DPI_SET_EN3=1\nDPI_SPEED=5\nWHEEL_SPEED=2\nUSB_SPEED=2\nFIRE_TIME=50\n"
            << extra;
    }

    void startRun() {
        // Earlier cases' feature reports remain, so the count is taken first. The program counts
        // as started once 15 more reports have arrived.
        const std::size_t before = featureReports().size();
        // Empty DISPLAY and WAYLAND_DISPLAY keep both modes off any real display. The session bus
        // address sends every notification to the fake service.
        std::vector<std::string> env = {"DBUS_SESSION_BUS_ADDRESS=" + bus_.address(),
                                        "XDG_RUNTIME_DIR=" + dir_.string(), "DISPLAY=", "WAYLAND_DISPLAY="};
        if (GetParam()) {
            // The window reads its skins and macro files from --dir, so they are copied from the
            // build folder into prog_ before it starts.
            const fs::path build = TQ580_PROGRAM_DIR;
            fs::copy(build / "skins", prog_ / "skins",
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            for (const char* file : {"constMacro.dat", "Macro_EN.dat", "Macro_CN.dat"})
                fs::copy_file(build / file, prog_ / file, fs::copy_options::overwrite_existing);
            env.push_back("QT_QPA_PLATFORM=offscreen");
            run_ = SpawnProgram({(build / "tq580").string(), "--dir", prog_.string(), "--emulator", socket_},
                                {.env = env});
        } else {
            run_ = SpawnProgram({kCtl, "--dir", prog_.string(), "--emulator", socket_, "--no-desktop", "run"},
                                {.env = env});
        }
        ASSERT_GT(run_, 0);
        ASSERT_GE(waitForFeatureReports(before + 15).size(), before + 15); // the start-up push
    }

    // Whether `peer` answers a ping within a second: a connection that
    // reads nothing leaves any call to it waiting for the bus's timeout.
    bool answersAPing(const std::string& peer) const {
        sd_bus* bus = nullptr;
        // Uses a separate client connection with a one-second method-call timeout, given in
        // microseconds. Any step that fails makes the result false.
        bool answered = ::sd_bus_new(&bus) >= 0 && ::sd_bus_set_address(bus, bus_.address().c_str()) >= 0 &&
                        ::sd_bus_set_bus_client(bus, 1) >= 0 &&
                        ::sd_bus_set_method_call_timeout(bus, 1000000) >= 0 && ::sd_bus_start(bus) >= 0 &&
                        ::sd_bus_call_method(bus, peer.c_str(), "/", "org.freedesktop.DBus.Peer", "Ping",
                                             nullptr, nullptr, "") >= 0;
        ::sd_bus_flush_close_unref(bus);
        return answered;
    }

    std::vector<FakeNotifications::Shown> waitForShown(std::size_t count) {
        // Returns whatever has arrived even if WaitUntil gave up, so callers check the size
        // themselves.
        WaitUntil([&] { return fake_.all().size() >= count; });
        return fake_.all();
    }

    fs::path prog_;
    // Members are built in declaration order. bus_ needs dir_ from the base, and service_ needs
    // bus_'s address and fake_, so these must stay in this order.
    PrivateBus bus_{dir_};
    FakeNotifications fake_;
    BusObject service_{bus_.address(),
                       "org.freedesktop.Notifications",
                       "/org/freedesktop/Notifications",
                       "org.freedesktop.Notifications",
                       kNotificationsVtable,
                       &fake_};
    pid_t run_ = -1;
};

// Each case starts a program, clicks the DPI-up button twice and checks both notices. It then
// stops the program before the next language runs.
TEST_P(NotifyTest, ADpiPressShowsTheStepEachReplacingTheLast) {
    struct Case {
        const char* language;
        std::vector<std::string> texts; // summary and body of the first, then of the second
    };
    const std::vector<Case> cases = {
        {"1",
         {"DPI 1600", "Step 2, chosen with the mouse's button", "DPI 2000",
          "Step 3, chosen with the mouse's button"}},
        {"0", {"DPI 1600", "第 2 档，由鼠标按键选择", "DPI 2000", "第 3 档，由鼠标按键选择"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        writeConfig(c.language, "");
        // fake_ keeps notices from earlier cases, so indices are offset by before. In the second
        // case before is 2, and its notices sit at 2 and 3 with ids 3 and 4.
        const std::size_t before = fake_.all().size();
        startRun();
        expectCtl("click 4");
        // Waits for the first notice before the second click, so the two arrive in a known order.
        ASSERT_EQ(waitForShown(before + 1).size(), before + 1);
        expectCtl("click 4");
        const auto shown = waitForShown(before + 2);
        ASSERT_EQ(shown.size(), before + 2);
        EXPECT_EQ(shown[before].summary, c.texts[0]);
        EXPECT_EQ(shown[before].body, c.texts[1]);
        EXPECT_EQ(shown[before + 1].summary, c.texts[2]);
        EXPECT_EQ(shown[before + 1].body, c.texts[3]);
        // Whose it is, for the desktop to group, mute and draw it; gone from
        // the history once it timed out.
        for (const auto& s : {shown[before], shown[before + 1]}) {
            EXPECT_EQ(s.app, "TQ580 GAMING MOUSE");
            EXPECT_EQ(s.icon, "tq580");
            // Compared as a whole map, so any extra string or boolean hint fails. Hints of other
            // types are dropped by ReadHints and go unchecked.
            EXPECT_EQ(s.hints, (std::map<std::string, std::string>{{"desktop-entry", "io.github.tq580.tq580"},
                                                                   {"category", "device"},
                                                                   {"transient", "true"}}));
        }
        // The second replaces the first (its id from the service's answer).
        EXPECT_EQ(shown[before + 1].replaces, before + 1);
        // Only a positive expiry is required, not a particular length.
        EXPECT_GT(shown[before].timeoutMs, 0);
        // Between notices the connection that shows them still answers others.
        EXPECT_TRUE(answersAPing(shown[before + 1].sender)) << shown[before + 1].sender;
        ::kill(run_, SIGTERM);
        // SIGTERM must end the program with status 0. Clearing run_ keeps TearDown from signalling
        // it again.
        EXPECT_EQ(WaitForExit(run_), 0);
        run_ = -1;
    }
}

// false runs `tq580ctl run` and true runs the window; they are named Service and Window in test
// output.
INSTANTIATE_TEST_SUITE_P(ServiceAndWindow, NotifyTest, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "Window" : "Service"; });

} // namespace
} // namespace tq580::test
