#pragma once
// USB identifiers of the supported mouse. An interface matches when its 16-bit
// vendor and product ids, widened to 32 bits, equal these.
#include <cstdint>

namespace tq580 {

// pid.codes (0x1209) with a product id from its block reserved for testing, so
// the pair can never name some other product that happens to be plugged in.
inline constexpr std::uint32_t kMouseVendorId = 0x1209;
inline constexpr std::uint32_t kMouseProductId = 0x0007;

} // namespace tq580
