#pragma once
// What a paint of the main window draws, as a list of steps in painting
// order: the page's normal picture as the frame, the state pieces copied
// from the over and down pictures (and the lighting preview's pictures),
// the DPI bars, then the labels. The window executes the steps; a change of
// state repaints only where the steps of two plans differ.
#include "common/colours.h"
#include "macros/macro_store.h"
#include "settings/mouse_settings.h"
#include "skin/skin_files.h"
#include "skin/skin_layout.h"
#include "skin/status_band.h"
#include "skin/ui_state.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq580 {

// The pictures a paint of the main window reads: the page's three
// (PicturesOfPage) and the lighting preview's blue and grey ones.
enum class PaintPicture : std::uint8_t { Normal, Over, Down, PreviewBlue, PreviewGray };

std::string_view PictureName(SkinPage page, PaintPicture picture);

struct PaintRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    friend auto operator<=>(const PaintRect&, const PaintRect&) = default;
};

enum class PaintKind : std::uint8_t {
    Copy, // the rectangle of `picture` to the same rectangle of the frame
    Fill, // the rectangle in `colour`
    Text, // `text` with its cell's top-left corner at rect.x, rect.y; rect is its extent
};

struct PaintStep {
    PaintKind kind = PaintKind::Copy;
    PaintRect rect;
    PaintPicture picture = PaintPicture::Normal;
    Rgb colour;
    std::string text; // UTF-8
    friend auto operator<=>(const PaintStep&, const PaintStep&) = default;
};

struct TextExtent {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
// Measures a UTF-8 text in the language's font.
using TextMeasure = std::function<TextExtent(std::string_view text)>;

// Everything a paint reads besides the layout and the interface state.
struct PaintInputs {
    const SkinLayout& layout;
    const UiState& ui;
    const MouseSettings& settings;
    const MacroStore& macros;
    SkinSize size;                 // the frame: the main mask's size
    std::uint8_t languageFlag = 0; // 0 Chinese, else English
    bool isRecording = false;
    int pressCount = 0;   // press lines of the event list
    int releaseCount = 0; // release lines of the event list
    // The running recording gets only the keys typed into the window.
    bool focusOnlyRecording = false;
    // The band telling what the last operation did; nothing: none shows.
    const BandMessage* band = nullptr;
    // The settings differ from the current profile as config.ini holds it
    // (marked on Apply, and on Save where it acts: the main page).
    bool settingsUnsaved = false;
    // The user macros differ from the macro file (marked on the macro
    // page's Save).
    bool macrosUnsaved = false;
};

// The label of button spot 25 + button: a user macro's name for codes 41-53,
// else the function's name; empty for codes outside 0-53.
std::string ButtonLabel(const SkinLayout& layout, const MacroStore& macros, ButtonFunctionCode code);

// The labels the program writes into advanced spots 4, 33, 43 and 44
// (record / stop, fire time, press and release counts), and into 42 while a
// recording gets only the window's keys (the notice replaces the editing
// hint); nothing for others.
std::optional<std::string> AdvancedLabelText(int index, const PaintInputs& in);

// Where the band goes: over the gap above the common bar's buttons, as wide
// as the bar (skin pixels).
PaintRect BandArea(const SkinLayout& layout);

// The mark of unsaved changes, drawn in the top right corner of a button.
inline constexpr std::string_view kUnsavedMark = "\u25CF"; // ●

// `text` as it fits into `width`: whole, or its longest prefix of whole
// code points that fits with "…" after it ("…" alone, or nothing, when even
// that is too wide).
std::string ElideText(std::string_view text, std::int32_t width, const TextMeasure& measure);

std::vector<PaintStep> BuildPaintPlan(const PaintInputs& in, const TextMeasure& measure);

// The rectangles a plan of `page` may copy from `picture`, whatever the
// state: the whole frame for the normal picture; for the over and down
// pictures every spot of the page's table, and the common bar's on the other
// pages; the preview for the lighting preview's pictures. Only these parts
// of a picture need be kept decoded. Empty spots are left out.
std::vector<PaintRect> PictureAreas(const SkinLayout& layout, SkinPage page, PaintPicture picture,
                                    SkinSize size);

// Rectangles where two plans paint differently: the extent of every step
// that is in one plan and not in the other. Repainting them, every step that
// meets them drawn in order, turns a window showing `before` into `after`.
std::vector<PaintRect> ChangedAreas(const std::vector<PaintStep>& before,
                                    const std::vector<PaintStep>& after);

} // namespace tq580
