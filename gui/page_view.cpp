/*
 * Holds a window's page state (`ui_`), its layouts and the current paint plan, and draws the page
 * from that plan. Input, controller news and timers change `ui_` or the band, then call refresh.
 * Refresh rebuilds the plan from the controller's state and invalidates only the areas that
 * changed. A paint then draws `plan_`: directly at a whole scale, otherwise into a skin-sized
 * frame that is scaled onto the window. Pictures are loaded for each paint through picture() and
 * packed soon after. Layouts must be loaded before refresh, and refresh must run before a paint,
 * since paint reads only `plan_` and `planPage_`.
 */
#include "gui/page_view.h"

#include "platform/free_memory.h"
#include "skin/qt/page_painter.h"
#include "skin/qt/scaled_window.h"

#include <QCursor>
#include <QPainter>
#include <QSocketNotifier>
#include <QWidget>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

namespace tq580::gui {

PageView::PageView(QWidget& window, Controller& controller, std::function<bool()> windowKeysOnly)
    : window_(window), controller_(controller), windowKeysOnly_(std::move(windowKeysOnly)) {
    // Single shot: each preview step restarts it with that step's own delay.
    previewTimer_.setSingleShot(true);
    QObject::connect(&previewTimer_, &QTimer::timeout, &window_, [this] { previewStep(); });
    bandTimer_.setSingleShot(true);
    // A precise timer keeps the band from lingering past its expiry. When the timer fires early
    // anyway, timeBand arms it again for the rest.
    bandTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&bandTimer_, &QTimer::timeout, &window_, [this] {
        refresh();
        timeBand(); // again when it came early
    });
    // A skin picture replaced on disk shows at once, without a file read per paint.
    if (pictures_.changeDescriptor() >= 0) {
        auto* changed = new QSocketNotifier(pictures_.changeDescriptor(), QSocketNotifier::Read, &window_);
        QObject::connect(changed, &QSocketNotifier::activated, &window_, [this] {
            if (pictures_.forgetChanged()) window_.update();
        });
    }
}

bool PageView::loadLayouts(UserPrompts& prompts) {
    bool missing = false;
    // Layout messages go to the prompts; any missing file sets the flag, which makes the result
    // false.
    const LayoutHooks hooks{[&prompts](std::string_view text) { prompts.showMessage(text); },
                            [&missing] { missing = true; }};
    LoadAllLayouts(layout_, controller_.files().skinFolder(), controller_.language(), hooks);
    // The kept picture areas depend on the layout, so they are all made again.
    keep_ = {};
    return !missing;
}

const QFont& PageView::font() const {
    return LanguageFont(fonts_, controller_.language());
}

void PageView::refresh() {
    const MacroEditor& editor = controller_.macros().editor();
    const LanguageFlag language = controller_.language();
    PaintInputs in{layout_,
                   ui_,
                   controller_.settings(),
                   controller_.macros().store(),
                   size_,
                   language,
                   editor.recorder.isRecording,
                   editor.pressCount,
                   editor.releaseCount,
                   windowKeysOnly_()};
    // The band is taken at this moment, so one that has expired is left out of the plan.
    in.band = band_.at(std::chrono::steady_clock::now());
    in.settingsUnsaved = controller_.profiles().hasUnsavedChanges();
    in.macrosUnsaved = controller_.macros().hasUnsavedMacros();
    std::vector<PaintStep> plan = BuildPaintPlan(in, MeasureWith(LanguageFont(fonts_, language)));
    ++plansBuilt_;
    // A page or language change swaps every picture or the font, so the whole window is
    // invalidated. Otherwise only the union of the areas whose steps differ is mapped to window
    // pixels.
    if (ui_.currentPage != planPage_ || language != planLanguage_) {
        // Another set of pictures or another font: everything changes.
        window_.update();
    } else {
        window_.update(toWindow(RepaintArea(ChangedAreas(plan_, plan))));
    }
    plan_ = std::move(plan);
    // Paint uses the page and language of the plan it draws, not those in `ui_`, which may have
    // moved on since.
    planPage_ = ui_.currentPage;
    planLanguage_ = language;
}

void PageView::refreshLater() {
    // Queued: the rebuild runs from the event loop after the current handler returns.
    QMetaObject::invokeMethod(
        &window_, [this] { refresh(); }, Qt::QueuedConnection);
}

void PageView::setScale(WindowScale scale) {
    if (scale == scale_) return;
    scale_ = scale;
    // The frame is dropped, so the next paint makes a new one and paints it whole.
    frame_ = QImage();
    window_.update();
}

void PageView::dropPictures() {
    pictures_.clear();
    // The next paint decodes again whatever it needs and makes a new frame.
    frame_ = QImage();
}

QPoint PageView::toSkin(QPoint p) const {
    // At a whole scale, window points are used as skin points unchanged.
    return scale_.whole() ? p : SkinPoint(scale_, QPointF(p));
}

