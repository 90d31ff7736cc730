#pragma once
// The HID bus: what the device link needs from the system's HID layer.
// Backends: hidraw through hidapi with a libudev monitor (platform/), and the
// socket client of tq580-emu (platform/emu/). Tests use either, or a fake.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tq580 {

// One top-level collection of a present HID interface.
struct HidCollectionInfo {
    std::string path; // interface path; arrival/removal events name the same path
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::uint16_t inputReportLength = 0;   // bytes, report ID included; 0 when the collection has none
    std::uint16_t featureReportLength = 0; // bytes, report ID included; 0 when the collection has none
};

// An open collection. Each open is independent, like a file handle: the
// reader and the writer of one device hold separate opens.
class HidHandle {
  public:
    virtual ~HidHandle() = default;

    // Sends one feature report; report[0] is the report ID. Returns false when
    // the device refused it or is gone.
    virtual bool sendFeatureReport(std::span<const std::uint8_t> report) = 0;

    // Blocks until one input report of this collection arrives and copies at
    // most buffer.size() bytes of it (report ID first). Returns the number of
    // bytes, 0 when woken by cancel(), -1 when the device is gone or failed.
    virtual int readInputReport(std::span<std::uint8_t> buffer) = 0;

    // Wakes a blocked readInputReport from any thread; every later read
    // returns 0 at once.
    virtual void cancel() = 0;
};

enum class HidAccess { Query, Read, Write };

struct HidDeviceEvent {
    enum class Kind { Arrival, Removal };
    Kind kind = Kind::Arrival;
    std::string path; // the interface path, as in HidCollectionInfo::path
    // An arrival's ids when the bus knows them (0, 0 otherwise): a mouse plugged
    // in again may come back under another path.
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
};

class HidBus {
  public:
    virtual ~HidBus() = default;

    // The collections present now, in a stable order.
    virtual std::vector<HidCollectionInfo> enumerate() = 0;

    // Opens one collection; nullptr when it cannot be opened.
    virtual std::unique_ptr<HidHandle> open(const HidCollectionInfo& collection, HidAccess access) = 0;

    // Arrival and removal notifications, delivered on a thread of the bus.
    // Setting a handler replaces the previous one; an empty one stops delivery.
    using EventHandler = std::function<void(const HidDeviceEvent&)>;
    virtual void setEventHandler(EventHandler handler) = 0;
};

} // namespace tq580
