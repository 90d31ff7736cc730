#pragma once
// Pure helpers of the hidraw bus: how one hidraw node, which carries every
// top-level collection of its USB interface, is split into collections, and
// which of the node's input reports belong to an opened collection.
#include "device/report_descriptor.h"
#include "ports/hid_bus.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tq580::platform {

// "/dev/hidraw3" -> "/sys/class/hidraw/hidraw3/device/report_descriptor";
// empty when the path does not name a hidraw node.
std::string ReportDescriptorSysfsPath(std::string_view devnode);

// Stable enumeration order of node paths: by name, with numbers compared by
// value (hidraw2 before hidraw10).
bool NodePathLess(std::string_view a, std::string_view b);

// One HidCollectionInfo per top-level collection of the node's descriptor.
std::vector<HidCollectionInfo> NodeCollections(const std::string& path, std::uint16_t vendorId,
                                               std::uint16_t productId, const ReportDescriptor& descriptor);

// The input reports a handle on one collection of a node delivers.
struct InputFilter {
    bool usesReportIds = false;
    bool hasInput = false;               // the collection declares input reports at all
    std::vector<std::uint8_t> reportIds; // when usesReportIds: the collection's input report IDs
};

// The filter of the collection(s) with this usage page and usage.
InputFilter InputFilterFor(const ReportDescriptor& descriptor, std::uint16_t usagePage, std::uint16_t usage);

// Places one report read from the node (as hidraw delivers it: ID first only
// when the descriptor uses IDs) into `out` with the report ID first, a 0 byte
// when there are no IDs, cut to out.size(). Returns the bytes placed, or 0
// when the report belongs to another collection of the node.
std::size_t FilterInputReport(const InputFilter& filter, std::span<const std::uint8_t> raw,
                              std::span<std::uint8_t> out);

// Removals of a node come from udev and from a read that fails on the open
// node, often both: only the first since the node's last arrival is passed on.
class RemovalOnce {
  public:
    // Whether `event` is to be delivered.
    bool pass(const HidDeviceEvent& event);

  private:
    std::vector<std::string> gone_; // nodes whose removal was delivered
};

} // namespace tq580::platform
