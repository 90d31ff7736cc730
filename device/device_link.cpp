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

// Opens `collection` for `access` and hands the handle to the link; the
// returned pointer stays valid for the link's life.
HidHandle* OpenOwned(DeviceLink& link, HidBus& bus, const HidCollectionInfo& collection, HidAccess access) {
    std::unique_ptr<HidHandle> handle = bus.open(collection, access);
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
        {
            // The ids are only trusted from a collection that can be opened,
            // as a present device would be; the probe is released at once.
            std::unique_ptr<HidHandle> probe = bus.open(collection, HidAccess::Query);
            if (!probe) continue;
        }
        if (collection.vendorId != vendorId || collection.productId != productId) continue;

        matched = true;
        {
            std::lock_guard lock(link.mutex);
            link.devicePath = collection.path;
        }
        if (collection.usage != kVendorCollectionUsage) continue;

        if (collection.usagePage == kInputUsagePage && !inputFound) {
            inputFound = true;
            HidHandle* previous = link.readHandle.load(std::memory_order_acquire);
            link.inputReportLength.store(CappedLength(collection.inputReportLength),
                                         std::memory_order_release);
            PublishHandle(link, link.readHandle, OpenOwned(link, bus, collection, HidAccess::Read));
            // A reader blocked on the replaced handle must move to the new one.
            if (previous != nullptr) previous->cancel();
        } else if (collection.usagePage == kFeatureUsagePage && !featureFound) {
            featureFound = true;
            link.featureReportLength.store(CappedLength(collection.featureReportLength),
                                           std::memory_order_release);
            PublishHandle(link, link.writeHandle, OpenOwned(link, bus, collection, HidAccess::Write));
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
