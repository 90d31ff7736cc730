#pragma once
// The warning dialog shown before a button's popup opens when no other button
// keeps the left click: its hot spots (0 confirm, 1 cancel, 2 the message,
// which takes no clicks), the hovered spot and the result a release gives.
#include "skin/hot_spot.h"
#include "skin/nav_key.h"
#include "skin/skin_files.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tq580 {

// Results of the dialog's modal run.
inline constexpr int kWarningConfirm = 1; // go on: the popup opens
inline constexpr int kWarningCancel = 2;  // Escape, close, or the cancel spot: nothing changes

// Hover values.
inline constexpr int kWarningHoverConfirm = 1; // over spot 0
inline constexpr int kWarningHoverCancel = 2;  // over spot 1

// 1 over spot 0, else 2 over spot 1, else NoHotSpot; spot 0 wins where the
// two overlap. Spots missing from the table contain nothing.
int WarningHoverAt(std::span<const HotSpot> spots, std::int32_t x, std::int32_t y);

// The spot drawn from the over picture for a hover value, if any.
std::optional<std::size_t> WarningSpotOfHover(int hover);

// The dialog's size: its mask's, else its normal picture's, else the box
// that holds every spot plus a margin of kWarningFallbackMargin, so the
// choices stay reachable when the skin lost its pictures.
inline constexpr std::int32_t kWarningFallbackMargin = 16;
SkinSize WarningDialogSize(std::optional<SkinSize> mask, std::optional<SkinSize> normal,
                           std::span<const HotSpot> spots);

// One dialog's hover and result. A dialog starts with nothing hovered: the
// first spot the cursor reaches lights.
class WarningDlgState {
  public:
    // True when the hovered spot changed (repaint the whole dialog).
    bool move(std::span<const HotSpot> spots, std::int32_t x, std::int32_t y);
    // The result a release at (x, y) ends the dialog with, or nothing (the
    // message, or no spot). The press before it is not looked at.
    std::optional<int> release(std::span<const HotSpot> spots, std::int32_t x, std::int32_t y);
    int hover() const { return hover_; }

    // The keyboard: the arrows and Tab move between the two choices (the
    // first key lands on cancel, the safe one), Home and End go to the first
    // and the second; Enter takes the hovered choice, Escape cancels.
    struct KeyResult {
        bool handled = false;
        bool repaint = false;
        std::optional<int> result; // the dialog ends with it
    };
    KeyResult key(NavKey key);

  private:
    int hover_ = NoHotSpot;
};

} // namespace tq580
