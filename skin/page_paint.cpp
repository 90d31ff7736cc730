/*
 * Turns the window's state into an ordered paint plan of steps: copies from a page's normal, over
 * or down picture, colour fills, and text runs, each with a target rectangle. BuildPaintPlan runs
 * the painters in a fixed order, and each later step draws over earlier ones. All steps go through
 * PlanBuilder, which drops empty rectangles and measures text with the caller's TextMeasure.
 * ChangedAreas compares two plans to find what to redraw, PictureAreas tells where each picture
 * variant is read, and BandArea and ElideText place and shorten the message band.
 */
#include "skin/page_paint.h"

#include "common/language.h"
#include "macros/recorder.h"
#include "skin/main_spots.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <span>

namespace tq580 {
namespace {

PaintRect RectOf(const HotSpot& spot) {
    return {spot.x, spot.y, spot.width, spot.height};
}

// Collects steps in call order. It holds the measure by reference, so the measure must outlive the
// builder.
class PlanBuilder {
  public:
    explicit PlanBuilder(const TextMeasure& measure) : measure_(measure) {}

    void copy(const HotSpot& spot, PaintPicture picture) { copy(RectOf(spot), picture); }
    void copy(const PaintRect& rect, PaintPicture picture) {
        if (rect.empty()) return;
        // A copy takes the same rectangle from the chosen picture that it covers in the window.
        steps_.push_back({PaintKind::Copy, rect, picture, {}, {}});
    }
    void fill(const PaintRect& rect, Rgb colour) {
        if (rect.empty()) return;
        steps_.push_back({PaintKind::Fill, rect, PaintPicture::Normal, colour, {}});
    }
    // Centred in the spot, each halving truncated toward zero.
    void centred(const HotSpot& spot, const std::string& text, Rgb colour) {
        if (text.empty()) return;
        // The text step's rectangle is the measured extent at its origin, so ChangedAreas sees the
        // text's real area.
        const TextExtent extent = measure_(text);
        const TextOrigin origin = CentreText(spot, extent.width, extent.height);
        steps_.push_back({PaintKind::Text,
                          {origin.x, origin.y, extent.width, extent.height},
                          PaintPicture::Normal,
                          colour,
                          text});
    }
    // Left-aligned 5 pixels in, centred vertically.
    void leftAligned(const HotSpot& spot, const std::string& text, Rgb colour) {
        if (text.empty()) return;
        const TextExtent extent = measure_(text);
        const TextOrigin origin = CentreText(spot, extent.width, extent.height);
        // Only x differs from centred: the text starts 5 pixels right of the spot's left edge.
        steps_.push_back({PaintKind::Text,
                          {spot.x + 5, origin.y, extent.width, extent.height},
                          PaintPicture::Normal,
                          colour,
                          text});
    }

    // Right-aligned 6 pixels in, centred vertically.
    void rightAligned(const HotSpot& spot, const std::string& text, Rgb colour) {
        if (text.empty()) return;
        const TextExtent extent = measure_(text);
        const TextOrigin origin = CentreText(spot, extent.width, extent.height);
        // The text ends 6 pixels before the spot's right edge: with spot x 100, width 80 and text
        // width 20, x is 100 + 80 - 6 - 20 = 154.
        steps_.push_back({PaintKind::Text,
                          {spot.x + spot.width - 6 - extent.width, origin.y, extent.width, extent.height},
                          PaintPicture::Normal,
                          colour,
                          text});
    }

    const TextMeasure& measure() const { return measure_; }
    // Hands the steps over by move; call it once, after the last step.
    std::vector<PaintStep> take() { return std::move(steps_); }