QRegion PageView::toWindow(const QRegion& skin) const {
    if (scale_.whole()) return skin;
    // The smooth scaling reaches a pixel into the neighbours.
    QRegion out;
    for (const QRect& r : skin)
        out += ScaleQRect(scale_, r).adjusted(-1, -1, 1, 1);
    return out;
}

void PageView::paint(QPainter& painter, const QRegion& area) {
    if (scale_.whole()) {
        paintSkin(painter, area, window_.devicePixelRatioF());
        return;
    }
    // Drawn smaller: the pages are painted at the skin's size into a frame
    // (of twice the density where a skin pixel still covers more than one
    // device pixel), which goes on the window scaled smoothly.
    const qreal ratio = WantsDensePictures(scale_, window_.devicePixelRatioF()) ? 2 : 1;
    const QRect whole(0, 0, size_.width, size_.height);
    QRegion skin = SkinArea(scale_, area).intersected(whole);
    // A new frame holds nothing yet, so the whole skin is painted into it, not just the asked-for
    // area.
    if (frame_.isNull() || frame_.devicePixelRatio() != ratio) {
        frame_ = QImage(whole.size() * ratio, QImage::Format_RGB32);
        frame_.setDevicePixelRatio(ratio);
        skin = whole;
    }
    {
        QPainter framePainter(&frame_);
        framePainter.setClipRegion(skin);
        paintSkin(framePainter, skin, ratio);
    }
    // The painter is clipped to `area` already (and to the outline).
    PresentScaled(painter, frame_, scale_, size_);
}

void PageView::paintSkin(QPainter& painter, const QRegion& area, qreal ratio) {
    // Above one device pixel per layout pixel the pictures of twice the
    // density are drawn, scaled smoothly where the ratio is not 2.
    if (ratio > 1 && ratio != 2) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // One slot per picture role. Only the roles the plan draws within `area` are loaded, and the
    // shared pointers keep them alive for the whole paint.
    std::array<std::shared_ptr<const PagePicture>, 5> loaded;
    for (PaintPicture role : PicturesUsed(plan_, area))
        loaded[static_cast<std::size_t>(role)] = picture(role, ratio);
    const auto source = [&loaded](PaintPicture role) { return loaded[static_cast<std::size_t>(role)].get(); };
    PaintSteps(painter, plan_, area, source, LanguageFont(fonts_, planLanguage_));
    // What this paint decoded is packed once the frame is out: a quarter
    // less to hold, its conversion off the way to the frame.
    const bool decoded = std::any_of(loaded.begin(), loaded.end(),
                                     [](const auto& picture) { return picture && !picture->isPacked(); });
    // The flag keeps several paints made before the zero-delay timer fires from queueing more than
    // one pack.
    if (decoded && !packQueued_) {
        packQueued_ = true;
        QTimer::singleShot(0, &window_, [this] {
            packQueued_ = false;
            // The decoded pictures' buffers, freed, go back to the system.
            if (pictures_.packPagePictures()) platform::ReleaseFreeMemory();
        });
    }
}

std::shared_ptr<const PagePicture> PageView::picture(PaintPicture role, qreal ratio) {
    const auto& folder = controller_.files().skinFolder();
    const std::string_view name = PictureName(planPage_, role);
    // The frame's picture whole; of the others only what the page copies
    // from them (a hot spot lit or pressed), the rest let go once decoded.
    const std::vector<QRect>* parts = nullptr;
    if (role != PaintPicture::Normal) {
        // Made once per page, layout and frame size: a paint only compares them.
        const auto at = static_cast<std::size_t>(planPage_) * kPaintPictures + static_cast<std::size_t>(role);
        auto& kept = keep_[at];
        if (!kept) {
            kept.emplace();
            for (const PaintRect& r : PictureAreas(layout_, planPage_, role, size_))
                kept->emplace_back(r.x, r.y, r.width, r.height);
        }
        parts = &*kept;
    }
    if (ratio > 1) {
        // Used only when it is exactly twice the frame, so every hot spot
        // covers the same layout pixels; else the plain picture is scaled.
        auto dense = pictures_.loadForPage(folder, ScaledPictureName(name, 2), 2, parts);
        // Example: a 400 by 300 frame takes a dense picture only if it is 800 by 600; any other
        // size falls back to the plain picture.
        if (dense && dense->pixelSize() == QSize(2 * size_.width, 2 * size_.height)) return dense;
    }
    return pictures_.loadForPage(folder, name, 1, parts);
}

void PageView::hover(QPoint windowPoint) {
    const QPoint p = toSkin(windowPoint);
    // A refresh follows only when the hovered spot changes, and the cursor is set only when its
    // shape differs, so a plain move costs neither.
    if (TrackHover(ui_, layout_, p.x(), p.y())) refresh();
    const Qt::CursorShape shape =
        SpotActsAt(ui_, layout_, p.x(), p.y()) ? Qt::PointingHandCursor : Qt::ArrowCursor;
    if (window_.cursor().shape() != shape) window_.setCursor(shape);
}

void PageView::leave() {
    if (LeaveWindow(ui_)) refresh();
}

