#include "platform/hid/hidraw_collections.h"

#include <algorithm>

namespace tq580::platform {

namespace {

constexpr std::string_view kNodePrefix = "/dev/";
constexpr std::string_view kNodeName = "hidraw";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

std::string ReportDescriptorSysfsPath(std::string_view devnode) {
    if (!devnode.starts_with(kNodePrefix)) return {};
    const std::string_view name = devnode.substr(kNodePrefix.size());
    if (!name.starts_with(kNodeName) || name.size() == kNodeName.size()) return {};
    if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kNodeName.size()), name.end(), IsDigit))
        return {};
    return "/sys/class/hidraw/" + std::string(name) + "/device/report_descriptor";
}

bool NodePathLess(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsDigit(b[ej]))
                ++ej;
            // Compare the runs as numbers without converting: leading zeros
            // aside, the longer run is the larger value.
            std::string_view na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
            while (na.size() > 1 && na.front() == '0')
                na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0')
                nb.remove_prefix(1);
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;
}

std::vector<HidCollectionInfo> NodeCollections(const std::string& path, std::uint16_t vendorId,
                                               std::uint16_t productId, const ReportDescriptor& descriptor) {
    std::vector<HidCollectionInfo> collections;
    collections.reserve(descriptor.collections.size());
    for (const DescriptorCollection& c : descriptor.collections)
        collections.push_back(
            {path, vendorId, productId, c.usagePage, c.usage, c.inputReportLength, c.featureReportLength});
    return collections;
}

InputFilter InputFilterFor(const ReportDescriptor& descriptor, std::uint16_t usagePage, std::uint16_t usage) {
    InputFilter filter;
    filter.usesReportIds = descriptor.usesReportIds;
    for (const DescriptorCollection& c : descriptor.collections) {
        if (c.usagePage != usagePage || c.usage != usage || c.inputReportLength == 0) continue;
        filter.hasInput = true;
        filter.reportIds.insert(filter.reportIds.end(), c.inputReportIds.begin(), c.inputReportIds.end());
    }
    std::sort(filter.reportIds.begin(), filter.reportIds.end());
    filter.reportIds.erase(std::unique(filter.reportIds.begin(), filter.reportIds.end()),
                           filter.reportIds.end());
    return filter;
}

std::size_t FilterInputReport(const InputFilter& filter, std::span<const std::uint8_t> raw,
                              std::span<std::uint8_t> out) {
    if (!filter.hasInput || raw.empty() || out.empty()) return 0;
    if (filter.usesReportIds) {
        if (!std::binary_search(filter.reportIds.begin(), filter.reportIds.end(), raw[0])) return 0;
        const std::size_t n = std::min(raw.size(), out.size());
        std::copy_n(raw.begin(), n, out.begin());
        return n;
    }
    out[0] = 0;
    const std::size_t n = std::min(raw.size(), out.size() - 1);
    std::copy_n(raw.begin(), n, out.begin() + 1);
    return n + 1;
}

bool RemovalOnce::pass(const HidDeviceEvent& event) {
    const auto known = std::find(gone_.begin(), gone_.end(), event.path);
    if (event.kind == HidDeviceEvent::Kind::Arrival) {
        if (known != gone_.end()) gone_.erase(known);
        return true;
    }
    if (known != gone_.end()) return false;
    gone_.push_back(event.path);
    return true;
}

} // namespace tq580::platform
