#pragma once
// A later start's side of the hand-over socket (yield_listener.h serves it):
// asks the instance holding the session's lock for its window.
#include <string>
#include <string_view>

namespace tq580::platform {

enum class HandOverAnswer {
    None,   // nobody listens, or no answer in time, or words we do not know
    Shown,  // the window has shown itself: this start is done
    Yielded // the headless service steps aside: take the lock once it is gone
};

struct HandOverTimeouts {
    int connectMs = 500; // a listener whose queue is full
    int writeMs = 500;   // a listener that takes nothing in
    int readMs = 1000;   // each wait for more of the answer
};

// Sends kShowRequest on `socketPath`, with `activationToken` on a second line
// when it is not empty and fits that line, and reads the answer. Only a
// listener run by this user is asked.
HandOverAnswer AskForWindow(const std::string& socketPath, std::string_view activationToken,
                            const HandOverTimeouts& timeouts = {});

} // namespace tq580::platform
