#pragma once
// The pages the main window shows: the page model (skin/main_spots.h) fed
// with the pointer, its plan (skin/page_paint.h) painted from the skin's
// pictures, repainting only where the plan changed, and the colour page's
// preview. What a hot spot does is the window's business: a press or release
// only answers with the spot's action.
#include "app/controller.h"
#include "skin/color_preview.h"
#include "skin/main_spots.h"
#include "skin/page_paint.h"
#include "skin/qt/skin_picture.h"
#include "skin/qt/text_fonts.h"
#include "skin/skin_files.h"
#include "skin/skin_layout.h"
#include "skin/spot_description.h"
#include "skin/spot_focus.h"
#include "skin/spot_tips.h"
#include "skin/status_band.h"
#include "skin/ui_state.h"
#include "skin/window_fit.h"

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QFont;
class QPainter;
class QWidget;

namespace tq580::gui {

class PageView {
  public:
    // Paints into `window`; `windowKeysOnly` tells whether a recording hears
    // only the keys typed into the window (the page says so).
    PageView(QWidget& window, Controller& controller, std::function<bool()> windowKeysOnly);

    // The layouts of the current language (false: a file is missing, said
    // once through `prompts`).
    bool loadLayouts(UserPrompts& prompts);
    void loadFonts() { fonts_ = MakeTextFonts(); }
    // The frame the pages fill (the skin's size).
    void setFrameSize(SkinSize size) {
        size_ = size;
        keep_ = {};
    }
    // How large the pages are drawn (the window fits its screen); the
    // positions handed in and out are window pixels at this scale.
    void setScale(WindowScale scale);
    WindowScale scale() const { return scale_; }

    // Builds the plan from the state now and repaints what changed.
    void refresh();
    // The same from the event loop (a change from the player thread).
    void refreshLater();
    // How many plans refresh() has built (a start builds one).
    int plansBuilt() const { return plansBuilt_; }
    // Paints `area` of the last plan.
    void paint(QPainter& painter, const QRegion& area);

    // The pointer at `p` (window pixels) without a button: hover and cursor.
    void hover(QPoint p);
    void leave();
    // The hover where the pointer is now (after a modal dialog, which took the moves).
    void hoverFromCursor();
    // A left press or release at `p` on the page model (the caller
    // refreshes once it has acted); a release outside the window hits no
    // spot and only ends the held look.
    PressResult press(QPoint p);
    SpotAction release(QPoint p);
    // Whether a hot spot of the current page is under the pointer.
    bool hovered() const;
    // The rectangle of main-page spot `mainSpot` (window pixels, scaled).
    QRect spotRect(int mainSpot) const;

    // `message` in the band over the page for its time, from now (an empty
    // text ends the one showing); the page repaints when it goes.
    void showBand(BandMessage message);
    const StatusBand& band() const { return band_; }

    // The keyboard (skin/spot_focus.h): a key on the page shown (the caller
    // runs the action and follows a page switch, then refreshes), and the
    // focus after a press of the mouse, which hides the mark.
    KeyResult key(NavKey key);
    void focusFollowsPress();
    // Puts the keyboard focus on `spot` with its mark (an assistive
    // technology's focus action, the window reached by Tab).
    void focusSpot(SpotRef spot);
    void showFocusMark();
    void hideFocusMark();
    // The keyboard comes into the page by Tab (forward: at its first stop)
    // or Shift+Tab (at its last).
    void enterByTab(bool forward);
    // The tooltip of the spot at `p` (window pixels), "" for none
    // (skin/spot_tips.h).
    std::string tipAt(QPoint p) const;
    // What `spot` is now, in the interface language (skin/spot_description.h).
    std::optional<SpotDescription> describe(SpotRef spot) const;
    // The rectangle of any spot (window pixels, scaled).
    QRect spotRect(SpotRef spot) const;

    // The colour page's preview of the DPI steps and the lighting.
    void startPreview();
    void stopPreview() { previewTimer_.stop(); }

    const UiState& uiState() const { return ui_; }
    const SkinLayout& layout() const { return layout_; }
    const TextFonts& fonts() const { return fonts_; }
    // The font of the current language.
    const QFont& font() const;
    // The steps of the last plan (what the window shows once painted).
    const std::vector<PaintStep>& paintPlan() const { return plan_; }
    SkinPictureCache& pictures() { return pictures_; }
    // The window went out of sight: lets go of the decoded pictures and the
    // scaled frame. The next paint decodes what it shows again.
    void dropPictures();

  private:
    // The plan page's picture of `role` for a screen of `ratio` device pixels per pixel.
    std::shared_ptr<const PagePicture> picture(PaintPicture role, qreal ratio);
    // Paints `area` (skin pixels) of the plan at `ratio` device pixels per skin pixel.
    void paintSkin(QPainter& painter, const QRegion& area, qreal ratio);
    // Window pixels to skin pixels and back.
    QPoint toSkin(QPoint p) const;
    QRegion toWindow(const QRegion& skin) const;
    void previewStep();
    // The band's timer to its expiry (none when nothing shows).
    void timeBand();

    // What the descriptions and the keyboard read; `names` holds the
    // profiles' names it refers to.
    SpotContext context(ProfileNames& names) const;

    QWidget& window_;
    Controller& controller_;
    std::function<bool()> windowKeysOnly_;
    SkinLayout layout_;
    UiState ui_;
    TextFonts fonts_;
    SkinSize size_{800, 640};
    WindowScale scale_;
    // The pages at the skin's size, put on the window scaled (only while the
    // scale is not whole).
    QImage frame_;
    SkinPictureCache pictures_;
    // The rectangles of each page's pictures kept (PictureAreas), by page and
    // picture role, made at their first use.
    static constexpr std::size_t kPaintPictures = 5;
    std::array<std::optional<std::vector<QRect>>, 3 * kPaintPictures> keep_;
    // A pack of the pictures a paint decoded waits for the event loop.
    bool packQueued_ = false;
    std::vector<PaintStep> plan_;
    SkinPage planPage_ = SkinPage::Main;
    std::uint8_t planLanguage_ = 0;
    int plansBuilt_ = 0;
    ColorPreview preview_;
    QTimer previewTimer_;
    StatusBand band_;
    QTimer bandTimer_;
};

} // namespace tq580::gui