  private:
    const TextMeasure& measure_;
    std::vector<PaintStep> steps_;
};

// The table and hover index that the page's state pieces come from.
struct PageTable {
    std::span<const HotSpot> spots;
    std::int32_t hover;
};

// Any page not listed, Main included, falls to the main table.
std::span<const HotSpot> SpotsOfPage(const SkinLayout& layout, SkinPage page) {
    switch (page) {
    case SkinPage::Advanced:
        return layout.advancedSpots;
    case SkinPage::Color:
        return layout.colorSpots;
    case SkinPage::Main:
        break;
    }
    return layout.mainSpots;
}

// Pairs the current page's table with that page's own hover index, so an index is never looked up
// in another page's table.
PageTable TableOfPage(const PaintInputs& in) {
    const SkinPage page = in.ui.currentPage;
    return {SpotsOfPage(in.layout, page), page == SkinPage::Advanced ? in.ui.advancedHover
                                          : page == SkinPage::Color  ? in.ui.colorHover
                                                                     : in.ui.mainHover};
}

const HotSpot* SpotAt(std::span<const HotSpot> table, std::int64_t index) {
    // Compares in 64 bits, so a negative index or one past the end is rejected rather than
    // wrapped.
    if (index < 0 || index >= static_cast<std::int64_t>(table.size())) return nullptr;
    return &table[static_cast<std::size_t>(index)];
}

void PaintHover(PlanBuilder& plan, const PaintInputs& in) {
    const PageTable page = TableOfPage(in);
    const HotSpot* spot = SpotAt(page.spots, page.hover);
    // NoHotSpot and any index outside the table draw no hover.
    if (page.hover == NoHotSpot || spot == nullptr) return;
    // The fire-time bar is never drawn held.
    const bool held = in.ui.buttonHeld &&
                      !(in.ui.currentPage == SkinPage::Advanced && page.hover == advanced_spot::FireTimeBar);
    // While the button is held the hovered spot shows its down picture, otherwise its over
    // picture.
    plan.copy(*spot, held ? PaintPicture::Down : PaintPicture::Over);
}

void PaintMainState(PlanBuilder& plan, const PaintInputs& in) {
    using namespace main_spot;
    const auto& spots = in.layout.mainSpots;
    const MouseSettings& s = in.settings;
    // The active DPI step's selector is shown pressed.
    plan.copy(spots[FirstDpiActive + activeDpiStep(s)], PaintPicture::Down);
    for (std::size_t step = 0; step < DpiStepCount; ++step) {
        // The bar covers one cell more than the column index.
        const std::size_t first = FirstDpiGrid + DpiGridColumns * step;
        // Clamped to the last column, so the bar never runs into the next step's row: dpiSet 3
        // fills cells first through first + 3, four cells.
        const std::size_t last = first + std::min<std::size_t>(s.dpiSet[step], DpiGridColumns - 1);
        for (std::size_t i = first; i <= last; ++i) {
            const HotSpot& cell = spots[i];
            // Inset by one pixel on the left, right and top; the fill still reaches the cell's
            // bottom edge.
            plan.fill({cell.x + 1, cell.y + 1, cell.width - 2, cell.height - 1}, DpiStepColor[step]);
        }
        // Only a flag of exactly 1 shows the step as enabled.
        if (s.dpiSetEnabled[step] == 1) plan.copy(spots[FirstDpiEnable + step], PaintPicture::Down);
    }
    plan.copy(spots[s.wheelStatus != 0 ? WheelOn : WheelOff], PaintPicture::Down);
    const int hover = in.ui.mainHover;
    // A hovered button lights its companion spot at the same offset, so hover FirstButton + 2
    // lights FirstButtonCompanion + 2.
    if (hover >= FirstButton && hover <= LastButton)
        plan.copy(spots[static_cast<std::size_t>(hover - FirstButton + FirstButtonCompanion)],
                  PaintPicture::Over);
}

void PaintAdvancedState(PlanBuilder& plan, const PaintInputs& in) {
    using namespace advanced_spot;
    const auto& spots = in.layout.advancedSpots;
    const MouseSettings& s = in.settings;
    // The record spot shows pressed while recording.
    if (in.isRecording) plan.copy(spots[Record], PaintPicture::Down);
    // Steps above 9 (a hand-edited file) show as step 9, as they act.
    plan.copy(spots[FirstPointerSpeed + std::min(s.dpiSpeed, kMaxSpeedStep)], PaintPicture::Down);
    plan.copy(spots[FirstWheelSpeed + std::min(s.wheelSpeed, kMaxSpeedStep)], PaintPicture::Down);
    const HotSpot& bar = spots[FireTimeBar];
    // Unsigned 32-bit product and quotient, truncated.
    const std::uint32_t filled = static_cast<std::uint32_t>(s.fireTime) *
                                 static_cast<std::uint32_t>(bar.width) /
                                 static_cast<std::uint32_t>(kMaxFireTimeMs);
    // A fire time equal to kMaxFireTimeMs fills the whole bar width, and a fire time of 0 gives
    // zero width.
    plan.copy(PaintRect{bar.x, bar.y, static_cast<std::int32_t>(filled), bar.height}, PaintPicture::Down);
    // The setting is atomic, so it is read with load.
    if (s.macroMode.load() != 0) plan.copy(spots[MacroMode], PaintPicture::Down);
    const int current = in.macros.currentMacro;
    // The loop indicator shows only when the current macro is a valid user slot whose looping flag
    // is exactly 1.
    if (current >= 0 && current < kUserMacroSlots &&
        in.macros.userMacros[static_cast<std::size_t>(current)].looping == 1)
        plan.copy(spots[Looping], PaintPicture::Down);
}

void PaintColorState(PlanBuilder& plan, const PaintInputs& in) {
    const auto& spots = in.layout.colorSpots;
    // The LED status, clamped to kMaxLedStatus, is itself the spot's index from the start of the
    // colour table.
    plan.copy(spots[std::min(in.settings.ledStatus, kMaxLedStatus)], PaintPicture::Down);
    const HotSpot& preview = spots[color_spot::Preview];
    // A gray preview overrides every phase.
    if (in.ui.previewGray) {
        plan.copy(preview, PaintPicture::PreviewGray);
        return;
    }
    switch (in.ui.previewPhase) {
    case 0:
        plan.copy(preview, PaintPicture::PreviewBlue);
        break;
    case 2:
        plan.copy(preview, PaintPicture::Over);
        break;
    case 3:
        plan.copy(preview, PaintPicture::Down);
        break;
    default:
        break; // 1: the pink of the normal picture stays
    }
}

void PaintCommonBar(PlanBuilder& plan, const PaintInputs& in, int tab) {
    using namespace main_spot;
    const auto& spots = in.layout.mainSpots;
    const std::int32_t profile = in.settings.currentProfile.load();
    // Walks spots 0 through LastCommon. The first matching rule wins, so a hovered spot that is
    // also the current tab shows its hover state, and the active profile's spot stays pressed even
    // when hovered.
    for (int i = 0; i <= LastCommon; ++i) {
        const HotSpot& spot = spots[static_cast<std::size_t>(i)];
        // Profile n presses the spot n places after Apply.
        if (i == profile + Apply) {
            plan.copy(spot, PaintPicture::Down);
        } else if (i == in.ui.mainHover) {
            plan.copy(spot, in.ui.buttonHeld ? PaintPicture::Down : PaintPicture::Over);
        } else if (i == tab || (i == Chinese && !IsEnglish(in.languageFlag)) ||
                   (i == English && in.languageFlag == 1)) {
            plan.copy(spot, PaintPicture::Down);
        }
    }
}

void PaintLabels(PlanBuilder& plan, const PaintInputs& in) {
    const SkinPage page = in.ui.currentPage;
    // Indices below 20 are the main table's common bar on every page; other pages add their own
    // labels from 20 on.
    const int count = page == SkinPage::Main       ? main_spot::LabelCount
                      : page == SkinPage::Advanced ? 20 + advanced_spot::LabelCount
                                                   : 20 + color_spot::LabelCount;
    const auto& layout = in.layout;
    for (int k = 0; k < count; ++k) {
        const auto index = static_cast<std::size_t>(k);
        // Main-page buttons show their assigned function's name left-aligned, in the hover colour
        // while hovered.
        if (page == SkinPage::Main && k >= main_spot::FirstButton && k <= main_spot::LastButton) {
            const auto button = static_cast<std::size_t>(k - main_spot::FirstButton);
            const std::string label =
                ButtonLabel(layout, in.macros, in.settings.buttonFunction[button].load());
            plan.leftAligned(layout.mainSpots[index], label,
                             k == in.ui.mainHover ? kHoveredLabelColour : kLabelColour);
        } else if (k < 20 || page == SkinPage::Main) {
            plan.centred(layout.mainSpots[index], layout.mainSpots[index].label, kLabelColour);
        } else if (page == SkinPage::Color) {
            const auto j = index - 20;
            // The DPI readout shows the current DPI number instead of its static label.
            const std::string text = j == color_spot::DpiReadout ? std::to_string(displayedDpi(in.settings))
                                                                 : layout.colorSpots[j].label;
            plan.centred(layout.colorSpots[j], text, kLabelColour);
        } else {
            const int j = k - 20;
            const HotSpot& spot = layout.advancedSpots[static_cast<std::size_t>(j)];
            // Falls back to the spot's own label where AdvancedLabelText gives nothing.
            const std::string text = AdvancedLabelText(j, in).value_or(spot.label);
            plan.centred(spot, text, j == in.ui.advancedHover ? kHoveredLabelColour : kLabelColour);
        }
    }
}

// Skin pixels: the band's height, its distance above the bar's buttons, the
// room kept free at each end of its text.
constexpr std::int32_t kBandHeight = 24;
constexpr std::int32_t kBandGap = 4;
constexpr std::int32_t kBandPadding = 10;

void PaintUnsavedMarks(PlanBuilder& plan, const PaintInputs& in) {
    const std::string mark(kUnsavedMark);
    const auto& main = in.layout.mainSpots;
    // Apply gets the unsaved mark on every page.
    if (in.settingsUnsaved) {
        plan.rightAligned(main[main_spot::Apply], mark, kUnsavedMarkColour);
        // The bar's Save acts on the main page only.
        if (in.ui.currentPage == SkinPage::Main)
            plan.rightAligned(main[main_spot::SaveProfile], mark, kUnsavedMarkColour);
    }
    // The macro save mark appears only on the advanced page, where its spot is.
    if (in.macrosUnsaved && in.ui.currentPage == SkinPage::Advanced)
        plan.rightAligned(in.layout.advancedSpots[advanced_spot::SaveMacroSettings], mark,
                          kUnsavedMarkColour);
}

void PaintBand(PlanBuilder& plan, const PaintInputs& in) {
    // Nothing is drawn without a band or with empty text.
    if (in.band == nullptr || in.band->text.empty()) return;
    const PaintRect area = BandArea(in.layout);
    // A band no wider than both paddings leaves no room for text.
    if (area.width <= 2 * kBandPadding) return;
    const bool failed = in.band->tone == BandTone::Failed;
    const Rgb frame = failed ? kBandFailedColour : kBandDoneColour;
    // The fill goes first; the frame strips are then drawn over its edges.
    plan.fill(area, kBandFillColour);
    // A 1-pixel frame; a failure's is 4 pixels wide on the left.
    plan.fill({area.x, area.y, area.width, 1}, frame);
    plan.fill({area.x, area.y + area.height - 1, area.width, 1}, frame);
    plan.fill({area.x, area.y, failed ? 4 : 1, area.height}, frame);
    plan.fill({area.x + area.width - 1, area.y, 1, area.height}, frame);
    // A spot with no label, used only to centre the text in the band.
    const HotSpot spot{area.x, area.y, area.width, area.height, {}};
    // The text is shortened to the width left after padding at both ends.
    plan.centred(spot, ElideText(in.band->text, area.width - 2 * kBandPadding, plan.measure()),
                 failed ? kBandFailedTextColour : kBandDoneColour);
}

// The keyboard's mark: a frame inside the focused spot, over everything.
void PaintFocusMark(PlanBuilder& plan, const PaintInputs& in) {
    // Both the mark's visibility flag and a focused spot are required.
    if (!in.ui.focusMarkShown || !in.ui.keyFocus) return;
    const SpotRef focus = *in.ui.keyFocus;
    std::span<const HotSpot> table = in.layout.mainSpots;
    if (focus.table == SpotTable::Advanced) table = in.layout.advancedSpots;
    if (focus.table == SpotTable::Color) table = in.layout.colorSpots;
    const HotSpot* spot = SpotAt(table, focus.index);
    if (spot == nullptr || spot->width <= 0 || spot->height <= 0) return;
    // No wider than half the spot's width or height, so opposite strips never overlap: a 10 by 5
    // spot caps the width at 2.
    const std::int32_t w = std::min({kFocusMarkWidth, spot->width / 2, spot->height / 2});
    if (w <= 0) return;
    const PaintRect r = RectOf(*spot);
    plan.fill({r.x, r.y, r.width, w}, kFocusMarkColour);
    plan.fill({r.x, r.y + r.height - w, r.width, w}, kFocusMarkColour);
    // The side strips run only between the top and bottom strips, so no pixel is filled twice.
    plan.fill({r.x, r.y + w, w, r.height - 2 * w}, kFocusMarkColour);
    plan.fill({r.x + r.width - w, r.y + w, w, r.height - 2 * w}, kFocusMarkColour);
}

} // namespace

// Puts the band kBandGap above the topmost of the bar's six buttons, spanning from their leftmost
// to their rightmost edge.
PaintRect BandArea(const SkinLayout& layout) {
    using namespace main_spot;
    std::int32_t left = INT32_MAX;
    std::int32_t right = INT32_MIN;
    std::int32_t top = INT32_MAX;
    for (const int i : {ImportSettings, ExportSettings, FactoryReset, SaveProfile, HideToTray, Apply}) {
        const HotSpot& spot = layout.mainSpots[static_cast<std::size_t>(i)];
        // Buttons without size do not count.
        if (spot.width <= 0 || spot.height <= 0) continue;
        left = std::min(left, spot.x);
        right = std::max(right, spot.x + spot.width);
        top = std::min(top, spot.y);
    }
    // Returns an empty rectangle when no button counts or the band would start above y 0. Buttons
    // at top 300 spanning x 20 to 400 give x 20, y 272, width 380, height 24.
    if (left >= right || top < kBandHeight + kBandGap) return {};
    return {left, top - kBandGap - kBandHeight, right - left, kBandHeight};
}

std::string ElideText(std::string_view text, std::int32_t width, const TextMeasure& measure) {
    // Text that fits is returned whole; otherwise the result is the longest fitting prefix plus an
    // ellipsis.
    if (measure(text).width <= width) return std::string(text);
    static constexpr std::string_view kEllipsis = "\u2026"; // …
    // The prefixes that end on a code point's boundary, shortest first.
    std::vector<std::size_t> ends{0};
    for (std::size_t i = 1; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ends.push_back(i);
    const auto fits = [&](std::size_t end) {
        return measure(std::string(text.substr(0, end)) + std::string(kEllipsis)).width <= width;
    };
    // When even the ellipsis alone is too wide, the result is empty.
    if (!fits(0)) return {};
    // The longest that fits: widths grow with the prefix.
    std::size_t lo = 0;
    std::size_t hi = ends.size() - 1;
    while (lo < hi) {
        // Rounds up, so lo = mid always advances and the loop ends.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (fits(ends[mid]))
            lo = mid;
        else
            hi = mid - 1;
    }
    std::string out(text.substr(0, ends[lo]));
    // No blank before the ellipsis.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out + std::string(kEllipsis);
}

std::string_view PictureName(SkinPage page, PaintPicture picture) {
    // Over and Down come from the page's own pictures.
    const PagePictures& pictures = PicturesOfPage(static_cast<int>(page));
    switch (picture) {
    case PaintPicture::Normal:
        return pictures.normal;
    case PaintPicture::Over:
        return pictures.over;
    case PaintPicture::Down:
        return pictures.down;
    case PaintPicture::PreviewBlue:
        // The preview pictures do not depend on the page.
        return skin_pictures::ColorOverBlue;
    case PaintPicture::PreviewGray:
        return skin_pictures::ColorNormalGray;
    }
    // Reached only for a value outside the enum, which then reads from the normal picture.
    return pictures.normal;
}

std::string ButtonLabel(const SkinLayout& layout, const MacroStore& macros, ButtonFunctionCode code) {
    // Codes from kFirstUserMacroCode on name a user macro slot; a code past the last slot gives an
    // empty label.
    if (code >= kFirstUserMacroCode) {
        const int slot = code - kFirstUserMacroCode;
        return slot < kUserMacroSlots ? macros.userMacros[static_cast<std::size_t>(slot)].name
                                      : std::string();
    }
    // Negative codes have no label; other codes index the layout's function names.
    if (code < 0) return {};
    return layout.functionNames[static_cast<std::size_t>(code)];
}

// Gives nothing when the spot's static label should be shown. A fire time of 120 reads "120ms".
std::optional<std::string> AdvancedLabelText(int index, const PaintInputs& in) {
    const bool english = IsEnglish(in.languageFlag);
    switch (index) {
    case advanced_spot::Record:
        return std::string(RecordHotSpotLabel(in.isRecording, english));
    case advanced_spot::EventEditHint:
        // The hint is replaced only while a focus-only recording is running.
        if (in.isRecording && in.focusOnlyRecording) return std::string(FocusOnlyRecordingNotice(english));
        return std::nullopt;
    case advanced_spot::FireTimeReadout:
        return std::to_string(in.settings.fireTime) + "ms";
    case advanced_spot::PressCount:
        return "[↓]" + std::to_string(in.pressCount);
    case advanced_spot::ReleaseCount:
        return "[↑]" + std::to_string(in.releaseCount);
    default:
        return std::nullopt;
    }
}

std::vector<PaintStep> BuildPaintPlan(const PaintInputs& in, const TextMeasure& measure) {
    PlanBuilder plan(measure);
    // The whole window is first copied from the normal picture, so every later step draws over a
    // complete background.
    plan.copy(PaintRect{0, 0, in.size.width, in.size.height}, PaintPicture::Normal);
    PaintHover(plan, in);
    // The tab the common bar presses follows the page: MainTab unless the page is Advanced or
    // Color.
    int tab = main_spot::MainTab;
    switch (in.ui.currentPage) {
    case SkinPage::Main:
        PaintMainState(plan, in);
        break;
    case SkinPage::Advanced:
        PaintAdvancedState(plan, in);
        tab = main_spot::AdvancedTab;
        break;
    case SkinPage::Color:
        PaintColorState(plan, in);
        tab = main_spot::ColorTab;
        break;
    }
    // Runs after the page state, so the bar's pressed and hovered spots stay visible on top.
    PaintCommonBar(plan, in, tab);
    PaintLabels(plan, in);
    PaintUnsavedMarks(plan, in);
    // Runs after the labels and marks, so the focus frame is drawn over them.
    PaintFocusMark(plan, in);
    // Last: the band lies over the gap above the bar, where nothing else is drawn.
    PaintBand(plan, in);
    return plan.take();
}

std::vector<PaintRect> PictureAreas(const SkinLayout& layout, SkinPage page, PaintPicture picture,
                                    SkinSize size) {
    std::vector<PaintRect> areas;
    // Adds only spots with a non-empty rectangle.
    const auto add = [&areas](std::span<const HotSpot> spots) {
        for (const HotSpot& spot : spots)
            if (!RectOf(spot).empty()) areas.push_back(RectOf(spot));
    };
    switch (picture) {
    case PaintPicture::Normal:
        // The normal picture is read across the whole window.
        if (size.width > 0 && size.height > 0) areas.push_back({0, 0, size.width, size.height});
        break;
    case PaintPicture::PreviewBlue:
    case PaintPicture::PreviewGray:
        // The preview pictures are read only at the colour page's preview spot.
        if (page == SkinPage::Color) add(std::span(layout.colorSpots).subspan(color_spot::Preview, 1));
        break;
    case PaintPicture::Over:
    case PaintPicture::Down: {
        // The state pieces and the hovered spot come from the page's table,
        // the common bar's from the main one (all of it on the main page).
        add(SpotsOfPage(layout, page));
        if (page != SkinPage::Main) add(std::span(layout.mainSpots).first(main_spot::LastCommon + 1));
        break;
    }
    }
    return areas;
}

std::vector<PaintRect> ChangedAreas(const std::vector<PaintStep>& before,
                                    const std::vector<PaintStep>& after) {
    std::vector<const PaintStep*> a;
    std::vector<const PaintStep*> b;
    for (const auto& step : before)
        a.push_back(&step);
    for (const auto& step : after)
        b.push_back(&step);
    // Orders steps with PaintStep's operator<, so sorting pointers avoids copying the steps'
    // texts.
    const auto less = [](const PaintStep* x, const PaintStep* y) { return *x < *y; };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    std::vector<const PaintStep*> changed;
    // Keeps the steps found in only one of the two plans, duplicates counted. Their rectangles
    // cover both what vanished and what appeared: when hover moves from spot A to B, A's over copy
    // and B's both come out.
    std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(changed), less);
    std::vector<PaintRect> areas;
    areas.reserve(changed.size());
    for (const PaintStep* step : changed)
        areas.push_back(step->rect);
    return areas;
}

} // namespace tq580
