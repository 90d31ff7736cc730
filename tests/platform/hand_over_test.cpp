// A later start asking the running instance for its window: what each kind
// of listener makes of it, and that none keeps the start waiting past its
// time.
#include "platform/hand_over.h"
#include "platform/yield_listener.h"

#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tq580::platform {
namespace {

using namespace std::chrono_literals;

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// A listener of the test's own that behaves as told, and holds every
// connection open until it is destroyed.
class FakeListener {
  public:
    enum class Does {
        Answer,      // reads the request, then sends `pieces` one by one
        NeverReads,  // accepts, never reads nor answers
        NeverAccepts // its queue is full: a connect waits
    };

    FakeListener(const std::string& path, Does does, std::vector<std::string> pieces = {})
        : does_(does), pieces_(std::move(pieces)) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto address = AddressOf(path);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 0), 0);
        EXPECT_EQ(::pipe2(stop_, O_CLOEXEC), 0);
        if (does_ == Does::NeverAccepts) {
            // Queue connections until the kernel takes no more.
            for (int i = 0; i < 64; ++i) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                held_.push_back(fd);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) break;
            }
            return;
        }
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeListener() {
        ::close(stop_[1]);
        if (thread_.joinable()) thread_.join();
        for (int fd : held_)
            ::close(fd);
        ::close(stop_[0]);
        ::close(fd_);
    }
    FakeListener(const FakeListener&) = delete;
    FakeListener& operator=(const FakeListener&) = delete;

  private:
    // Waits for `fd` to be readable; false once the test is over.
    bool waitFor(int fd, int timeoutMs = -1) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        return ::poll(fds, 2, timeoutMs) > 0 && fds[1].revents == 0 && fds[0].revents != 0;
    }

    void serve() {
        if (!waitFor(fd_)) return;
        const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        held_.push_back(peer);
        if (does_ == Does::NeverReads) return;
        std::string request;
        char buffer[256];
        while (request.find('\n') == std::string::npos && waitFor(peer)) {
            const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        for (const auto& piece : pieces_) {
            ::send(peer, piece.data(), piece.size(), MSG_NOSIGNAL);
            if (waitFor(stop_[0], 30)) return;
        }
    }

    Does does_;
    std::vector<std::string> pieces_;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::vector<int> held_;
    std::thread thread_;
};

// A stale socket, as a killed instance leaves it.
void LeaveStaleSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = AddressOf(path);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(HandOverClientTest, EachListenerGetsItsAnswerWithinTheTimeouts) {
    using Does = FakeListener::Does;
    const HandOverTimeouts timeouts;
    const struct {
        const char* what;
        std::optional<Does> does; // nothing: no listener at all
        std::vector<std::string> pieces;
        HandOverAnswer expected;
        int waitsUpToMs; // the timeout that must end the ask
    } cases[] = {
        {"shown", Does::Answer, {"shown\n"}, HandOverAnswer::Shown, 0},
        {"yield", Does::Answer, {"yield\n"}, HandOverAnswer::Yielded, 0},
        {"an answer in pieces", Does::Answer, {"sh", "own", "\n"}, HandOverAnswer::Shown, 0},
        {"more after the answer", Does::Answer, {"yield\nshown\n"}, HandOverAnswer::Yielded, 0},
        {"garbage", Does::Answer, {"nope\n"}, HandOverAnswer::None, 0},
        {"garbage without an end", Does::Answer, {"shownshownshown"}, HandOverAnswer::None, 0},
        {"an answer cut short", Does::Answer, {"sho"}, HandOverAnswer::None, timeouts.readMs},
        {"no answer", Does::Answer, {}, HandOverAnswer::None, timeouts.readMs},
        {"a listener that never reads", Does::NeverReads, {}, HandOverAnswer::None, timeouts.readMs},
        {"a listener that never accepts", Does::NeverAccepts, {}, HandOverAnswer::None, timeouts.connectMs},
        {"no listener", std::nullopt, {}, HandOverAnswer::None, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        const std::string path = (folder / "instance.sock").string();
        std::future<HandOverAnswer> asked; // outlives the listener, which lets the ask go at the end
        std::optional<FakeListener> listener;
        if (c.does) listener.emplace(path, *c.does, c.pieces);
        asked = std::async(std::launch::async, [&] { return AskForWindow(path, "token_1"); });
        // Slack for a loaded machine; every listener holds its connection for longer.
        ASSERT_EQ(asked.wait_for(std::chrono::milliseconds(c.waitsUpToMs) + 3s), std::future_status::ready)
            << "still waiting past its timeout";
        EXPECT_EQ(asked.get(), c.expected);
    }
}

TEST(HandOverClientTest, AStaleSocketOrAPathThatCannotBeASocketIsNoAnswer) {
    test::TempFolder folder;
    const std::string stale = (folder / "instance.sock").string();
    LeaveStaleSocket(stale);
    EXPECT_EQ(AskForWindow(stale, ""), HandOverAnswer::None);
    EXPECT_EQ(AskForWindow((folder / "plain").string(), ""), HandOverAnswer::None);
    folder.write("plain", "not a socket");
    EXPECT_EQ(AskForWindow((folder / "plain").string(), ""), HandOverAnswer::None);
    EXPECT_EQ(AskForWindow("", ""), HandOverAnswer::None);
    EXPECT_EQ(AskForWindow("/" + std::string(200, 'x'), ""), HandOverAnswer::None);
}

TEST(HandOverClientTest, TheRunningInstanceGetsTheTokenOrNoneWhenItCannotCarryOne) {
    test::TempFolder folder;
    const std::string path = (folder / "instance.sock").string();
    const std::string longest(kMaxHandOverRequest - kShowRequest.size() - kActivationTokenPrefix.size() - 1,
                              't');
    const struct {
        const char* what;
        std::string token;
        std::string received;
    } cases[] = {
        {"none", "", ""},
        {"a launcher's", "42_TIME7", "42_TIME7"},
        {"the longest that fits", longest, longest},
        {"one too long", longest + "t", ""},
        {"with a line break", "42\nshow", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::promise<std::string> received;
        std::string error;
        auto listener = YieldListener::Listen(
            path, kShowAnswer, true, [&](const std::string& token) { received.set_value(token); }, error);
        ASSERT_NE(listener, nullptr) << error;
        // The window is asked, shows itself, and so ends the start.
        EXPECT_EQ(AskForWindow(path, c.token), HandOverAnswer::Shown);
        auto token = received.get_future();
        ASSERT_EQ(token.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(token.get(), c.received);
    }
}

} // namespace
} // namespace tq580::platform
