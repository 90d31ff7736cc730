// The headless service's side of the hand-over socket: who it answers, and
// that a peer cannot keep it from answering the next.
#include "platform/yield_listener.h"

#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tq580::platform {
namespace {

using namespace std::chrono_literals;

// Connects to `path`; -1 when nobody listens.
int Connect(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends `words` and returns what comes back until the listener closes
// (bounded at 5 s).
std::string Ask(const std::string& path, std::string_view words) {
    const int fd = Connect(path);
    if (fd < 0) return "<no listener>";
    ::send(fd, words.data(), words.size(), MSG_NOSIGNAL);
    std::string answer;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) break;
        char buffer[32];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

class YieldListenerTest : public ::testing::Test {
  protected:
    std::unique_ptr<YieldListener> start() {
        std::string error;
        auto listener = YieldListener::Start(
            socket_, [this] { ++yields_; }, error);
        EXPECT_NE(listener, nullptr) << error;
        return listener;
    }

    test::TempFolder folder_;
    std::string socket_ = (folder_.path() / "instance.sock").string();
    std::atomic<int> yields_{0};
};

TEST_F(YieldListenerTest, OnlyTheShowRequestIsAnsweredAndYieldsOnce) {
    auto listener = start();
    ASSERT_NE(listener, nullptr);
    struct stat st {};
    ASSERT_EQ(::stat(socket_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const struct {
        std::string_view words;
        std::string_view answer;
        int yieldsAfter;
    } cases[] = {
        {"", "", 0},                                         // connects and says nothing
        {"shou\n", "", 0},                                   // wrong words
        {"show\nmore", "", 0},                               // more than the request
        {"show\nactivation-token 42_TIME7\n", "yield\n", 1}, // a start from a launcher
        {"show\n", "yield\n", 1},                            // the window's request
        {"show\n", "yield\n", 1},                            // asked again: answered, yields only once
    };
    for (const auto& c : cases) {
        const std::string words(c.words);
        std::string answer;
        if (words.empty()) {
            // A silent peer is dropped after a while; the listener goes on.
            const int fd = Connect(socket_);
            ASSERT_GE(fd, 0);
            std::this_thread::sleep_for(50ms);
            ::close(fd);
        } else {
            answer = Ask(socket_, words);
        }
        EXPECT_EQ(answer, c.answer) << words;
        const auto giveUp = std::chrono::steady_clock::now() + 5s;
        while (yields_ < c.yieldsAfter && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(yields_, c.yieldsAfter) << words;
    }
    listener.reset();
    EXPECT_NE(::access(socket_.c_str(), F_OK), 0) << "the socket outlived its listener";
}

TEST_F(YieldListenerTest, ASilentPeerDoesNotKeepTheNextWaiting) {
    auto listener = start();
    ASSERT_NE(listener, nullptr);
    const int silent = Connect(socket_);
    ASSERT_GE(silent, 0);
    // Answered once the silent peer's time is up, long before Ask gives up.
    EXPECT_EQ(Ask(socket_, "show\n"), "yield\n");
    ::close(silent);
}

// Whether the listener has closed its end of `fd`.
bool ClosedByListener(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST_F(YieldListenerTest, SilentPeersAreHeldAtOnceUpToTheCapAndNeverDelayARequest) {
    // Peers would be given half a minute: only serving them side by side
    // answers the request in time.
    std::string error;
    auto listener = YieldListener::Listen(
        socket_, kYieldAnswer, true, [this](const std::string&) { ++yields_; }, error, 30000);
    ASSERT_NE(listener, nullptr) << error;
    std::vector<int> silent;
    for (int i = 0; i < 8; ++i) {
        silent.push_back(Connect(socket_));
        ASSERT_GE(silent.back(), 0);
    }
    EXPECT_EQ(Ask(socket_, "show\n"), "yield\n");
    for (int fd : silent)
        EXPECT_FALSE(ClosedByListener(fd)) << "a silent peer was dropped before its time";

    // Beyond the cap the oldest make room: never more than the cap held.
    const int total = 3 * YieldListener::kMaxPeers;
    while (static_cast<int>(silent.size()) < total) {
        silent.push_back(Connect(socket_));
        ASSERT_GE(silent.back(), 0);
    }
    auto held = [&] {
        return static_cast<int>(
            std::count_if(silent.begin(), silent.end(), [](int fd) { return !ClosedByListener(fd); }));
    };
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (held() > YieldListener::kMaxPeers && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(held(), YieldListener::kMaxPeers);
    // The newest are the ones held.
    for (int i = total - YieldListener::kMaxPeers; i < total; ++i)
        EXPECT_FALSE(ClosedByListener(silent[static_cast<std::size_t>(i)])) << i;
    EXPECT_EQ(Ask(socket_, "show\n"), "yield\n");
    for (int fd : silent)
        ::close(fd);
}

TEST_F(YieldListenerTest, AStaleSocketIsReplacedAnythingElseIsLeftAlone) {
    { auto first = start(); } // removes its socket
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket_.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(stale); // as a crashed holder leaves it
    {
        auto listener = start();
        ASSERT_NE(listener, nullptr);
        EXPECT_EQ(Ask(socket_, "show\n"), "yield\n");
    }

    folder_.write("instance.sock", "not a socket");
    std::string error;
    EXPECT_EQ(YieldListener::Start(
                  socket_, [] {}, error),
              nullptr);
    EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;
    EXPECT_EQ(test::ReadAll(socket_), "not a socket");
}

} // namespace
} // namespace tq580::platform
