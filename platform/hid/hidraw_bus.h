#pragma once
// The HID bus of a Linux machine: hidraw nodes found through hidapi, split
// into their top-level collections by their report descriptors, and a libudev
// monitor for arrival and removal of hidraw nodes.
//
// Contract, beyond HidBus:
// - enumerate(): every top-level collection of every hidraw node, nodes in
//   NodePathLess order, collections in descriptor order. A node whose
//   descriptor cannot be read is listed once with hidapi's usage and no report
//   lengths. Paths are the nodes ("/dev/hidrawN"); events name the same.
// - open(Query) needs no access rights, only the node to exist; Read opens
//   the node read-only and delivers only the input reports of the opened
//   collection (by report ID when the node carries several collections);
//   Write opens it through hidapi for feature reports. Each open is separate.
// - A read blocks in poll() on the node and an eventfd: cancel() wakes it at
//   once; a removed node makes it return -1.
// - Events are delivered on the bus's own monitor thread, started by the
//   first non-empty handler; after setEventHandler({}) returns no further
//   call is made. Without udev (containers) there are no events.
// - Opening a node needs read/write access to it: see 70-tq580.rules.
#include "ports/hid_bus.h"

#include <memory>

namespace tq580::platform {

std::unique_ptr<HidBus> MakeHidrawBus();

} // namespace tq580::platform
