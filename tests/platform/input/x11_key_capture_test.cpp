/*
 * Checks the X11 key capture against a private Xvfb server, driving it with xdotool and with other
 * X clients that try to grab the keyboard. A capture delivers each key to a callback on its reader
 * thread; KeyLog gathers those keys under a mutex so the test thread can read them. The tests
 * cover the capture feeding a RecordingSession into a macro, the keyboard grab held from start to
 * stop or destruction, held-key repeats, refusal while another client holds the keyboard, keys
 * with no virtual key, a killed recorder, a vanished server and a display where no server listens.
 */
#include "platform/input/x11_key_capture.h"

#include "macros/recording_session.h"
#include "tests/common/other_x_client.h"
#include "tests/common/xvfb_server.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tq580 {
namespace {

using namespace std::chrono_literals;
using platform::X11KeyCapture;
using test::GrabAttempt;
using test::TryGrabKeyboard;

// The vk values the capture is expected to report for the a and b keys that xdotool types.
constexpr std::uint8_t kVkA = 65, kVkB = 66;

// Polls for up to ten seconds: a bound on a hang, not a timing check.
template <typename Predicate> bool Eventually(Predicate done) {
    // 2000 rounds of 5 ms give the ten-second bound.
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    // One last check after the bound, so a condition met during the final sleep still counts.
    return done();
}

// Keys a capture delivered, gathered from its reader thread.
class KeyLog {
  public:
    // The lambda keeps a pointer to this log, and the capture calls it from its own thread, hence
    // the lock.
    KeyCapture::KeyCallback callback() {
        return [this](const CapturedKey& key) {
            std::lock_guard lock(mutex_);
            keys_.push_back(key);
        };
    }
    // Returns a copy taken under the lock, so the caller can read it while the reader thread keeps
    // appending.
    std::vector<CapturedKey> keys() const {
        std::lock_guard lock(mutex_);
        return keys_;
    }
    std::size_t size() const { return keys().size(); }

  private:
    // Mutable so the const readers can still lock it.
    mutable std::mutex mutex_;
    std::vector<CapturedKey> keys_;
};

// One private X server for the whole suite; each test skips without Xvfb or xdotool.
class X11Capture : public ::testing::Test {
  protected:
    // Started once per suite; an empty display() from it means it did not start, and why() says
    // why.
    static void SetUpTestSuite() { server_ = std::make_unique<test::XvfbServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (server_->display().empty()) GTEST_SKIP() << server_->why();
        xdotool_ = test::FindProgram("xdotool");
        if (!xdotool_) GTEST_SKIP() << "xdotool is not installed";
    }

    const std::string& display() const { return server_->display(); }

    // xdotool with the given commands against the private server.
    bool Type(std::vector<std::string> commands) {
        // Puts the xdotool path first, so the commands become its arguments.
        commands.insert(commands.begin(), *xdotool_);
        return test::RunOnDisplay(commands, display());
    }

    static std::unique_ptr<test::XvfbServer> server_;
    std::optional<std::string> xdotool_;
};
std::unique_ptr<test::XvfbServer> X11Capture::server_;

TEST_F(X11Capture, AShortRecordingArrivesInTheMacro) {
    MacroStore store;
    store.userMacroCount = 1;
    store.userMacros[0].name = "typed";
    MacroEditor editor;
    editor.macroList = {"typed"};
    editor.macroListSelection = 0;
    X11KeyCapture capture(display());
    RecordingSession session(editor, store, {&capture}, {});

    ASSERT_TRUE(session.toggle());
    ASSERT_EQ(session.reach(), CaptureReach::System) << capture.error();
    ASSERT_TRUE(Type({"key", "a", "sleep", "0.2", "key", "b"}));
    int recorded = 0;
    // drain() results are summed across polls, since the four events may arrive over several
    // calls.
    EXPECT_TRUE(Eventually([&] { return (recorded += session.drain()) >= 4; }));
    session.toggle();

    const MacroRecord& r = store.userMacros[0];
    ASSERT_EQ(r.eventCount, 4);
    // The key a is expected as code 4 and b as code 5, a press then a release each.
    EXPECT_EQ(r.events[0].code, 4);
    EXPECT_EQ(r.events[0].kind, kPress);
    EXPECT_EQ(r.events[1].code, 4);
    EXPECT_EQ(r.events[1].kind, kRelease);
    EXPECT_EQ(r.events[2].code, 5);
    EXPECT_EQ(r.events[3].kind, kRelease);
    // The gap xdotool slept lies between the two keys' own time stamps (a
    // loose lower bound: the server may take the release late).
    EXPECT_GE(r.events[1].delayMs, 100);
    EXPECT_EQ(r.events[3].delayMs, 30);
}

TEST_F(X11Capture, KeepsTheKeyboardFromOtherClientsUntilStopped) {
    ASSERT_EQ(TryGrabKeyboard(display()), GrabAttempt::Granted) << "nothing grabbed before";
    {
        X11KeyCapture capture(display());
        KeyLog log;
        ASSERT_TRUE(capture.start(log.callback())) << capture.error();
        // A second start on a started capture fails and leaves the first one running.
        EXPECT_FALSE(capture.start(log.callback())) << "already started";
        // Another client's grab is refused while this capture holds the keyboard.
        EXPECT_EQ(TryGrabKeyboard(display()), GrabAttempt::HeldByAnother);
        capture.stop();
        EXPECT_EQ(TryGrabKeyboard(display()), GrabAttempt::Granted) << "given back at stop";
        // stop on a stopped capture changes nothing.
        capture.stop(); // twice: nothing

        ASSERT_TRUE(capture.start(log.callback())) << "starts again";
        EXPECT_EQ(TryGrabKeyboard(display()), GrabAttempt::HeldByAnother);
    } // destroyed while started
    // Leaving the scope while started still frees the keyboard, so the destructor stops the
    // capture.
    EXPECT_EQ(TryGrabKeyboard(display()), GrabAttempt::Granted) << "given back at destruction";
}

TEST_F(X11Capture, AHeldKeyRepeatsItsPressNeverItsRelease) {
    X11KeyCapture capture(display());
    KeyLog log;
    ASSERT_TRUE(capture.start(log.callback())) << capture.error();
    ASSERT_TRUE(Type({"keydown", "a", "sleep", "0.8", "keyup", "a"}));
    EXPECT_TRUE(Eventually([&] {
        const auto keys = log.keys();
        // Done once the last key seen is a release, which is what keyup a sends after the repeats.
        return !keys.empty() && !keys.back().down;
    }));
    capture.stop();
    const std::vector<CapturedKey> keys = log.keys();
    ASSERT_GE(keys.size(), 2u);
    // Every key but the last must be a press of a, so repeats add presses and never a release, and
    // their times must not go backwards.
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        EXPECT_EQ(keys[i].vk, kVkA);
        EXPECT_TRUE(keys[i].down) << "key " << i << " of " << keys.size();
        if (i > 0) {
            EXPECT_GE(keys[i].time, keys[i - 1].time);
        }
    }
    EXPECT_FALSE(keys.back().down);
    // 500 ms rather than the 800 slept, so the check does not depend on exact timing.
    EXPECT_GE(keys.back().time - keys.front().time, 500ms);
}

