#pragma once
// The one description of the skin's layout: every hot spot of every skinned
// window with its rectangle, its labels in both languages and the kind of art
// drawn for it, the function names, the advanced page's control rectangles and
// the popup and dialog sizes. The pictures are drawn from it and the layout
// files written from it, so a rectangle moved here moves picture and hot spot
// together.
#include <array>
#include <string>
#include <vector>

namespace tq580::skingen {

// Window pixels.
struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    int right() const { return x + w; }
    int bottom() const { return y + h; }
    bool empty() const { return w <= 0 || h <= 0; }
    bool intersects(const Rect& o) const {
        return !empty() && !o.empty() && x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
    }
};

// What the picture shows inside a spot, in its normal, over and down states.
enum class Art {
    None,          // nothing of its own (unused index or a plain label)
    Caption,       // a heading or hint: the label only, the same in every state
    Button,        // push button
    AccentButton,  // the apply button: the call to action
    Tab,           // page tab; down = the page shown
    Profile,       // profile number; down = selected
    Language,      // language switch; down = the language in use
    Minimise,      // window minimise glyph
    Close,         // window close glyph
    FunctionField, // a mouse button's function field; `param` = button 0-7
    MousePart,     // a button of the drawn mouse, lit in the over picture; `param` = button 0-7
    Toggle,        // on/off switch; down = on
    Latch,         // labelled on/off button with an indicator light; down = on
    ActiveLed,     // marker of the active DPI step; down = active
    DpiCell,       // one cell of the DPI grid; `param` = step 0-3
    Option,        // radio-like option; down = chosen; `param` = its icon
    ScaleCell,     // one step of a scale of ten
    FireBar,       // the fire-time bar; down = filled
    ArrowUp,       // fire time up
    ArrowDown,     // fire time down
    Readout,       // a text display field (label set by the program)
    Counter,       // a small counter text (label set by the program)
    Preview,       // the lighting preview area
    Message,       // the warning text
};

struct Spot {
    int index = 0;
    std::string name; // field 0 of the entry: what the spot is for
    Rect rect;
    std::string en; // label, English file
    std::string cn; // label, Chinese file
    Art art = Art::None;
    int param = 0;
};

struct ControlDef {
    std::string section; // "EDIT" or "MACRODISPLAY"
    int key = 0;
    std::string name;
    Rect rect;
};

struct FunctionName {
    std::string en;
    std::string cn;
};

// A card: a framed panel that groups spots on a page.
struct Card {
    Rect rect;
};

inline constexpr int kWindowWidth = 800;
inline constexpr int kWindowHeight = 640;

// Popups: rows of equal height; the mask pictures are one row-pitch taller
// than rows x height so the last row's bottom border line exists.
inline constexpr int kMenuItemWidth = 192;
inline constexpr int kMenuItemHeight = 32;
inline constexpr int kMenuRows = 10;
inline constexpr int kSubMenuRows = 12;

inline constexpr int kWarningWidth = 432;
inline constexpr int kWarningHeight = 192;

struct Layout {
    std::vector<Spot> main;     // 124 entries, index = position
    std::vector<Spot> advanced; // 52
    std::vector<Spot> color;    // 13
    std::vector<Spot> warning;  // 3
    std::vector<ControlDef> controls;
    std::array<FunctionName, 55> functions; // [0] unused
    std::vector<Card> mainCards;
    std::vector<Card> advancedCards;
    std::vector<Card> colorCards;
};

const Layout& SkinLayoutTable();

// Mouse drawing anchor: the centre top of the body on the main page, and the
// colour page's larger copy inside the preview area.
struct MouseGeometry {
    double cx = 0;
    double top = 0;
    double scale = 1; // 1 = the main page's size
};
MouseGeometry MainPageMouse();

} // namespace tq580::skingen
