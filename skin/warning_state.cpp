/*
 * Tracks which of the warning dialog's two choices is highlighted, by mouse or keyboard, and turns
 * a release or key into the dialog's result. Spot 0 is the confirm choice and spot 1 the cancel
 * choice; hover_ holds the matching kWarningHover value or NoHotSpot. WarningDialogSize picks the
 * window size from the skin pictures or, lacking them, from the spots.
 */
#include "skin/warning_state.h"

#include <algorithm>

namespace tq580 {

int WarningHoverAt(std::span<const HotSpot> spots, std::int32_t x, std::int32_t y) {
    // Spot 0 is tested first, so confirm wins where the two overlap; a table with fewer spots
    // never hits the missing ones.
    if (spots.size() > 0 && Contains(spots[0], x, y)) return kWarningHoverConfirm;
    if (spots.size() > 1 && Contains(spots[1], x, y)) return kWarningHoverCancel;
    return NoHotSpot;
}

std::optional<std::size_t> WarningSpotOfHover(int hover) {
    if (hover == kWarningHoverConfirm) return 0;
    if (hover == kWarningHoverCancel) return 1;
    return std::nullopt;
}

SkinSize WarningDialogSize(std::optional<SkinSize> mask, std::optional<SkinSize> normal,
                           std::span<const HotSpot> spots) {
    // The mask picture's size is preferred over the normal picture's; a missing or zero-sized one
    // is skipped.
    for (const auto& size : {mask, normal}) {
        if (size && size->width > 0 && size->height > 0) return *size;
    }
    // Fallback: the furthest right and bottom edges of the spots with area, plus the margin,
    // clamped to 1..4096; with no usable spots the size is the margin alone, at least 1.
    std::int64_t right = 0;
    std::int64_t bottom = 0;
    for (const HotSpot& s : spots) {
        if (s.width <= 0 || s.height <= 0) continue;
        right = std::max<std::int64_t>(right, std::int64_t{s.x} + s.width);
        bottom = std::max<std::int64_t>(bottom, std::int64_t{s.y} + s.height);
    }
    // Kept to a window a screen can show.
    constexpr std::int64_t kMax = 4096;
    return {static_cast<std::int32_t>(std::clamp<std::int64_t>(right + kWarningFallbackMargin, 1, kMax)),
            static_cast<std::int32_t>(std::clamp<std::int64_t>(bottom + kWarningFallbackMargin, 1, kMax))};
}

bool WarningDlgState::move(std::span<const HotSpot> spots, std::int32_t x, std::int32_t y) {
    const int hover = WarningHoverAt(spots, x, y);
    // Returns whether the highlight changed, so the caller repaints only then.
    if (hover == hover_) return false;
    hover_ = hover;
    return true;
}

std::optional<int> WarningDlgState::release(std::span<const HotSpot> spots, std::int32_t x, std::int32_t y) {
    // The release position updates the highlight first, so the result is the choice under the
    // release, not the one under the press.
    move(spots, x, y);
    if (hover_ == kWarningHoverConfirm) return kWarningConfirm;
    if (hover_ == kWarningHoverCancel) return kWarningCancel;
    return std::nullopt;
}

WarningDlgState::KeyResult WarningDlgState::key(NavKey key) {
    KeyResult out;
    out.handled = true;
    switch (key) {
    case NavKey::Tab:
    case NavKey::BackTab:
    case NavKey::Up:
    case NavKey::Down:
    case NavKey::Left:
    case NavKey::Right:
        // Every movement key toggles between the two choices; from no highlight it goes to cancel.
        hover_ = hover_ == kWarningHoverCancel ? kWarningHoverConfirm : kWarningHoverCancel;
        out.repaint = true;
        break;
    case NavKey::Home:
    case NavKey::End:
        // Home picks confirm and End cancel; a repaint is asked only when that changes the
        // highlight.
        out.repaint = hover_ != (key == NavKey::Home ? kWarningHoverConfirm : kWarningHoverCancel);
        hover_ = key == NavKey::Home ? kWarningHoverConfirm : kWarningHoverCancel;
        break;
    case NavKey::Activate:
        // Activate with nothing highlighted gives no result but is still handled.
        if (hover_ == kWarningHoverConfirm) out.result = kWarningConfirm;
        if (hover_ == kWarningHoverCancel) out.result = kWarningCancel;
        break;
    case NavKey::Escape:
        // Escape cancels whatever is highlighted.
        out.result = kWarningCancel;
        break;
    }
    return out;
}

} // namespace tq580
