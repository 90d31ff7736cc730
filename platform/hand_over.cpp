/*
 * A later start asks the listening instance for its window. AskForWindow connects to the Unix
 * socket within a deadline and checks the peer runs as this user. It then switches to
 * non-blocking, sends the show request with an optional token line, and reads until a newline or
 * the length of the longer answer. Any failing step gives None; the answer's prefix picks Shown or
 * Yielded.
 */
#include "platform/hand_over.h"

#include "platform/unix_peer.h"
#include "platform/yield_listener.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace tq580::platform {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    // Rounds up and clamps at zero: 0.3 ms left gives 1, a passed deadline gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

class Socket {
  public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// A blocking connect waits while the listener's queue is full; the send
// timeout bounds that wait.
bool Connect(int fd, const sockaddr_un& address, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int left = MillisecondsLeft(deadline);
        if (left == 0) return false; // a zero timeout would wait without end
        // Example: 1500 ms left becomes {1 s, 500000 us}.
        const timeval wait{left / 1000, (left % 1000) * 1000};
        if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait) != 0) return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
        // Only an interrupted connect is retried, with the timeout set again to what is left.
        if (errno != EINTR) return false;
    }
}

// Waits for `events` on a non-blocking `fd`, at most `timeoutMs`.
bool Wait(int fd, short events, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        pollfd p{fd, events, 0};
        const int ready = ::poll(&p, 1, MillisecondsLeft(deadline));
        if (ready > 0) return true;
        // A poll that times out, including one given 0 ms, returns false.
        if (ready == 0 || errno != EINTR) return false;
    }
}

bool SendAll(int fd, std::string_view bytes, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte send or EAGAIN waits for room within the remaining time.
        if (n < 0 && errno != EAGAIN) return false;
        if (!Wait(fd, POLLOUT, MillisecondsLeft(deadline))) return false;
    }
    return true;
}

std::string RequestWords(std::string_view activationToken) {
    std::string request(kShowRequest);
    // A token the listener would refuse is left out rather than losing the window.
    if (activationToken.empty() || activationToken.find('\n') != std::string_view::npos) return request;
    std::string withToken = request;
    withToken.append(kActivationTokenPrefix).append(activationToken).push_back('\n');
    // A request with the token that exceeds kMaxHandOverRequest falls back to the plain request.
    return withToken.size() <= kMaxHandOverRequest ? withToken : request;
}

} // namespace

HandOverAnswer AskForWindow(const std::string& socketPath, std::string_view activationToken,
                            const HandOverTimeouts& timeouts) {
    const auto address = UnixAddress(socketPath);
    if (!address) return HandOverAnswer::None;
    // The socket is closed on every return path.
    const Socket socket;
    const int fd = socket.fd();
    if (fd < 0 || !Connect(fd, *address, timeouts.connectMs) || !PeerIsThisUser(fd))
        return HandOverAnswer::None;
    const int flags = ::fcntl(fd, F_GETFL);
    // After connecting, sends and reads are non-blocking and bounded by Wait.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return HandOverAnswer::None;
    if (!SendAll(fd, RequestWords(activationToken), timeouts.writeMs)) return HandOverAnswer::None;

    // The first line decides; no more than the longer answer is needed.
    const std::size_t enough = std::max(kShowAnswer.size(), kYieldAnswer.size());
    std::string answer;
    while (answer.find('\n') == std::string::npos && answer.size() < enough &&
           Wait(fd, POLLIN, timeouts.readMs)) {
        char buffer[64];
        // Never reads beyond the longer known answer; readMs bounds each wait, not the whole read.
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, enough - answer.size()), MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    if (answer.starts_with(kShowAnswer)) return HandOverAnswer::Shown;
    if (answer.starts_with(kYieldAnswer)) return HandOverAnswer::Yielded;
    return HandOverAnswer::None;
}

} // namespace tq580::platform
