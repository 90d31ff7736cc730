/*
 * Serves a Unix stream socket on one background thread that answers hand-over requests from peers
 * of the same user. Listen binds and chmods the socket and makes an eventfd; the constructor
 * starts run, and the destructor signals the eventfd, joins the thread and unlinks the path. run
 * polls the stop eventfd, the listening socket and each pending peer, and collects each peer's
 * bytes until ParseRequest decides. It answers a valid Show and calls the callback, at most once
 * when once_ is set.
 */
#include "platform/yield_listener.h"

#include "platform/unix_peer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tq580::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Connections the kernel queues while the listener is busy or out of descriptors.
constexpr int kBacklog = 64;
// After running out of descriptors, accepting waits this long before trying
// again; the pending peers stay queued meanwhile.
constexpr int kAcceptPauseMs = 100;

std::string Reason(int error) {
    return std::strerror(error);
}

// Incomplete keeps a peer waiting for more bytes; Show and Invalid both end it.
enum class Request { Incomplete, Show, Invalid };

// Reads what a peer sent so far: kShowRequest, optionally followed by one
// line kActivationTokenPrefix + token. A start writes its request at once,
// so kShowRequest alone is complete.
Request ParseRequest(const std::string& bytes, std::string& token) {
    // A short prefix of kShowRequest may still grow into the full request; anything else is
    // refused at once.
    if (bytes.size() < kShowRequest.size())
        return kShowRequest.starts_with(bytes) ? Request::Incomplete : Request::Invalid;
    if (!bytes.starts_with(kShowRequest)) return Request::Invalid;
    const std::string_view rest = std::string_view(bytes).substr(kShowRequest.size());
    if (rest.empty()) return Request::Show;
    const auto end = rest.find('\n');
    if (end == std::string_view::npos) {
        // Without a newline, the request may only grow to kMaxHandOverRequest bytes in total,
        // which bounds each peer's buffer.
        if (bytes.size() >= kMaxHandOverRequest) return Request::Invalid;
        const auto head = rest.substr(0, kActivationTokenPrefix.size());
        return kActivationTokenPrefix.starts_with(head) ? Request::Incomplete : Request::Invalid;
    }
    // Exactly one line must follow: any text after its newline, or a line without the prefix, is
    // Invalid. For example, kShowRequest + kActivationTokenPrefix + "abc\n" yields the token
    // "abc".
    if (end + 1 != rest.size() || !rest.starts_with(kActivationTokenPrefix)) return Request::Invalid;
    token = std::string(rest.substr(kActivationTokenPrefix.size(), end - kActivationTokenPrefix.size()));
    return Request::Show;
}

struct Peer {
    int fd;
    Clock::time_point deadline;
    std::string request;
};

// Rounds up, so a poll timeout never ends before `when`; a time already past gives 0, an immediate
// poll.
int MillisecondsUntil(Clock::time_point when, Clock::time_point now) {
    if (when <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(when - now).count());
}

} // namespace

std::unique_ptr<YieldListener> YieldListener::Start(const std::string& socketPath,
                                                    std::function<void()> yield, std::string& error) {
    // The start-up mode: once is set, kYieldAnswer is sent, and the activation token is dropped.
    return Listen(
        socketPath, kYieldAnswer, true, [yield = std::move(yield)](const std::string&) { yield(); }, error);
}

std::unique_ptr<YieldListener> YieldListener::Listen(const std::string& socketPath, std::string_view answer,
                                                     bool once, RequestCallback onRequest, std::string& error,
                                                     int requestMs) {
    const auto address = UnixAddress(socketPath);
    if (!address) {
        error = "no usable path for the hand-over socket";
        return nullptr;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = "cannot make the hand-over socket: " + Reason(errno);
        return nullptr;
    }
    // Only a socket is replaced; whoever left it held the lock we now hold.
    struct stat st {};
    if (::lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(socketPath.c_str());
    // The session folder is private already; the socket is the user's alone too.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    // errno still belongs to whichever of bind, chmod or listen failed first, since the chain
    // stops there.
    if (!bound || ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, kBacklog) != 0) {
        error = "cannot listen on " + socketPath + ": " + Reason(errno);
        ::close(fd);
        if (bound) ::unlink(socketPath.c_str());
        return nullptr;
    }
    const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop < 0) {
        error = "cannot listen on " + socketPath + ": " + Reason(errno);
        ::close(fd);
        ::unlink(socketPath.c_str());
        return nullptr;
    }
    return std::unique_ptr<YieldListener>(
        new YieldListener(socketPath, fd, stop, answer, once, std::move(onRequest), requestMs));
}

