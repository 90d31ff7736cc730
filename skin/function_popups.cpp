/*
 * Computes row geometry, labels and offsets for the button-function popup menu and its submenus,
 * and tracks their hover, press and choice in FunctionPopupState. The window feeds mouse moves,
 * presses, releases and navigation keys; the methods report whether to repaint and which plain row
 * or function code was chosen. A submenu opens in two steps: wantedGroup names the group under the
 * hovered heading, and the caller opens the window and then reports back through subMenuOpened or
 * subMenuClosed. close keeps the last chosen submenu code and the pending button spot for the
 * caller to read.
 */
#include "skin/function_popups.h"

#include <algorithm>

namespace tq580 {
namespace {

SubMenuGroup Of(const FunctionGroup& g) {
    return {g.headingRow, g.codeBase, g.rows, g.offsetRows};
}

// A mask of zero size gives empty geometry; otherwise rows share the height by integer division,
// so 300 pixels over 10 rows gives 30 each.
RowGeometry GeometryOf(SkinSize mask, int rows) {
    if (mask.width <= 0 || mask.height <= 0) return {};
    return {mask.width, mask.height / rows};
}

std::string_view NameAt(std::span<const std::string> names, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return {};
    return names[static_cast<std::size_t>(index)];
}

} // namespace

RowGeometry MenuRowGeometry(SkinSize menuMask) {
    return GeometryOf(menuMask, kMenuMaskRows);
}

RowGeometry SubMenuRowGeometry(SkinSize subMenuMask) {
    return GeometryOf(subMenuMask, kSubMenuMaskRows);
}

// Tries the mask size first, then the normal size, taking the first that yields nonzero width and
// height; a maskRows of 0 or less skips both and returns kFallbackRowGeometry.
RowGeometry ChooseRowGeometry(std::optional<SkinSize> mask, std::optional<SkinSize> normal, int maskRows) {
    for (const auto& size : {mask, normal}) {
        if (!size || maskRows <= 0) continue;
        const RowGeometry g = GeometryOf(*size, maskRows);
        if (g.itemWidth > 0 && g.itemHeight > 0) return g;
    }
    return kFallbackRowGeometry;
}

HotSpot RowRect(RowGeometry geometry, int row) {
    // Rows are 1-based: row 1 starts at y 0, row 3 at 2 × itemHeight.
    return {0, (row - 1) * geometry.itemHeight, geometry.itemWidth, geometry.itemHeight, {}};
}

std::int32_t PopupHeight(RowGeometry geometry, int rows) {
    if (rows <= 0) return 0;
    // One pixel is added to the rows' total: 5 rows of 20 give 101.
    return rows * geometry.itemHeight + 1;
}

std::optional<SubMenuGroup> GroupOfHeading(int row, int userMacroCount) {
    for (const FunctionGroup& g : {kMouseFunctionGroup, kMediaKeyGroup, kConstMacroGroup})
        if (row == g.headingRow) return Of(g);
    if (row != kUserMacroGroup.headingRow) return std::nullopt;
    // The user-macro group has as many rows as macros, clamped to 0..kMaxUserMacroRows. Its offset
    // of headingRow - count rows places its bottom row level with the heading: heading 12 with 3
    // macros gives offset 9.
    const int count = std::clamp(userMacroCount, 0, kMaxUserMacroRows);
    return SubMenuGroup{row, kUserMacroGroup.codeBase, count, kUserMacroGroup.headingRow - count};
}

PopupOffset SubMenuOffset(RowGeometry menu, const SubMenuGroup& group) {
    return {menu.itemWidth, group.offsetRows * menu.itemHeight};
}

std::string_view MenuRowLabel(std::span<const std::string> functionNames, int row) {
    return NameAt(functionNames, row);
}

std::string_view SubMenuRowLabel(const SubMenuGroup& group, int row,
                                 std::span<const std::string> functionNames,
                                 std::span<const std::string> userMacroNames) {
    // In the user-macro group, rows 1..n take their labels from userMacroNames; other rows and
    // groups use functionNames at codeBase + row.
    if (group.headingRow == kUserMacroGroup.headingRow && row >= 1 &&
        static_cast<std::size_t>(row) <= userMacroNames.size()) {
        return userMacroNames[static_cast<std::size_t>(row - 1)];
    }
    return NameAt(functionNames, group.codeBase + row);
}

bool NeedsLeftClickWarning(std::span<const std::int32_t> buttonFunctions, int button) {
    for (std::size_t i = 0; i < buttonFunctions.size(); ++i) {
        // The button being changed is skipped, so for button 0, {1,3,3} warns while {1,1,3}
        // doesn't.
        if (static_cast<int>(i) != button && buttonFunctions[i] == 1) return false;
    }
    return true;
}

void FunctionPopupState::open(int buttonSpot, int userMacroCount) {
    *this = FunctionPopupState{};
    pendingButtonSpot_ = buttonSpot;
    userMacroCount_ = userMacroCount;
    menuOpen_ = true;
}

void FunctionPopupState::close() {
    // Everything else is reset, but these two are kept so the caller can still read the result
    // once the popups are gone.
    const int code = lastSubMenuCode_;
    const int spot = pendingButtonSpot_;
    *this = FunctionPopupState{};
    lastSubMenuCode_ = code;
    pendingButtonSpot_ = spot;
}

bool FunctionPopupState::menuMove(RowGeometry geometry, std::int32_t x, std::int32_t y) {
    menuHover_ = HitRow(geometry.itemWidth, geometry.itemHeight, 1, kMenuHitRows, x, y);
    // Returns true only when the hovered row changes, so moves within one row cause no repaint.
    if (menuHover_ == lastMenuHover_) return false;
    lastMenuHover_ = menuHover_;
    return true;
}

void FunctionPopupState::menuPress() {
    menuHeld_ = true;
}

std::optional<int> FunctionPopupState::menuRelease(RowGeometry geometry, std::int32_t x, std::int32_t y) {
    menuHeld_ = false;
    // The press grabbed the mouse, so the release may come from anywhere: only
    // the row under the release point counts.
    const int row = HitRow(geometry.itemWidth, geometry.itemHeight, 1, kMenuHitRows, x, y);
    // Only plain rows give a choice here; heading rows open submenus and return nothing.
    if (row >= kFirstPlainRow && row <= kLastPlainRow) return row;
    return std::nullopt;
}

std::optional<SubMenuGroup> FunctionPopupState::wantedGroup() const {
    if (!menuOpen_) return std::nullopt;
    return GroupOfHeading(menuHover_, userMacroCount_);
}

void FunctionPopupState::subMenuOpened(const SubMenuGroup& group) {
    subMenuOpen_ = true;
    group_ = group;
    // With hover reset to NoHotSpot, the first move inside the new submenu always reports a
    // repaint.
    subMenuHover_ = NoHotSpot;
    lastSubMenuHover_ = NoHotSpot;
    subMenuHeld_ = false;
}

void FunctionPopupState::subMenuClosed() {
    subMenuOpen_ = false;
    group_ = {};
    subMenuHover_ = NoHotSpot;
    lastSubMenuHover_ = NoHotSpot;
    subMenuHeld_ = false;
}

bool FunctionPopupState::subMenuMove(RowGeometry geometry, std::int32_t x, std::int32_t y) {
    subMenuHover_ = HitRow(geometry.itemWidth, geometry.itemHeight, 1, group_.rows, x, y);
    if (subMenuHover_ == lastSubMenuHover_) return false;
    lastSubMenuHover_ = subMenuHover_;
    return true;
}

void FunctionPopupState::subMenuPress() {
    subMenuHeld_ = true;
}

std::optional<int> FunctionPopupState::subMenuRelease(RowGeometry geometry, std::int32_t x, std::int32_t y) {
    subMenuHeld_ = false;
    if (!subMenuOpen_) return std::nullopt;
    const int row = HitRow(geometry.itemWidth, geometry.itemHeight, 1, group_.rows, x, y);
    if (row == NoHotSpot) return std::nullopt;
    // The code is codeBase plus the 1-based row: codeBase 20 and row 3 give 23.
    lastSubMenuCode_ = group_.codeBase + row;
    return lastSubMenuCode_;
}

namespace {

// Row `row` of 1..rows moved by `key` (wrapping); nothing hovered yet counts
// as before the first row for Down and after the last for Up.
std::optional<int> MovedRow(int row, int rows, NavKey key) {
    if (rows <= 0) return std::nullopt;
    const bool none = row < 1 || row > rows;
    switch (key) {
    case NavKey::Down:
        // Down from the last row wraps to 1; Up from 1 gives (1 + rows - 2) % rows + 1 = rows, and
        // with 5 rows Up from 3 gives 2.
        return none ? 1 : row % rows + 1;
    case NavKey::Up:
        return none ? rows : (row + rows - 2) % rows + 1;
    case NavKey::Home:
        return 1;
    case NavKey::End:
        return rows;
    default:
        return std::nullopt;
    }
}

} // namespace

bool FunctionPopupState::hoverMenuRow(int row) {
    // Rows outside the menu, and the row already hovered, return false, so the caller repaints
    // only on a real change.
    if (!menuOpen_ || row < 1 || row > kMenuRows || row == menuHover_) return false;
    menuHover_ = lastMenuHover_ = row;
    return true;
}

std::optional<int> FunctionPopupState::chooseSubMenuRow(int row) {
    if (!subMenuOpen_ || row < 1 || row > group_.rows) return std::nullopt;
    lastSubMenuCode_ = group_.codeBase + row;
    return lastSubMenuCode_;
}

FunctionPopupState::KeyResult FunctionPopupState::key(NavKey key) {
    KeyResult result;
    if (!menuOpen_) return result;
    if (keyInSubMenu()) {
        result.handled = true;
        // Up, Down, Home and End move among the submenu rows; other keys go on to Activate,
        // Left/Escape or unhandled.
        if (const auto row = MovedRow(subMenuHover_, group_.rows, key)) {
            result.repaint = *row != subMenuHover_;
            subMenuHover_ = lastSubMenuHover_ = *row;
        } else if (key == NavKey::Activate) {
            lastSubMenuCode_ = group_.codeBase + subMenuHover_;
            result.chosen = lastSubMenuCode_;
        } else if (key == NavKey::Left || key == NavKey::Escape) {
            // Only the submenu hover is cleared; the submenu itself stays open.
            subMenuHover_ = lastSubMenuHover_ = NoHotSpot;
            result.repaint = true;
        } else {
            result.handled = false;
        }
        return result;
    }
    result.handled = true;
    if (const auto row = MovedRow(menuHover_, kMenuRows, key)) {
        result.repaint = *row != menuHover_;
        menuHover_ = lastMenuHover_ = *row;
    } else if (key == NavKey::Activate && menuHover_ >= kFirstPlainRow && menuHover_ <= kLastPlainRow) {
        result.chosen = menuHover_;
    } else if (key == NavKey::Activate || key == NavKey::Right) {
        // Into the group the hovered heading opened; a group without rows
        // (no user macros) has nothing to enter.
        if (subMenuOpen_ && group_.rows > 0 && group_.headingRow == menuHover_) {
            // Entering the submenu hovers its first row.
            subMenuHover_ = lastSubMenuHover_ = 1;
            result.repaint = true;
        }
    } else if (key == NavKey::Escape) {
        // Escape only asks the caller to close; no state changes here.
        result.close = true;
    } else {
        // Unhandled keys report handled false so the caller can use them elsewhere.
        result.handled = false;
    }
    return result;
}

} // namespace tq580
