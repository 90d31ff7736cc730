#pragma once
// What the main window calls when a button's hot spot is pressed on the main
// page: the two levels of function-choice popups under the button, and the
// choice handed back; and the left-click warning the window asks first.
#include "skin/function_popups.h"
#include "skin/qt/skin_picture.h"
#include "skin/qt/text_fonts.h"
#include "skin/skin_layout.h"
#include "skin/window_fit.h"

#include <QPoint>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace tq580::gui {

class CMenuDlg;

// Everything the popups and the warning read. The pointers must outlive the
// host; the window updates the counts, names and language through
// FunctionMenuHost::context() before it opens a popup.
struct PopupContext {
    std::filesystem::path skinFolder;
    SkinPictureCache* pictures = nullptr;
    const SkinLayout* layout = nullptr;
    std::uint8_t languageFlag = 1; // 0 Chinese, else English
    int userMacroCount = 0;
    // Gives button 0-7 the ButtonFunctionCode chosen (the left-click rule is the callee's).
    std::function<void(int button, int code)> assign;

    // Names of user macros 0 .. userMacroCount - 1 (UTF-8), the labels of the
    // user-macro group; a slot without a name shows the function's name.
    std::vector<std::string> userMacroNames{};
    // The two text fonts; the host makes its own when none are given.
    const TextFonts* fonts = nullptr;
    // The scale the main window is drawn at: the popups follow it.
    WindowScale scale{};
};

// The language's text font of the context.
const QFont& PopupFont(const PopupContext& ctx);

class FunctionMenuHost {
  public:
    FunctionMenuHost(QWidget* mainWindow, PopupContext ctx);
    ~FunctionMenuHost();
    FunctionMenuHost(const FunctionMenuHost&) = delete;
    FunctionMenuHost& operator=(const FunctionMenuHost&) = delete;

    // Opens the popups of button 0-7 whose hot spot covers `buttonSpotRect`
    // (main-window coordinates): the first level with its left edge at the
    // spot's left and its top at the spot's bottom. Closes any popup already
    // open. False when the button is not 0-7. The left-click warning is the
    // caller's, before this.
    bool open(int button, QRect buttonSpotRect);
    // Closes both levels; no choice is made.
    void close();
    bool isOpen() const;
    // A key for the open popups (the main window keeps the keyboard while
    // they show): rows move, Enter chooses, Escape closes. True when taken.
    bool key(NavKey key);

    PopupContext& context() { return ctx_; }
    const FunctionPopupState& state() const { return state_; }
    // The open first level, or null.
    CMenuDlg* menu() const;

  private:
    void choose(int code);

    QPointer<QWidget> mainWindow_;
    PopupContext ctx_;
    FunctionPopupState state_;
    QPointer<CMenuDlg> menu_;
    // Closed popups waiting for their deferred deletion; they read ctx_ and
    // state_, so the host deletes any still there when it goes.
    std::vector<QPointer<CMenuDlg>> closing_;
};

// Runs the warning dialog modally under the button's `field` (global
// coordinates), where the popup will open (above it when there is no room
// below); a field of no height is a point: the dialog's top-left corner.
// 1 confirm, 2 cancel (also Escape and closing it). Cancel as well when
// `parent` goes while the dialog runs.
int RunWarningDlg(QWidget* parent, const PopupContext& ctx, QRect field);
int RunWarningDlg(QWidget* parent, const PopupContext& ctx, QPoint topLeft);
// The left-click question as the window asks it: the warning dialog under
// `field`. True unless cancelled (a dialog that ends otherwise lets the
// popup open).
bool ConfirmLeftClickWarning(QWidget* parent, const PopupContext& ctx, QRect field);
bool ConfirmLeftClickWarning(QWidget* parent, const PopupContext& ctx, QPoint topLeft);

} // namespace tq580::gui