TEST_F(X11Capture, RefusesToStartWhileAnotherClientHoldsTheKeyboard) {
    test::KeyboardHolder other(display());
    ASSERT_TRUE(other.holds());
    // The shorter second argument keeps the refused start from waiting long.
    X11KeyCapture capture(display(), 100ms);
    KeyLog log;
    EXPECT_FALSE(capture.start(log.callback()));
    // A failed start leaves a reason in error().
    EXPECT_FALSE(capture.error().empty());
    other.release();
    EXPECT_TRUE(capture.start(log.callback())) << capture.error();
    // A later successful start clears the earlier reason.
    EXPECT_TRUE(capture.error().empty());
    capture.stop();
}

TEST_F(X11Capture, KeysWithoutAVirtualKeyAreKeptButNotDelivered) {
    X11KeyCapture capture(display());
    KeyLog log;
    ASSERT_TRUE(capture.start(log.callback()));
    // The volume key has no virtual key, so only b reaches the callback as a press and a release,
    // which makes two keys with b first.
    ASSERT_TRUE(Type({"key", "XF86AudioRaiseVolume", "key", "b"}));
    EXPECT_TRUE(Eventually([&] { return log.size() >= 2; }));
    capture.stop();
    const auto keys = log.keys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].vk, kVkB);
}

// A recording program that dies holds no grab: the X server drops it with
// the connection.
TEST_F(X11Capture, AKilledRecorderLeavesNothingGrabbed) {
    int ready[2];
    // The child reports over this pipe whether its start succeeded, 'g' for yes and 'f' for no.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        X11KeyCapture capture(display());
        const char answer = capture.start([](const CapturedKey&) {}) ? 'g' : 'f';
        // Exit code 2 marks a failed report; the child then waits for its kill while it holds the
        // grab.
        if (::write(ready[1], &answer, 1) != 1) ::_exit(2);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    pollfd p{ready[0], POLLIN, 0};
    // Waits up to 10000 ms for the child's answer, so a stuck child cannot hang the test.
    const bool answered = ::poll(&p, 1, 10'000) == 1 && ::read(ready[0], &answer, 1) == 1;
    ::close(ready[0]);
    // Without a grab in the child, the rest of the test would prove nothing, so the child is
    // reaped and the test fails.
    if (!answered || answer != 'g') {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        FAIL() << "the child did not grab the keyboard";
    }
    // While the child lives, its grab keeps this process out.
    EXPECT_EQ(TryGrabKeyboard(display()), GrabAttempt::HeldByAnother);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The server frees the grab only once it sees the connection close, so this polls instead of
    // checking once.
    EXPECT_TRUE(Eventually([&] { return TryGrabKeyboard(display()) == GrabAttempt::Granted; }));
}

TEST(X11CaptureLosingItsServer, EndsAloneAndSaysWhy) {
    // A server of its own, so shutting it down leaves the suite's shared server running.
    auto server = std::make_unique<test::XvfbServer>();
    if (server->display().empty()) GTEST_SKIP() << server->why();
    X11KeyCapture capture(server->display());
    std::mutex mutex;
    std::string why;
    // onEnded runs on the capture's thread, so the reason is written and read under a mutex.
    capture.onEnded([&](const std::string& reason) {
        std::lock_guard lock(mutex);
        why = reason;
    });
    ASSERT_TRUE(capture.start([](const CapturedKey&) {})) << capture.error();
    server.reset(); // the X server goes away under the grab: this process must not
    EXPECT_TRUE(Eventually([&] {
        std::lock_guard lock(mutex);
        return !why.empty();
    }));
    // The reason must name the X display that was lost.
    EXPECT_NE(why.find("X display"), std::string::npos) << why;
    capture.stop();
}

TEST(X11CaptureWithoutServer, FailsToStartWithAReason) {
    X11KeyCapture capture("unix/:65000"); // a local socket that no server opened
    EXPECT_FALSE(capture.start([](const CapturedKey&) {}));
    EXPECT_FALSE(capture.error().empty());
    // reach() reports System even when start failed.
    EXPECT_EQ(capture.reach(), CaptureReach::System);
    capture.stop();
}

} // namespace
} // namespace tq580
