/*
 * Connects to the emulator's UNIX socket and exchanges protocol frames over it with blocking
 * calls. ConnectUnixSocket yields the descriptor, SendFrame writes each encoded frame whole, and
 * FrameReader keeps a FrameDecoder across calls, so bytes left over from one recv serve later
 * reads. Transact pairs one send with reads until the expected reply type arrives.
 */
#include "platform/emu/emu_socket.h"

#include "platform/unix_peer.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tq580::emu {

bool FitsSocketAddress(const std::string& path) {
    return platform::UnixAddress(path).has_value();
}

int ConnectUnixSocket(const std::string& path, std::string* refusal) {
    const auto address = platform::UnixAddress(path);
    if (!address) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        ::close(fd);
        return -1;
    }
    // The peer's uid must be known and equal this process's effective uid; otherwise the socket is
    // closed and -1 is returned.
    const auto peer = platform::PeerUid(fd);
    if (!peer || *peer != ::geteuid()) {
        ::close(fd);
        if (refusal != nullptr)
            *refusal = path + " is served by another user (uid " +
                       (peer ? std::to_string(*peer) : std::string("unknown")) + "); not using it";
        return -1;
    }
    return fd;
}

bool SendFrame(int fd, MessageType type, std::span<const std::uint8_t> payload) {
    const auto bytes = EncodeFrame(type, payload);
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the frame, hence the loop; MSG_NOSIGNAL turns a vanished peer
        // into an error return instead of SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

FrameReader::Result FrameReader::read(Frame& out, int wakeFd, int timeoutMs) {
    std::uint8_t chunk[1024];
    for (;;) {
        // Buffered frames come first: one recv can carry several frames, and polling before
        // draining them could block.
        if (auto frame = decoder_.next()) {
            out = std::move(*frame);
            return Result::Frame;
        }
        if (decoder_.broken()) return Result::Closed;
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const nfds_t count = wakeFd >= 0 ? 2 : 1;
        const int ready = ::poll(fds, count, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Result::Closed;
        }
        if (ready == 0) return Result::TimedOut;
        // The wake descriptor wins even when socket data is also ready.
        if (count == 2 && (fds[1].revents & POLLIN)) return Result::Woken;
        // An event on the socket without POLLIN, such as a hangup, still goes to recv, which then
        // reports the end of stream as 0 or an error.
        if (fds[0].revents == 0) continue;
        const ssize_t n = ::recv(fd_, chunk, sizeof(chunk), 0);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return Result::Closed;
        }
        if (n == 0) return Result::Closed;
        decoder_.feed(std::span(chunk, static_cast<std::size_t>(n)));
    }
}

std::optional<Frame> Transact(int fd, FrameReader& reader, MessageType request,
                              std::span<const std::uint8_t> payload, MessageType expected,
                              const std::function<void(const Frame&)>& onOther) {
    if (!SendFrame(fd, request, payload)) return std::nullopt;
    Frame frame;
    // With no wake descriptor and no timeout, read can only return Frame or Closed.
    while (reader.read(frame) == FrameReader::Result::Frame) {
        if (frame.type == expected) return frame;
        if (onOther) onOther(frame);
    }
    return std::nullopt;
}

} // namespace tq580::emu
