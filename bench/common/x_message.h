#pragma once
// X requests the benchmarks make as a window manager or a pager would.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace tq580::bench {

// The atom called `name`; XCB_ATOM_NONE when the server gives none.
inline xcb_atom_t InternAtom(xcb_connection_t* x, const char* name) {
    auto* reply = xcb_intern_atom_reply(
        x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// A client message of `type` about `window` with `first` and the current time
// as its data, sent to `destination` for the clients selecting `eventMask`
// there, and flushed.
inline void SendClientMessage(xcb_connection_t* x, xcb_window_t destination, std::uint32_t eventMask,
                              xcb_window_t window, xcb_atom_t type, std::uint32_t first) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    message.data.data32[0] = first;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x, 0, destination, eventMask, reinterpret_cast<const char*>(&message));
    xcb_flush(x);
}

} // namespace tq580::bench
