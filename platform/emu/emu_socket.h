#pragma once
// Blocking UNIX-socket helpers for the emulator protocol (emu_protocol.h),
// used by the bus backend and by `tq580-emu ctl`.
#include "platform/emu/emu_protocol.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace tq580::emu {

// True when `path` fits a UNIX socket address (sun_path, 107 bytes + NUL).
bool FitsSocketAddress(const std::string& path);

// A connected stream socket (close-on-exec), or -1 when nothing answers or
// when the process that serves `path` runs as another user (SO_PEERCRED): the
// emulated mouse receives the user's macro keystrokes, so only the user's own
// server is trusted. `refusal` (when given) then names the other user.
int ConnectUnixSocket(const std::string& path, std::string* refusal = nullptr);

// Writes one whole frame; never raises SIGPIPE. False when the peer is gone.
bool SendFrame(int fd, MessageType type, std::span<const std::uint8_t> payload = {});

// Reads frames from one blocking socket.
class FrameReader {
  public:
    enum class Result { Frame, Woken, Closed, TimedOut };

    explicit FrameReader(int fd) : fd_(fd) {}

    // Waits for the next frame. Returns Woken as soon as `wakeFd` (if not -1)
    // becomes readable (it is not drained), Closed on end of stream, an error
    // or a stream that breaks the framing, TimedOut after `timeoutMs`
    // milliseconds (-1 waits without limit).
    Result read(Frame& out, int wakeFd = -1, int timeoutMs = -1);

  private:
    int fd_;
    FrameDecoder decoder_;
};

// Sends one request and waits for the reply of type `expected`. Notifications
// (Input, Arrival, Removal) that arrive first are passed to `onOther` when
// given, else skipped. Nothing when the connection closes or breaks.
std::optional<Frame> Transact(int fd, FrameReader& reader, MessageType request,
                              std::span<const std::uint8_t> payload, MessageType expected,
                              const std::function<void(const Frame&)>& onOther = {});

} // namespace tq580::emu
