#pragma once
// The HidBus of tq580-emu: the program sees the emulated mouse as it would see
// the real one through hidraw.
//
// Contract:
//  - ConnectEmulatorBus(socket) returns nullptr when no tq580-emu answers on
//    `socket` or the one that answers runs as another user; otherwise a bus bound to that server for its
//    whole life.
//  - enumerate() lists the mouse's two vendor collections while it is plugged
//    and nothing while it is unplugged or when the server has gone. Paths are
//    "emu:<socket>/input" and "emu:<socket>/feature", stable for the server's
//    life; arrival and removal events carry the same paths, one event per
//    collection (input first).
//  - open() gives an independent open (its own connection to the server), or
//    nullptr when the mouse is unplugged, the server has gone or the path is
//    not one of this bus's. Query opens can neither read nor write, Read opens
//    only read, Write opens only send feature reports.
//  - readInputReport blocks until a report arrives; returns 0 once cancel()
//    was called, -1 when the mouse was unplugged (the open stays dead, as a
//    hidraw file does after removal), the server died, or the open cannot read.
//  - sendFeatureReport is synchronous: it returns when the mouse has taken
//    the report, false when it refused it or is gone. Safe to call from
//    several threads on one handle.
//  - Events are delivered on the bus's own thread. Once setEventHandler has
//    returned, the previous handler is no longer running and is not called
//    again; a handler may call setEventHandler itself. If the server dies, a
//    plugged mouse is reported removed; the bus then reconnects when a server
//    answers on the socket again and reports the mouse's arrival if plugged.
//    Do not destroy the bus from inside the handler.
#include "ports/hid_bus.h"

#include <memory>
#include <string>

namespace tq580 {

// `refusal` (when given) says why a server that answered was not used: it runs
// as another user.
std::unique_ptr<HidBus> ConnectEmulatorBus(const std::string& socketPath, std::string* refusal = nullptr);

// "tq580-emu.sock" in the user's private session folder (platform::SessionFolder);
// empty when there is none.
std::string DefaultEmulatorSocket();

} // namespace tq580
