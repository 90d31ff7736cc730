/*
 * Connects the Advanced page's controls to the controller's macro editor and to the key recording.
 * The controls exist only while the page is shown. They are built on a page switch or a window
 * show and destroyed on a switch away or a hide, with a Kept snapshot carrying typed text and
 * scroll positions across a hide. The recording is opened once with the capture list, and arriving
 * keys are moved to the window's thread through a queued call to onKeysQueued. Each change ends
 * with mirrorControls, which shows the editor's state in the controls, usually followed by a
 * repaint.
 */
#include "gui/advanced_page.h"

#include "gui/advanced_page_controls.h"
#include "gui/editable_list_box.h"
#include "gui/zep_menu.h"
#include "skin/menu_tables.h"
#include "skin/qt/scaled_window.h"
#include "skin/qt/text_fonts.h"

#include <QScrollBar>
#include <QWidget>

#include <cstdio>
#include <utility>

namespace tq580::gui {
namespace {

// The size is passed explicitly because a string_view need not end in a null character.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The recorder's captures in the order to try: the system-wide ones, then
// the window's own keys.
std::vector<KeyCapture*> CaptureOrder(const std::vector<std::unique_ptr<KeyCapture>>& system,
                                      KeyCapture& window) {
    // The pointers refer to captures the page owns, so they must stay alive while the recording is
    // open; the destructor closes it.
    std::vector<KeyCapture*> order;
    for (const auto& capture : system)
        order.push_back(capture.get());
    order.push_back(&window);
    return order;
}

} // namespace

AdvancedPage::AdvancedPage(QWidget& window, Controller& controller, std::function<void()> repaint,
                           std::vector<std::unique_ptr<KeyCapture>> keyCaptures)
    : window_(window), controller_(controller), repaint_(std::move(repaint)),
      eventMenu_(new CZepMenu(&window)), systemCaptures_(std::move(keyCaptures)), focusCapture_(&window),
      recording_(controller.recording()) {
    // Opened once for the page's lifetime and closed in the destructor.
    recording_.open(CaptureOrder(systemCaptures_, focusCapture_), [this] {
        // A capture's thread: the keys are recorded on the window's.
        QMetaObject::invokeMethod(
            &window_, [this] { onKeysQueued(); }, Qt::QueuedConnection);
    });
    eventMenu_->setObjectName(QStringLiteral("EventContextMenu"));
    // With the window as the context object, the connection ends when the window is destroyed.
    QObject::connect(eventMenu_, &CZepMenu::commandTriggered, &window_,
                     [this](int id) { runEventMenuCommand(id); });
}

AdvancedPage::~AdvancedPage() {
    // The keyboard is given back and the captures let go before they go.
    recording_.close();
}

void AdvancedPage::pageSwitched(const PageSwitch& page, const SkinLayout& layout, const QFont& font) {
    // Destruction runs first, so a switch that both destroys and creates ends with fresh controls.
    if (page.destroyControls) {
        // The keyboard is given back when the page is left.
        stopRecording();
        eventMenu_->hide();
        controls_.reset();
    }
    if (page.createControls) makeControls(layout, font);
}

void AdvancedPage::makeControls(const SkinLayout& layout, const QFont& font) {
    // The font is scaled by the current scale_, which setScale keeps up to date.
    controls_ = std::make_unique<AdvancedPageControls>(&window_, layout, ScaleFont(scale_, font), scale_);
    controls_->setDelayRule(FromUtf8(DelayRuleText(controller_.language())));
    QObject::connect(controls_.get(), &AdvancedPageControls::macroSelected, &window_, [this](int index) {
        controller_.macros().selectMacro(index);
        mirrorControls();
        repaint_();
    });
    QObject::connect(controls_.get(), &AdvancedPageControls::delayEditEnded, &window_,
                     [this](int line, bool keep, const QString& text) {
                         controller_.macros().endDelayEdit(line, keep, text.toStdString());
                     });
    QObject::connect(controls_.get(), &AdvancedPageControls::eventListRightReleased, &window_,
                     [this](QPoint global) { openEventMenu(global); });
    // The list is refreshed before the first mirror, so new controls start with the current
    // macros.
    controller_.macros().refreshMacroList();
    mirrorControls();
}

void AdvancedPage::windowHidden() {
    if (!controls_) return;
    // A delay being typed ends as a loss of focus ends it: into the macro.
    controls_->endDelayEdit();
    // The snapshot is taken only when controls exist; windowShown rebuilds only from a snapshot,
    // so a hide while the page was not shown changes nothing.
    kept_ = Kept{controls_->macroNameEdit()->text(), controls_->macroNameEdit()->isModified(),
                 controls_->loopCountEdit()->text(), controls_->macroList()->verticalScrollBar()->value(),
                 controls_->eventList()->verticalScrollBar()->value()};
    eventMenu_->hide();
    controls_.reset();
}

void AdvancedPage::windowShown(const SkinLayout& layout, const QFont& font) {
    if (!kept_) return;
    // exchange clears kept_, so a second windowShown without a hide does not rebuild again.
    const Kept kept = *std::exchange(kept_, std::nullopt);
    makeControls(layout, font);
    controls_->macroNameEdit()->setText(kept.macroName);
    // Restores whether the name had been typed, not only its text.
    controls_->macroNameEdit()->setModified(kept.macroNameTyped);
    controls_->loopCountEdit()->setText(kept.loopCount);
    // Scroll positions are set after makeControls has filled the lists through mirrorControls, so
    // the scroll ranges exist.
    controls_->macroList()->verticalScrollBar()->setValue(kept.macroListTop);
    controls_->eventList()->verticalScrollBar()->setValue(kept.eventListTop);
}

void AdvancedPage::languageChanged(const QFont& font) {
    // The menu outlives the controls, so it is reloaded even when the page is not shown.
    eventMenu_->loadResource(MenusOfLanguage(controller_.language()).editor);
    if (!controls_) return;
    controls_->setFont(ScaleFont(scale_, font));
    controls_->setDelayRule(FromUtf8(DelayRuleText(controller_.language())));
}

void AdvancedPage::setScale(WindowScale scale, const SkinLayout& layout, const QFont& font) {
    scale_ = scale;
    if (!controls_) return;
    controls_->place(layout, scale_);
    controls_->setFont(ScaleFont(scale_, font));
}

void AdvancedPage::windowPressed() {
    if (controls_) controls_->endDelayEdit();
}

void AdvancedPage::addMacro() {
    if (controls_) controller_.macros().addMacro(controls_->macroNameText());
}

FileStatus AdvancedPage::saveMacroSettings() {
    // Without controls there is no loop count to save, so the result is a default status.
    if (!controls_) return {};
    return controller_.macros().saveMacroSettings(controls_->loopCountText());
}

void AdvancedPage::macrosChanged() {
    // During a recording the list is the recorder's: a refresh would rebuild
    // it from the slot's event count, which stays 0 until the stop.
    if (recording_.recording()) {
        mirrorControls();
        return;
    }
    // The flag stops a macrosChanged call made while refreshMacroList runs from starting a nested
    // refresh.
    if (controls_ && !refreshingMacros_) {
        refreshingMacros_ = true;
        controller_.macros().refreshMacroList();
        refreshingMacros_ = false;
        mirrorControls();
    }
}

void AdvancedPage::mirrorControls() {
    if (controls_) controls_->show(controller_.macros().editor());
}

void AdvancedPage::toggleRecording() {
    if (!controls_) return;
    controls_->endDelayEdit();
    // Keys typed into the window go to the event list, never into a field.
    controls_->eventList()->setFocus(Qt::OtherFocusReason);
    // toggle() returns the new state: true means a recording has just started.
    const bool recording = recording_.toggle(); // a recording that ends tells the listeners
    if (recording) {
        for (const std::string& error : recording_.captureErrors())
            std::fprintf(stderr, "tq580: %s\n", error.c_str());
    }
    mirrorControls();
    repaint_();
}

void AdvancedPage::stopRecording() {
    recording_.stop();
}

void AdvancedPage::onKeysQueued() {
    // Read before drain(), which can end the recording; the two values together show a capture
    // that ended by itself.
    const bool wasRecording = recording_.recording();
    const int recorded = recording_.drain();
    if (wasRecording && !recording_.recording()) {
        // The capture ended by itself (its X connection broke): so did the recording.
        std::fprintf(stderr, "tq580: %s\n", recording_.endError().c_str());
    } else if (recorded == 0) {
        return;
    }
    mirrorControls();
    repaint_();
}

void AdvancedPage::openEventMenu(QPoint global) {
    // No event menu without controls or while recording.
    if (!controls_ || recording_.recording()) return;
    controls_->endDelayEdit();
    const auto g = controls_->eventListGeometry();
    // QRect right() and bottom() are inclusive, so 1 is added to each: a 100-pixel-wide area
    // starting at 0 has right() 99 and an exclusive edge of 100.
    const EventListClick click{g.clientArea.left(),
                               g.clientArea.top(),
                               g.clientArea.right() + 1,
                               g.clientArea.bottom() + 1,
                               g.topLine,
                               global.x(),
                               global.y(),
                               g.lineHeight};
    const bool show = controller_.macros().openEventMenu(click);
    mirrorControls();
    // The editor decides whether the click warrants a menu; its state is mirrored either way.
    if (show) eventMenu_->popup(global);
}

void AdvancedPage::runEventMenuCommand(int id) {
    const auto line = controller_.macros().runEventMenuCommand(id);
    mirrorControls();
    repaint_();
    // A command that returns a line opens that event line for editing in place.
    if (line && controls_) controls_->eventList()->beginEdit(*line);
}

} // namespace tq580::gui
