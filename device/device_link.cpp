#include "device/device_link.h"

#include <algorithm>

namespace tq580 {

namespace {

// Stands for a collection that could not be opened: every operation fails.
class FailedHidHandle final : public HidHandle {
  public:
    bool sendFeatureReport(std::span<const std::uint8_t>) override { return false; }
    int readInputReport(std::span<std::uint8_t>) override { return -1; }
    void cancel() override {}
};

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::uint16_t CappedLength(std::uint16_t length) {
    return std::min(length, kReportBufferSize);
}

// Hands an opened handle to the link (a failed opening becomes the invalid
// handle); the returned pointer stays valid for the link's life.
HidHandle* Keep(DeviceLink& link, std::unique_ptr<HidHandle> handle) {
    if (!handle) return InvalidHidHandle();
    HidHandle* raw = handle.get();
    std::lock_guard lock(link.mutex);
    link.ownedHandles.push_back(std::move(handle));
    return raw;
}

void PublishHandle(DeviceLink& link, std::atomic<HidHandle*>& field, HidHandle* handle) {
    field.store(handle, std::memory_order_release);
    link.handleEpoch.fetch_add(1, std::memory_order_acq_rel);
    link.handleEpoch.notify_all();
}

} // namespace

HidHandle* InvalidHidHandle() {
    static FailedHidHandle failed;
    return &failed;
}

std::uint8_t DiscoverMouse(DeviceLink& link, HidBus& bus, std::uint32_t vendorId, std::uint32_t productId) {
    {
        std::lock_guard lock(link.mutex);
        link.searched = true;
        link.searchedVendorId = vendorId;
        link.searchedProductId = productId;
    }
    const std::vector<HidCollectionInfo> collections = bus.enumerate();
    const std::size_t examined = std::min(collections.size(), kMaxDiscoveredCollections);

    bool matched = false;
    bool inputFound = false;
    bool featureFound = false;
    for (std::size_t i = 0; i < examined && !(inputFound && featureFound); ++i) {
        const HidCollectionInfo& collection = collections[i];
        // Other devices are never opened: the ids come with the enumeration.
        if (collection.vendorId != vendorId || collection.productId != productId) continue;
        const bool vendor = collection.usage == kVendorCollectionUsage;
        const bool input = vendor && collection.usagePage == kInputUsagePage && !inputFound;
        const bool feature = vendor && collection.usagePage == kFeatureUsagePage && !featureFound;
        // The ids are only trusted from a collection that can be opened, as
        // a present device would be. The collections the link keeps are
        // opened once, for good; a query probe, released at once, only
        // tells a collection that is there but refuses that access (it is
        // kept as the invalid handle) from one that has gone.
        std::unique_ptr<HidHandle> handle;
        if (input || feature) handle = bus.open(collection, input ? HidAccess::Read : HidAccess::Write);
        if (!handle && !bus.open(collection, HidAccess::Query)) continue;

        matched = true;
        {
            std::lock_guard lock(link.mutex);
            link.devicePath = collection.path;
        }
        if (input) {
            inputFound = true;
            HidHandle* previous = link.readHandle.load(std::memory_order_acquire);
            link.inputReportLength.store(CappedLength(collection.inputReportLength),
                                         std::memory_order_release);
            PublishHandle(link, link.readHandle, Keep(link, std::move(handle)));
            // A reader blocked on the replaced handle must move to the new one.
            if (previous != nullptr) previous->cancel();
        } else if (feature) {
            featureFound = true;
            link.featureReportLength.store(CappedLength(collection.featureReportLength),
                                           std::memory_order_release);
            PublishHandle(link, link.writeHandle, Keep(link, std::move(handle)));
        }
    }

    const std::uint8_t connected = (matched && inputFound && featureFound) ? 1 : 0;
    link.connected.store(connected, std::memory_order_release);
    return connected;
}

bool IsMouseInterfaceEvent(const DeviceLink& link, const HidDeviceEvent& event) {
    std::lock_guard lock(link.mutex);
    if (event.kind == HidDeviceEvent::Kind::Arrival && link.searched &&
        (event.vendorId != 0 || event.productId != 0) && event.vendorId == link.searchedVendorId &&
        event.productId == link.searchedProductId)
        return true;
    const std::string& path = link.devicePath;
    if (path.empty() || path.size() != event.path.size()) return false;
    return std::equal(path.begin(), path.end(), event.path.begin(),
                      [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

std::string DevicePath(const DeviceLink& link) {
    std::lock_guard lock(link.mutex);
    return link.devicePath;
}

} // namespace tq580
