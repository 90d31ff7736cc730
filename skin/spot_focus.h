#pragma once
// The keyboard on the main window's pages: which hot spots it visits and in
// what order, where an arrow key goes, and what Enter or Space does on the
// focused spot (the action a click there gives). The window hands the keys
// over and runs the actions; the focus lives in UiState, its mark is painted
// with the page (skin/page_paint.h).
//
// Tab visits every spot of the page in reading order, except that a group of
// choices (the profiles, the DPI columns of a step, the speeds...) is one stop:
// Tab lands on its chosen member, the arrows reach the others. The arrows go
// to the nearest spot in their direction; on the fire-time slider Left and
// Right change the time and Home and End set its ends.
#include "skin/main_spots.h"
#include "skin/nav_key.h"
#include "skin/spot_description.h"
#include "skin/ui_state.h"

#include <span>

namespace tq580 {

// One spot the keyboard visits, and its group of choices (0: alone).
struct FocusStop {
    SpotRef spot;
    int group = 0;
};

// The spots of `page` the keyboard visits, in Tab order: the bar's top row,
// the tabs and profiles, the page's own, then the bar's bottom row (its save,
// import and export only on the main page, where they act).
std::span<const FocusStop> FocusChain(SkinPage page);

// Whether `spot` is in the page's chain.
bool InFocusChain(SkinPage page, SpotRef spot);

struct [[nodiscard]] KeyResult {
    bool handled = false; // the page took the key (else it goes on to the window)
    bool repaint = false; // the focus or its mark changed
    SpotAction action;    // to run, as a click would
    PageSwitch page;      // a tab was activated
    bool wrapped = false; // Tab went past the last stop, or Shift+Tab before the first
};

// A key on the page. The first key that moves the focus shows the mark (a
// focus not in the page's chain counts as none: Tab starts at the first
// stop, Shift+Tab at the last, an arrow at the first). Enter or Space acts
// on the focused spot; Escape is not the page's.
KeyResult PageKey(UiState& ui, const SpotContext& context, NavKey key);

// What activating `spot` does on the page shown: the press action of the
// page's spots (a popup button opens its popup), the release action of the
// bar's, a tab shows its page.
KeyResult ActivateSpot(UiState& ui, SpotRef spot);

// A press of the mouse: the mark goes; the focus moves to the pressed spot
// when it is one the keyboard visits. Returns whether the mark was shown.
bool FocusFollowsPress(UiState& ui);

} // namespace tq580
