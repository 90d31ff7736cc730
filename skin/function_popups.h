#pragma once
// The two levels of function-choice popups that open under a button's hot
// spot on the main page: their row geometry, the group table of the second
// level, and the hover and held state that decides what a press or release
// chooses. The widgets turn mouse events into these calls and paint the state.
//
// Row r (1-based) of a popup covers x in [0, itemWidth) and
// y in [(r - 1) * itemHeight, r * itemHeight). A popup of n rows is
// n * itemHeight + 1 pixels high: the strip below the last row belongs to the
// window but to no row.
#include "model/popup_groups.h"
#include "skin/hot_spot.h"
#include "skin/nav_key.h"
#include "skin/skin_files.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tq580 {

// Main hot spots 25-32 are the buttons 0-7 of the main page.
inline constexpr int kFirstButtonSpot = 25;
inline constexpr int kLastButtonSpot = 32;

inline constexpr int kMenuRows = 10;        // rows of the first level
inline constexpr int kMenuMaskRows = 10;    // "/menu_mask.jpg" holds this many rows
inline constexpr int kSubMenuMaskRows = 12; // "/advanced menu_mask.jpg" holds this many rows
inline constexpr int kMenuHitRows = 12;     // rows hit-tested in the first level (11, 12 lie outside it)
inline constexpr int kMaxUserMacroRows = kUserMacroGroup.rows;

struct RowGeometry {
    std::int32_t itemWidth = 0;
    std::int32_t itemHeight = 0;
    friend bool operator==(const RowGeometry&, const RowGeometry&) = default;
};

// Item width = mask width, item height = mask height / rows (integer division).
RowGeometry MenuRowGeometry(SkinSize menuMask);
RowGeometry SubMenuRowGeometry(SkinSize subMenuMask);

// The rows of a popup whose mask holds `maskRows` rows: from the mask's size,
// else from the normal picture's (the pictures of a popup share one size),
// else kFallbackRowGeometry, so a skin that lost its pictures still leaves
// every function choosable.
inline constexpr RowGeometry kFallbackRowGeometry{160, 24};
RowGeometry ChooseRowGeometry(std::optional<SkinSize> mask, std::optional<SkinSize> normal, int maskRows);

// The rectangle of row r (1-based).
HotSpot RowRect(RowGeometry geometry, int row);

// Height of a popup of `rows` rows: rows * itemHeight + 1, or 0 for no rows.
std::int32_t PopupHeight(RowGeometry geometry, int rows);

// The groups the first level's headings open.
struct SubMenuGroup {
    int headingRow = 0; // 7-10
    int codeBase = 0;   // row d chooses codeBase + d
    int rows = 0;       // rows of the second level
    int offsetRows = 0; // top of the second level from the first level's top, in first-level rows
    friend bool operator==(const SubMenuGroup&, const SubMenuGroup&) = default;
};

// Heading 7: codes 11-16; 8: codes 21-30; 9: user macros 41 .. 40 + count;
// 10: codes 31-38. The user-macro group has `userMacroCount` rows (clamped to
// 0-12) and sits so that its last row is level with its heading. Any other row
// opens no group.
std::optional<SubMenuGroup> GroupOfHeading(int row, int userMacroCount);

// Where the second level's top-left corner lies relative to the first level's:
// (first-level itemWidth, offsetRows * first-level itemHeight).
struct PopupOffset {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    friend bool operator==(const PopupOffset&, const PopupOffset&) = default;
};
PopupOffset SubMenuOffset(RowGeometry menu, const SubMenuGroup& group);

// Label of first-level row r: functionNames[r] (empty outside the table).
std::string_view MenuRowLabel(std::span<const std::string> functionNames, int row);
// Label of second-level row d: the user macro's name for the user-macro group
// (functionNames[40 + d] when no name is given for that slot), else
// functionNames[codeBase + d].
std::string_view SubMenuRowLabel(const SubMenuGroup& group, int row,
                                 std::span<const std::string> functionNames,
                                 std::span<const std::string> userMacroNames);

