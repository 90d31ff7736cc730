#pragma once
// How the program's local sockets (the hand-over, the emulated mouse) name
// their address and whom they trust at the other end.
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace tq580::platform {

// The address of the socket at `path`; nothing when the path is empty or too
// long for one.
inline std::optional<sockaddr_un> UnixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The user the process at the other end of `fd` runs as; nothing when the
// kernel does not say.
inline std::optional<uid_t> PeerUid(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

// Whether the process at the other end of `fd` runs as this user.
inline bool PeerIsThisUser(int fd) {
    const auto peer = PeerUid(fd);
    return peer && *peer == ::geteuid();
}

} // namespace tq580::platform
