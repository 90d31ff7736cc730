/*
 * Opens a button's two-level function-choice popup under its hot spot, passes navigation keys to
 * it, and hands the chosen code to the context's assign callback. open closes any earlier popup,
 * opens state_ for the button, builds a CMenuDlg that calls choose, and places it under the spot
 * in global coordinates. close hides the popup and defers its deletion, keeping it in closing_ so
 * the destructor can delete any still pending, since they read ctx_ and state_.
 */
#include "gui/function_menu.h"

#include "gui/menu_dlg.h"
#include "gui/popup_window.h"

#include <QWidget>

namespace tq580::gui {

// With no fonts in the context, one function-local set, made on the first call, serves every later
// call.
const QFont& PopupFont(const PopupContext& ctx) {
    if (ctx.fonts != nullptr) return LanguageFont(*ctx.fonts, ctx.languageFlag);
    static const TextFonts fonts = MakeTextFonts();
    return LanguageFont(fonts, ctx.languageFlag);
}

FunctionMenuHost::FunctionMenuHost(QWidget* mainWindow, PopupContext ctx)
    : mainWindow_(mainWindow), ctx_(std::move(ctx)) {}

FunctionMenuHost::~FunctionMenuHost() {
    // The popups read the context and state this host owns.
    delete menu_.data();
    for (const auto& menu : closing_)
        delete menu.data();
}

bool FunctionMenuHost::open(int button, QRect buttonSpotRect) {
    // `button` is counted from kFirstButtonSpot, so 0 opens kFirstButtonSpot and only 0 to
    // kLastButtonSpot - kFirstButtonSpot pass.
    if (button < 0 || button > kLastButtonSpot - kFirstButtonSpot || mainWindow_ == nullptr) return false;
    close();
    const QRect field(mainWindow_->mapToGlobal(buttonSpotRect.topLeft()), buttonSpotRect.size());
    state_.open(kFirstButtonSpot + button, ctx_.userMacroCount);
    menu_ = new CMenuDlg(mainWindow_, ctx_, state_, [this](int code) { choose(code); });
    const QSize content = menu_->contentSize();
    ApplyPlace(*menu_, content, {}, PlaceUnder(*mainWindow_, field, content));
    menu_->show();
    return true;
}

void FunctionMenuHost::close() {
    if (menu_) {
        menu_->closeSubMenu();
        menu_->hide();
        // Possibly called from the popup's own event handler: deleted once it returns.
        menu_->deleteLater();
        // Entries whose deferred deletion has already run read as null and are dropped, so the
        // list keeps only pending popups.
        std::erase_if(closing_, [](const QPointer<CMenuDlg>& p) { return p.isNull(); });
        closing_.push_back(menu_);
        menu_ = nullptr;
    }
    state_.close();
}

CMenuDlg* FunctionMenuHost::menu() const {
    return menu_.data();
}

bool FunctionMenuHost::isOpen() const {
    return menu_ && menu_->isVisible();
}

bool FunctionMenuHost::key(NavKey key) {
    if (!isOpen()) return false;
    const FunctionPopupState::KeyResult result = state_.key(key);
    if (result.repaint) menu_->keyMoved();
    if (result.chosen) {
        choose(*result.chosen);
    } else if (result.close) {
        close();
    }
    return result.handled;
}

void FunctionMenuHost::choose(int code) {
    // The button is read first, because close() runs state_.close() before assign gets it.
    const int button = state_.button();
    close();
    if (ctx_.assign) ctx_.assign(button, code);
}

} // namespace tq580::gui
