#pragma once
// A small HID report descriptor parser: the top-level collections of one
// interface with their usages, report IDs and report lengths. Enough to tell
// a node's vendor collections apart; not a general report decoder.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tq580 {

struct DescriptorCollection {
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    // Longest report of each kind in this collection, in bytes, with the
    // report ID byte (0 when the descriptor uses no IDs); 0 when there is none.
    std::uint16_t inputReportLength = 0;
    std::uint16_t outputReportLength = 0;
    std::uint16_t featureReportLength = 0;
    // Report IDs of the collection's input reports, ascending (empty when the
    // descriptor uses no IDs or the collection has no input report).
    std::vector<std::uint8_t> inputReportIds;
};

struct ReportDescriptor {
    bool usesReportIds = false;
    std::vector<DescriptorCollection> collections; // in descriptor order
};

// Parses a report descriptor. Returns nothing (and a reason in `error` when
// given) for a malformed one: truncated item, unbalanced collections, a main
// item outside any collection, a report ID of 0 (also a report field before
// the first Report ID when the descriptor uses IDs), absurd sizes.
std::optional<ReportDescriptor> ParseReportDescriptor(std::span<const std::uint8_t> descriptor,
                                                      std::string* error = nullptr);

} // namespace tq580
