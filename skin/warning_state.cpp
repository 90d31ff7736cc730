#include "skin/warning_state.h"

namespace tq580 {

int WarningHoverAt(std::span<const HotSpot> spots, std::int32_t x, std::int32_t y) {
    if (spots.size() > 0 && Contains(spots[0], x, y)) return kWarningHoverConfirm;
    if (spots.size() > 1 && Contains(spots[1], x, y)) return kWarningHoverCancel;
    return NoHotSpot;
}

std::optional<std::size_t> WarningSpotOfHover(int hover) {
    if (hover == kWarningHoverConfirm) return 0;
    if (hover == kWarningHoverCancel) return 1;
    return std::nullopt;
}

bool WarningDlgState::move(std::span<const HotSpot> spots, std::int32_t x, std::int32_t y) {
    const int hover = WarningHoverAt(spots, x, y);
    if (hover == hover_) return false;
    hover_ = hover;
    return true;
}

std::optional<int> WarningDlgState::release(std::span<const HotSpot> spots, std::int32_t x, std::int32_t y) {
    move(spots, x, y);
    if (hover_ == kWarningHoverConfirm) return kWarningConfirm;
    if (hover_ == kWarningHoverCancel) return kWarningCancel;
    return std::nullopt;
}

} // namespace tq580
