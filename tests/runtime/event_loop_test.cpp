// The event-loop contract both programs' parts rely on, held by the poll loop
// of `tq580ctl run` and the Qt loop of the window alike.
#include "runtime/poll_loop.h"
#include "runtime/qt_loop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tq580 {
namespace {

using namespace std::chrono_literals;

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "event_loop_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A pipe that stays readable once written to, until read.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(fds), 0); }
    ~Pipe() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void fill() const { ASSERT_EQ(::write(fds[1], "x", 1), 1); }
    int readEnd() const { return fds[0]; }
    int fds[2] = {-1, -1};
};

template <typename Loop> class EventLoopTest : public ::testing::Test {
  protected:
    void SetUp() override { (void)App(); }
    // A bound, so a loop that never ends fails the test instead of hanging it.
    std::unique_ptr<EventLoop::Watch> guard(std::chrono::milliseconds bound = 5s) {
        return loop.after(bound, [this] {
            timedOut = true;
            loop.quit(-1);
        });
    }
    Loop loop;
    bool timedOut = false;
};

using Loops = ::testing::Types<PollLoop, QtLoop>;
TYPED_TEST_SUITE(EventLoopTest, Loops);

TYPED_TEST(EventLoopTest, QuitEndsRunWithItsCode) {
    auto bound = this->guard();
    this->loop.post([this] { this->loop.quit(7); });
    EXPECT_EQ(this->loop.run(), 7);
    EXPECT_FALSE(this->timedOut);
}

// A watch dropped from inside its own call (a follower whose display went
// away) is called no more, though its descriptor stays readable.
TYPED_TEST(EventLoopTest, AWatchDroppedInItsOwnCallIsCalledNoMore) {
    Pipe pipe;
    pipe.fill();
    int calls = 0;
    std::unique_ptr<EventLoop::Watch> watch;
    watch = this->loop.watchReadable(pipe.readEnd(), [&] {
        ++calls;
        watch.reset();
    });
    auto settle = this->loop.after(100ms, [this] { this->loop.quit(0); });
    auto bound = this->guard();
    EXPECT_EQ(this->loop.run(), 0);
    EXPECT_EQ(calls, 1);
}

// Timers run once each, the earliest first; a dropped one never does.
TYPED_TEST(EventLoopTest, TimersRunOnceInTheOrderTheyAreDueAndDroppedOnesNever) {
    std::vector<std::string> ran;
    auto late = this->loop.after(60ms, [&] {
        ran.push_back("late");
        this->loop.quit(0);
    });
    auto early = this->loop.after(10ms, [&] { ran.push_back("early"); });
    auto dropped = this->loop.after(30ms, [&] { ran.push_back("dropped"); });
    auto middle = this->loop.after(40ms, [&] { ran.push_back("middle"); });
    dropped.reset();
    auto bound = this->guard();
    EXPECT_EQ(this->loop.run(), 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"early", "middle", "late"}));
}

// Work handed over from other threads (the bus's event thread, the wake-up
// watch) runs on the loop's thread, in the order it was posted.
TYPED_TEST(EventLoopTest, PostedWorkRunsOnTheLoopsThreadInOrder) {
    const auto loopThread = std::this_thread::get_id();
    std::vector<int> ran;
    bool onLoopThread = true;
    std::thread other([&] {
        for (int i = 0; i < 50; ++i)
            this->loop.post([&, i] {
                onLoopThread = onLoopThread && std::this_thread::get_id() == loopThread;
                ran.push_back(i);
                if (i == 49) this->loop.quit(0);
            });
    });
    auto bound = this->guard();
    EXPECT_EQ(this->loop.run(), 0);
    other.join();
    ASSERT_EQ(ran.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(onLoopThread);
}

// A readable descriptor keeps calling until it is read, then waits.
TYPED_TEST(EventLoopTest, AWatchIsCalledWhileItsDescriptorIsReadable) {
    Pipe pipe;
    int calls = 0;
    auto watch = this->loop.watchReadable(pipe.readEnd(), [&] {
        char c = 0;
        ASSERT_EQ(::read(pipe.readEnd(), &c, 1), 1);
        if (++calls == 3) this->loop.quit(0);
    });
    auto first = this->loop.after(5ms, [&] { pipe.fill(); });
    auto second = this->loop.after(15ms, [&] { pipe.fill(); });
    auto third = this->loop.after(25ms, [&] { pipe.fill(); });
    auto bound = this->guard();
    EXPECT_EQ(this->loop.run(), 0);
    EXPECT_EQ(calls, 3);
}

} // namespace
} // namespace tq580
