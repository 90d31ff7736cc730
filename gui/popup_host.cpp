/*
 * Connects the main window's function-choice popup to the page and the controller. The constructor
 * asks the factory for one menu and hands it a callback that builds a fresh PopupContext from the
 * controller and the page each time it is called. A press drops any left-click warning still
 * waiting. openFunctionMenu either opens the menu at once or, when the controller wants the
 * warning, only records the button. released() then queues the warning dialog, and the dialog
 * opens the menu only when confirmed and the window still exists and shows.
 */
#include "gui/popup_host.h"

#include "gui/page_view.h"
#include "skin/main_spots.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace tq580::gui {

PopupHost::PopupHost(QWidget& window, Controller& controller, PageView& page,
                     const FunctionMenuFactory& menus)
    : window_(window), controller_(controller), page_(page) {
    // The context goes in as a callback, so the popups read the language, macros and scale as they
    // are when asked, not as they were at construction.
    if (menus) menu_ = menus(&window_, [this] { return context(); });
}

PopupContext PopupHost::context() {
    PopupContext context;
    context.skinFolder = controller_.files().skinFolder();
    context.pictures = &page_.pictures();
    context.layout = &page_.layout();
    context.languageFlag = controller_.language();
    context.userMacroCount = controller_.macros().store().userMacroCount;
    const MacroStore& macros = controller_.macros().store();
    // Both bounds hold: the names stop at the store's count and at kUserMacroSlots, so a count
    // above the slot array never indexes past it.
    for (int m = 0; m < macros.userMacroCount && m < kUserMacroSlots; ++m)
        context.userMacroNames.push_back(macros.userMacros[static_cast<std::size_t>(m)].name);
    context.fonts = &page_.fonts();
    context.scale = page_.scale();
    context.assign = [this](int button, int code) {
        // A change the rules refuse (the last left click) leaves the page as
        // it was, which is what the user sees.
        (void)controller_.profiles().edit(assignButtonFunction, static_cast<std::size_t>(button), code);
    };
    return context;
}

QRect PopupHost::functionField(int button) const {
    // Buttons outside 0-7 are clamped, so button 9 reads button 7's field. Only the corner is
    // mapped to global coordinates; the page's scaled size is kept as it is.
    const QRect r = page_.spotRect(main_spot::FirstButton + std::clamp(button, 0, 7));
    return {window_.mapToGlobal(r.topLeft()), r.size()};
}

QPoint PopupHost::functionMenuPoint(int button) const {
    const QRect r = page_.spotRect(main_spot::FirstButton + std::clamp(button, 0, 7));
    return window_.mapToGlobal(QPoint(r.left(), r.top() + r.height()));
}

void PopupHost::pressed(bool closePopup) {
    warningAfterRelease_.reset();
    if (closePopup && menu_ && menu_->isOpen()) menu_->close();
}

void PopupHost::openFunctionMenu(int button) {
    if (!menu_) return;
    // The button is still held here, so only the button is remembered and the dialog waits for
    // released().
    if (controller_.profiles().needsLeftClickWarning(static_cast<std::size_t>(button))) {
        warningAfterRelease_ = button;
        return;
    }
    menu_->open(button, page_.spotRect(main_spot::FirstButton + button));
}

void PopupHost::released() {
    // exchange clears the waiting button first, so a second release without a new press asks
    // nothing.
    const auto button = std::exchange(warningAfterRelease_, std::nullopt);
    if (!button) return;
    // If the window is gone by the time the queued call runs, the QPointer is null and the warning
    // is skipped.
    QPointer<QWidget> window(&window_);
    QMetaObject::invokeMethod(
        &window_,
        [this, window, b = *button] {
            if (window) askLeftClickWarning(b);
        },
        Qt::QueuedConnection);
}

void PopupHost::close() {
    if (menu_) menu_->close();
}

bool PopupHost::key(NavKey key) {
    // The open menu gets the key first. A key it does not take closes it and returns false, so the
    // caller still handles that key.
    if (!menu_ || !menu_->isOpen()) return false;
    if (menu_->key(key)) return true;
    menu_->close();
    return false;
}

void PopupHost::askLeftClickWarning(int button) {
    QPointer<QWidget> window(&window_);
    // While the question runs, the window's own events keep flowing, hence the checks below.
    const bool confirmed = controller_.profiles().confirmButtonReassignment(static_cast<std::size_t>(button));
    // The program may have ended the window while the dialog ran.
    if (!window || !window_.isVisible()) return;
    // The window saw no moves while the dialog ran.
    page_.hoverFromCursor();
    // The field is read after the dialog, so the menu opens at the button's position as it is now.
    if (confirmed && menu_) menu_->open(button, page_.spotRect(main_spot::FirstButton + button));
}

std::function<bool(const Question&)> LeftClickWarningDialog(PopupHost& popups) {
    // The popups host is captured by reference and must outlive the returned function.
    return [&popups](const Question& question) {
        const int button = static_cast<int>(question.button);
        return ConfirmLeftClickWarning(&popups.window(), popups.context(), popups.functionField(button));
    };
}

} // namespace tq580::gui
