// HID report descriptors as a hidraw node hands them over: any bytes.
#include "device/report_descriptor.h"
#include "tests/fuzz/fuzz_input.h"

#include <algorithm>

using namespace tq580;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto descriptor = ParseReportDescriptor(std::span(data, size), &error);
    if (!descriptor) {
        // A rejected descriptor must always come with a reason in error.
        TQ580_FUZZ_CHECK(!error.empty());
        return 0;
    }
    for (const auto& collection : descriptor->collections) {
        const auto& ids = collection.inputReportIds;
        // Being sorted with no two equal neighbours means the ids are strictly ascending, so each
        // one is listed once.
        TQ580_FUZZ_CHECK(std::is_sorted(ids.begin(), ids.end()));
        TQ580_FUZZ_CHECK(std::adjacent_find(ids.begin(), ids.end()) == ids.end());
        // Zero never appears as a listed id.
        TQ580_FUZZ_CHECK(std::find(ids.begin(), ids.end(), 0) == ids.end());
        // A descriptor without report ids leaves every collection's id list empty.
        if (!descriptor->usesReportIds) TQ580_FUZZ_CHECK(ids.empty());
    }
    return 0;
}
