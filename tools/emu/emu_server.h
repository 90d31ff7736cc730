#pragma once
// The socket side of tq580-emu: serves the emulated mouse (emu_device.h) to
// any number of clients over the protocol of platform/emu/emu_protocol.h.
#include <iosfwd>
#include <string>

namespace tq580::emu {

struct ServerOptions {
    std::string socketPath;
    std::string logPath; // empty: no log
    bool startUnplugged = false;
};

// Serves until SIGINT or SIGTERM, then removes its socket. Refuses to start
// (exit status 1, message on `err`) when another server answers on the
// socket, when the path is taken by something that is not a socket, or when
// the log cannot be opened; a stale socket file is replaced. Returns the exit
// status.
int RunServer(const ServerOptions& options, std::ostream& out, std::ostream& err);

} // namespace tq580::emu
