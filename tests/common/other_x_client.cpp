/*
 * Checks and holds the X keyboard grab from a connection of its own, apart from the program's.
 * TryGrabKeyboard opens, grabs, ungrabs and closes at once; KeyboardHolder keeps its grab until
 * release() or destruction.
 */
#include "tests/common/other_x_client.h"

#include <X11/Xlib.h>

namespace tq580::test {

GrabAttempt TryGrabKeyboard(const std::string& display) {
    Display* other = XOpenDisplay(display.c_str());
    if (other == nullptr) return GrabAttempt::NoServer;
    const int status =
        XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    // Let a granted grab go at once, so the probe leaves the keyboard free.
    if (status == GrabSuccess) XUngrabKeyboard(other, CurrentTime);
    XCloseDisplay(other);
    if (status == GrabSuccess) return GrabAttempt::Granted;
    return status == AlreadyGrabbed ? GrabAttempt::HeldByAnother : GrabAttempt::OtherRefusal;
}

KeyboardHolder::KeyboardHolder(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    display_ = d;
    if (d == nullptr) return;
    holds_ = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
             GrabSuccess;
    // XSync makes the server act on the grab before the constructor returns, so the test's next
    // step already finds the keyboard held.
    XSync(d, False);
}

void KeyboardHolder::release() {
    if (!holds_) return;
    auto* d = static_cast<Display*>(display_);
    XUngrabKeyboard(d, CurrentTime);
    XSync(d, False);
    holds_ = false;
}

KeyboardHolder::~KeyboardHolder() {
    release();
    if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

} // namespace tq580::test
