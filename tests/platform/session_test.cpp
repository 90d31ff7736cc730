// The session's stop signals and wake-ups: the signals arrive as readable
// bytes in the order sent and the old dispositions come back; logind's
// PrepareForSleep(false) on a private bus reaches the watch, its (true) and
// an impostor's signal do not (broadcast, or sent to the watch's connection
// alone after a forged change of logind's owner), and without a bus nothing
// starts.
#include "platform/session/resume_watch.h"
#include "platform/session/stop_signals.h"
#include "tests/common/fake_logind.h"
#include "tests/common/private_bus.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace tq580::platform {
namespace {

using namespace std::chrono_literals;

// Bounds a broken build, not a timing check.
template <typename Ready> bool WaitUntil(Ready ready) {
    for (const auto giveUp = std::chrono::steady_clock::now() + 20s; !ready();) {
        if (std::chrono::steady_clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(StopSignals, ArriveInOrderAndTheOldDispositionsComeBack) {
    auto caught = StopSignals::Catch();
    ASSERT_NE(caught, nullptr);
    EXPECT_EQ(StopSignals::Catch(), nullptr) << "one at a time";
    EXPECT_EQ(caught->take(), std::nullopt);
    for (int s : {SIGTERM, SIGHUP, SIGINT})
        ASSERT_EQ(::raise(s), 0);
    EXPECT_EQ(caught->take(), std::optional<int>(SIGTERM));
    EXPECT_EQ(caught->take(), std::optional<int>(SIGHUP));
    EXPECT_EQ(caught->take(), std::optional<int>(SIGINT));
    EXPECT_EQ(caught->take(), std::nullopt);
    caught.reset();
    for (int s : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction now {};
        ::sigaction(s, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << s;
    }
    EXPECT_NE(StopSignals::Catch(), nullptr) << "free again";
}

class ResumeWatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!bus_.running()) GTEST_SKIP() << "dbus-daemon cannot be started";
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.address().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

    test::TempFolder folder_;
    test::PrivateBus bus_{folder_.path()};
};

TEST_F(ResumeWatchTest, OnlyLogindsWakeUpIsHeard) {
    std::atomic<int> wakeUps{0};
    auto watch = ResumeWatch::Start([&] { ++wakeUps; });
    ASSERT_NE(watch, nullptr);
    test::FakeLogind logind(bus_.address());
    test::FakeLogind impostor(bus_.address(), true);
    ASSERT_TRUE(logind.ok() && impostor.ok());

    ASSERT_TRUE(impostor.prepareForSleep(false));
    ASSERT_TRUE(impostor.prepareForSleepToEach(false));
    EXPECT_EQ(wakeUps, 0) << "a wake-up sent by another connection than logind's";
    ASSERT_TRUE(logind.prepareForSleep(true));
    ASSERT_TRUE(logind.prepareForSleep(false));
    ASSERT_TRUE(WaitUntil([&] { return wakeUps >= 1; }));
    // A second wake-up, after which every earlier signal has surely arrived.
    ASSERT_TRUE(logind.prepareForSleep(false));
    ASSERT_TRUE(WaitUntil([&] { return wakeUps >= 2; }));
    watch.reset();
    EXPECT_EQ(wakeUps, 2);
}

TEST_F(ResumeWatchTest, WithoutLogindOrWithoutABusNothingHappens) {
    std::atomic<int> wakeUps{0};
    {
        auto watch = ResumeWatch::Start([&] { ++wakeUps; });
        EXPECT_NE(watch, nullptr) << "a bus without logind is no error";
    }
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + (folder_.path() / "none").string()).c_str(), 1);
    EXPECT_EQ(ResumeWatch::Start([&] { ++wakeUps; }), nullptr);
    EXPECT_EQ(wakeUps, 0);
}

} // namespace
} // namespace tq580::platform
