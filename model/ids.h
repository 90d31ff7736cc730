#pragma once
// Which mouse this is: its USB ids and its two vendor HID collections. An
// interface matches when its 16-bit vendor and product ids, widened to 32
// bits, equal these.
#include <cstdint>

namespace tq580 {

// pid.codes (0x1209) with a product id from its block reserved for testing, so
// the pair can never name some other product that happens to be plugged in.
inline constexpr std::uint32_t kMouseVendorId = 0x1209;
inline constexpr std::uint32_t kMouseProductId = 0x0007;

// Input collection (button events) and feature collection (settings and
// synthetic input) of the mouse.
inline constexpr std::uint16_t kInputUsagePage = 0xFF00;
inline constexpr std::uint16_t kFeatureUsagePage = 0xFF01;
inline constexpr std::uint16_t kVendorCollectionUsage = 0x0001;

} // namespace tq580
