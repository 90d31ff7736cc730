#pragma once
// The link to the mouse: its two vendor collections found on the HID bus, one
// opened for reading button events and one for writing feature reports.
#include "model/ids.h"
#include "ports/hid_bus.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tq580 {

// Collections examined per discovery, in the bus's enumeration order.
inline constexpr std::size_t kMaxDiscoveredCollections = 100;

// The input and feature report buffers hold this many bytes; longer declared
// lengths are cut to it.
inline constexpr std::uint16_t kReportBufferSize = 256;

// The value a handle field holds when opening its collection failed. It points
// at a handle on which every operation fails at once (send false, read -1), so
// a caller that uses it by mistake loses the report and nothing else.
HidHandle* InvalidHidHandle();

// One per process, shared by the window thread (discovery, settings), the
// input reader and the macro player.
//
// Handle fields: nullptr = never opened, InvalidHidHandle() = opening failed,
// anything else = an open handle. Each length is stored (release) before its
// handle, so a thread that loads a handle (acquire) also sees its length.
// Handles are owned by the link and stay valid for its whole life, even after
// a later discovery replaces them, because another thread may still use them.
struct DeviceLink {
    std::atomic<std::uint8_t> connected{0};            // 1 when the last discovery found the mouse usable
    std::atomic<std::uint16_t> inputReportLength{0};   // bytes, report ID included, at most 256
    std::atomic<std::uint16_t> featureReportLength{0}; // bytes, report ID included, at most 256
    std::atomic<HidHandle*> readHandle{nullptr};       // input collection, opened for reading
    std::atomic<HidHandle*> writeHandle{nullptr};      // feature collection, opened for writing

    // Bumped (and notified) after every change of a handle field, and by
    // anyone who must wake a thread waiting for one (InputReader::stop).
    std::atomic<std::uint32_t> handleEpoch{0};

    // Guards devicePath and ownedHandles; discovery and event checks may run
    // on different threads.
    mutable std::mutex mutex;
    std::string devicePath; // interface path of the last interface whose ids matched
    bool searched = false;  // a discovery ran: the ids below are the ones looked for
    std::uint32_t searchedVendorId = 0;
    std::uint32_t searchedProductId = 0;
    std::vector<std::unique_ptr<HidHandle>> ownedHandles;
};

// Finds the mouse among the bus's collections (at most the first 100) and
// opens its input collection for reading and its feature collection for
// writing. Stops as soon as both were found; a collection that cannot be
// opened leaves InvalidHidHandle() in its field. A repeated discovery (after
// the mouse arrived again) opens fresh handles and replaces the old ones,
// cancelling the old read handle so a reader blocked on it moves over.
// Returns and stores in link.connected 1 when both collections of the mouse
// were found (opened or not), else 0.
std::uint8_t DiscoverMouse(DeviceLink& link, HidBus& bus, std::uint32_t vendorId, std::uint32_t productId);

// Whether an arrival or removal names the mouse's interface: the path equals
// link.devicePath, ignoring the case of the letters A-Z (false before the
// mouse was ever found), or, for an arrival after a discovery, the event
// carries the ids that discovery looked for (whatever the path).
bool IsMouseInterfaceEvent(const DeviceLink& link, const HidDeviceEvent& event);

// The interface path of the mouse, as last discovered (empty before).
std::string DevicePath(const DeviceLink& link);

} // namespace tq580