// True when no button other than `button` holds the left click (code 1); the
// button's own code is not looked at. Such a button is warned about before its
// popup opens.
bool NeedsLeftClickWarning(std::span<const std::int32_t> buttonFunctions, int button);

// State of the popups of one button, from the moment the first level opens
// until a choice or a close. Every popup starts clean: no row hovered, nothing
// held, so the first row the cursor reaches lights and a heading opens its
// group at once.
class FunctionPopupState {
  public:
    // A first level opens for main hot spot `buttonSpot` (25-32).
    void open(int buttonSpot, int userMacroCount);
    // Every popup is gone.
    void close();

    bool menuOpen() const { return menuOpen_; }
    int pendingButtonSpot() const { return pendingButtonSpot_; }
    int button() const { return pendingButtonSpot_ - kFirstButtonSpot; }

    // First level. A move gives true when the hovered row changed (repaint,
    // and the second level follows wantedGroup()).
    bool menuMove(RowGeometry geometry, std::int32_t x, std::int32_t y);
    void menuPress();
    // The release at (x, y): the code chosen (rows 1-6), or nothing for a
    // heading, the strip below the rows or a point outside. Held ends either way.
    std::optional<int> menuRelease(RowGeometry geometry, std::int32_t x, std::int32_t y);
    int menuHover() const { return menuHover_; }
    bool menuHeld() const { return menuHeld_; }

    // The group the second level should show while a heading is hovered.
    std::optional<SubMenuGroup> wantedGroup() const;

    // Second level.
    void subMenuOpened(const SubMenuGroup& group);
    void subMenuClosed();
    bool subMenuOpen() const { return subMenuOpen_; }
    const SubMenuGroup& subMenuGroup() const { return group_; }
    int subMenuRows() const { return group_.rows; }
    bool subMenuMove(RowGeometry geometry, std::int32_t x, std::int32_t y);
    void subMenuPress();
    // The code of the row under (x, y), or nothing on the strip below the last
    // row or outside the rows. Held ends either way.
    std::optional<int> subMenuRelease(RowGeometry geometry, std::int32_t x, std::int32_t y);
    int subMenuHover() const { return subMenuHover_; }
    bool subMenuHeld() const { return subMenuHeld_; }
    int lastSubMenuCode() const { return lastSubMenuCode_; }

    // The keyboard, which moves the same hover the pointer does. The first
    // level has it until a group is entered (Right or Enter on a heading
    // whose group is open); there Left or Escape go back to the heading.
    // Up and Down wrap around the rows; Enter chooses a row; Escape on the
    // first level closes every popup.
    struct KeyResult {
        bool handled = false;      // the key was the popups'
        bool repaint = false;      // a hover changed (the second level follows wantedGroup())
        std::optional<int> chosen; // the code chosen
        bool close = false;        // every popup closes without a choice
    };
    KeyResult key(NavKey key);
    // A row reached without the pointer (an assistive technology's action):
    // hovers first-level row 1-10 (true when that changed the hover), and
    // chooses second-level row d of the open group (nothing outside it).
    bool hoverMenuRow(int row);
    std::optional<int> chooseSubMenuRow(int row);
    // Whether the keyboard is in the second level.
    bool keyInSubMenu() const { return subMenuOpen_ && subMenuHover_ != NoHotSpot && group_.rows > 0; }

  private:
    int pendingButtonSpot_ = kFirstButtonSpot;
    int userMacroCount_ = 0;
    bool menuOpen_ = false;
    int menuHover_ = NoHotSpot;
    int lastMenuHover_ = NoHotSpot;
    bool menuHeld_ = false;
    bool subMenuOpen_ = false;
    SubMenuGroup group_;
    int subMenuHover_ = NoHotSpot;
    int lastSubMenuHover_ = NoHotSpot;
    bool subMenuHeld_ = false;
    int lastSubMenuCode_ = 0;
};

} // namespace tq580
