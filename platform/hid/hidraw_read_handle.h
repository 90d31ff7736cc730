#pragma once
// The read side of an opened collection: blocking reads on a node's file
// descriptor that cancel() can wake from any thread.
#include "platform/hid/hidraw_collections.h"
#include "ports/hid_bus.h"

#include <functional>
#include <memory>

namespace tq580::platform {

// Takes ownership of `fd` (opened O_NONBLOCK; one read returns one report, as
// hidraw does). Reads wait in poll() on it and on an eventfd that cancel()
// signals; they return the reports `filter` accepts, 0 once cancelled, -1
// when the descriptor hangs up or fails. `gone` runs once, on the reading
// thread, at the first such failure (not after cancel()): a node that hangs up
// was unplugged even when no udev event says so. nullptr (fd closed) when no
// eventfd can be made.
std::unique_ptr<HidHandle> MakeNodeReadHandle(int fd, InputFilter filter, std::function<void()> gone = {});

} // namespace tq580::platform