void PageView::hoverFromCursor() {
    const QPoint w = window_.mapFromGlobal(QCursor::pos());
    const QPoint p = toSkin(w);
    // Without a mouse event, the cursor's own position decides: outside the window counts as
    // leaving it.
    if (window_.rect().contains(w) ? TrackHover(ui_, layout_, p.x(), p.y()) : LeaveWindow(ui_)) refresh();
}

PressResult PageView::press(QPoint windowPoint) {
    const QPoint p = toSkin(windowPoint);
    return Press(ui_, layout_, p.x(), p.y());
}

SpotAction PageView::release(QPoint windowPoint) {
    const QPoint p = toSkin(windowPoint);
    return Release(ui_, layout_, p.x(), p.y());
}

bool PageView::hovered() const {
    return ui_.mainHover != NoHotSpot || ui_.advancedHover != NoHotSpot || ui_.colorHover != NoHotSpot;
}

QRect PageView::spotRect(int mainSpot) const {
    const HotSpot& s = layout_.mainSpots[static_cast<std::size_t>(mainSpot)];
    return ScaleQRect(scale_, {s.x, s.y, s.width, s.height});
}

void PageView::showBand(BandMessage message) {
    band_.show(std::move(message), std::chrono::steady_clock::now());
    // The band timer is set before the refresh that shows the band.
    timeBand();
    refresh();
}

void PageView::timeBand() {
    const auto now = std::chrono::steady_clock::now();
    const auto until = band_.expiry();
    // No expiry, or one already past, stops the timer. Otherwise the wait is rounded up, so the
    // timer never fires before the expiry; example: 12.3 ms left arms 13 ms.
    if (!until || *until <= now) {
        bandTimer_.stop();
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - now);
    bandTimer_.start(static_cast<int>(left.count()));
}

KeyResult PageView::key(NavKey key) {
    ProfileNames names;
    // The profile names are filled in by context() and live only for this key.
    return PageKey(ui_, context(names), key);
}

void PageView::focusFollowsPress() {
    if (FocusFollowsPress(ui_)) refresh();
}

void PageView::focusSpot(SpotRef spot) {
    // A spot outside the current page's focus chain is ignored, with no repaint.
    if (!InFocusChain(ui_.currentPage, spot)) return;
    ui_.keyFocus = spot;
    ui_.focusMarkShown = true;
    refresh();
}

void PageView::showFocusMark() {
    if (ui_.focusMarkShown) return;
    ui_.focusMarkShown = true;
    refresh();
}

void PageView::hideFocusMark() {
    if (!ui_.focusMarkShown) return;
    ui_.focusMarkShown = false;
    refresh();
}

void PageView::enterByTab(bool forward) {
    // Focus is cleared first, so the Tab or BackTab below moves from no focused spot instead of
    // from the one focused before.
    ui_.keyFocus.reset();
    (void)key(forward ? NavKey::Tab : NavKey::BackTab);
    refresh();
}

SpotContext PageView::context(ProfileNames& names) const {
    // Slot 0 is left as it is; names are read for profiles 1 up to the array's last index.
    for (std::int32_t p = 1; p < static_cast<std::int32_t>(names.size()); ++p)
        names[static_cast<std::size_t>(p)] = controller_.profiles().profileName(p);
    return {layout_,
            controller_.settings(),
            controller_.macros().store(),
            names,
            ui_.currentPage,
            controller_.language(),
            controller_.macros().editor().recorder.isRecording};
}

std::string PageView::tipAt(QPoint windowPoint) const {
    ProfileNames names;
    const QPoint p = toSkin(windowPoint);
    return SpotTipAt(context(names), ui_, p.x(), p.y());
}

std::optional<SpotDescription> PageView::describe(SpotRef spot) const {
    ProfileNames names;
    return DescribeSpot(context(names), spot);
}

QRect PageView::spotRect(SpotRef spot) const {
    const auto rect = [this](const auto& table, int index) {
        // An index outside the table gives an empty rectangle.
        if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return QRect();
        const HotSpot& s = table[static_cast<std::size_t>(index)];
        return ScaleQRect(scale_, {s.x, s.y, s.width, s.height});
    };
    switch (spot.table) {
    case SpotTable::Main:
        return rect(layout_.mainSpots, spot.index);
    case SpotTable::Advanced:
        return rect(layout_.advancedSpots, spot.index);
    case SpotTable::Color:
        return rect(layout_.colorSpots, spot.index);
    }
    return {};
}

void PageView::startPreview() {
    // The preview starts from the mouse's current DPI level; a zero delay runs the first step on
    // the next turn of the event loop.
    preview_.start(ui_, controller_.settings().dpiLevel.load());
    previewTimer_.start(0);
}

void PageView::previewStep() {
    const MouseSettings& s = controller_.settings();
    // Each step reads the current DPI level and LED status again. A finished preview stops
    // rearming the timer; otherwise the timer waits the step's delay.
    const auto step = preview_.advance(ui_, s.dpiLevel.load(), s.appliedLedStatus.load());
    if (step.finished) return;
    if (step.repaint) refresh();
    previewTimer_.start(step.delayMs);
}

} // namespace tq580::gui
