#include "platform/yield_listener.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tq580::platform {
namespace {

// A peer has this long to say what it wants; a silent one must not keep the
// service from answering the next.
constexpr int kRequestMs = 1000;

std::string Reason(int error) {
    return std::strerror(error);
}

} // namespace

std::unique_ptr<YieldListener> YieldListener::Start(const std::string& socketPath,
                                                    std::function<void()> yield, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        error = "no usable path for the hand-over socket";
        return nullptr;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = "cannot make the hand-over socket: " + Reason(errno);
        return nullptr;
    }
    // Only a socket is replaced; whoever left it held the lock we now hold.
    struct stat st {};
    if (::lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(socketPath.c_str());
    // The session folder is private already; the socket is the user's alone too.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!bound || ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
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
    return std::unique_ptr<YieldListener>(new YieldListener(socketPath, fd, stop, std::move(yield)));
}

YieldListener::YieldListener(std::string path, int listenFd, int stopFd, std::function<void()> yield)
    : path_(std::move(path)), listenFd_(listenFd), stopFd_(stopFd), yield_(std::move(yield)) {
    thread_ = std::thread([this] { run(); });
}

YieldListener::~YieldListener() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::close(listenFd_);
    ::close(stopFd_);
    ::unlink(path_.c_str());
}

void YieldListener::run() {
    bool yielded = false;
    for (;;) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents != 0) return;
        if (fds[1].revents == 0) continue;
        const int peer = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) continue;
        const bool asked = answer(peer);
        ::close(peer);
        if (asked && !yielded) {
            yielded = true;
            yield_();
        }
    }
}

// Reads one request from `peer`; true when it is this user's kShowRequest,
// which has then been answered.
bool YieldListener::answer(int peer) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        credentials.uid != ::geteuid())
        return false;
    std::string request;
    while (request.size() < kShowRequest.size()) {
        pollfd p{peer, POLLIN, 0};
        if (::poll(&p, 1, kRequestMs) != 1) return false;
        char buffer[16];
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // A start may add its activation token on a second line; that is the window's.
    const std::string_view rest =
        std::string_view(request).substr(std::min(request.size(), kShowRequest.size()));
    if (!request.starts_with(kShowRequest) ||
        !kActivationTokenPrefix.starts_with(rest.substr(0, kActivationTokenPrefix.size())))
        return false;
    return ::send(peer, kYieldAnswer.data(), kYieldAnswer.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(kYieldAnswer.size());
}

} // namespace tq580::platform