YieldListener::YieldListener(std::string path, int listenFd, int stopFd, std::string_view answer, bool once,
                             RequestCallback onRequest, int requestMs)
    : path_(std::move(path)), listenFd_(listenFd), stopFd_(stopFd), answer_(answer), once_(once),
      requestMs_(requestMs), onRequest_(std::move(onRequest)) {
    thread_ = std::thread([this] { run(); });
}

YieldListener::~YieldListener() {
    const std::uint64_t one = 1;
    // Any value makes the eventfd readable; run sees it on its next poll and leaves, so join
    // returns.
    [[maybe_unused]] const auto written = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::close(listenFd_);
    ::close(stopFd_);
    ::unlink(path_.c_str());
}

void YieldListener::run() {
    std::vector<Peer> peers;
    bool answered = false;
    Clock::time_point acceptAgain{};
    // Closes and removes peer i, shifting the later peers down one index.
    auto drop = [&](std::size_t i) {
        ::close(peers[i].fd);
        peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i));
    };
    for (;;) {
        auto now = Clock::now();
        const bool accepting = now >= acceptAgain;
        // poll ignores a -1 descriptor, so during an accept pause the listening socket is left out
        // while the stop eventfd and the peers are still watched.
        std::vector<pollfd> fds{{stopFd_, POLLIN, 0}, {accepting ? listenFd_ : -1, POLLIN, 0}};
        // The timeout is the nearest of the pause end and each peer's deadline; it stays -1,
        // waiting forever, when there is neither.
        int timeout = accepting ? -1 : MillisecondsUntil(acceptAgain, now);
        for (const auto& peer : peers) {
            fds.push_back({peer.fd, POLLIN, 0});
            const int left = MillisecondsUntil(peer.deadline, now);
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) break;

        // Requests first: a peer that has spoken is answered before anyone
        // new can take its place.
        now = Clock::now();
        // Walks backwards because drop shifts later entries; fds[2 + i] still matches peers[i],
        // since nothing is added until the accept step.
        for (std::size_t i = peers.size(); i-- > 0;) {
            auto& peer = peers[i];
            if (fds[2 + i].revents == 0) {
                if (now >= peer.deadline) drop(i);
                continue;
            }
            char buffer[256];
            const ssize_t n = ::recv(peer.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) {
                drop(i);
                continue;
            }
            peer.request.append(buffer, static_cast<std::size_t>(n));
            std::string token;
            const Request request = ParseRequest(peer.request, token);
            if (request == Request::Incomplete) continue;
            // The callback depends on the whole answer having been sent; a short or failed send
            // still drops the peer but calls nothing.
            const bool asked = request == Request::Show &&
                               ::send(peer.fd, answer_.data(), answer_.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
                                   static_cast<ssize_t>(answer_.size());
            drop(i);
            // With once_ set, only the first answered request calls onRequest_; later valid
            // requests still get the answer.
            if (asked && !(once_ && answered)) {
                answered = true;
                onRequest_(token);
            }
        }

        if (fds[1].revents == 0) continue;
        // At most kMaxPeers accepts per round, so the loop returns to poll, and to the stop
        // eventfd, after a bounded batch.
        for (int taken = 0; taken < kMaxPeers; ++taken) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                // Out of descriptors or memory: the peer stays queued; the
                // listener pauses instead of spinning on it.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    acceptAgain = Clock::now() + std::chrono::milliseconds(kAcceptPauseMs);
                break;
            }
            // Peers of another user, or peers whose credentials the kernel does not give, are
            // closed unread.
            if (!PeerIsThisUser(fd)) {
                ::close(fd);
                continue;
            }
            // When the list is full, the oldest peer, at index 0 since new ones are appended,
            // gives way to the newest.
            if (peers.size() >= static_cast<std::size_t>(kMaxPeers)) drop(0); // the oldest
            peers.push_back({fd, Clock::now() + std::chrono::milliseconds(requestMs_), {}});
        }
    }
    // Reached on stop or on a poll failure other than EINTR; peers still waiting are closed
    // unanswered.
    for (const auto& peer : peers)
        ::close(peer.fd);
}

} // namespace tq580::platform
