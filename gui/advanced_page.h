#pragma once
// The advanced page's own widgets over the controller's macro editor: the
// macro list, name, loop count and event list (gui/advanced_page_controls.h),
// made while the page shows; the recorder with its key captures; the event
// list's context menu.
#include "app/controller.h"
#include "gui/focus_key_capture.h"
#include "ports/key_capture.h"
#include "skin/main_spots.h"
#include "skin/skin_layout.h"
#include "skin/window_fit.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFont;
class QWidget;

namespace tq580::gui {

class AdvancedPageControls;
class CZepMenu;

class AdvancedPage {
  public:
    // `keyCaptures` are the recorder's system-wide captures in the order to
    // try them; the keys typed into `window` itself are the last resort.
    // `repaint` refreshes the page after the editor changed.
    AdvancedPage(QWidget& window, Controller& controller, std::function<void()> repaint,
                 std::vector<std::unique_ptr<KeyCapture>> keyCaptures);
    ~AdvancedPage();

    // The page model switched pages: the controls are made on entering the
    // advanced page and go, the recording stopped, when it is left.
    void pageSwitched(const PageSwitch& page, const SkinLayout& layout, const QFont& font);
    // The context menu and the controls in the current language.
    void languageChanged(const QFont& font);
    // The window is drawn at `scale`: the controls take their places and
    // font at it (`font` is the language's at the skin's size).
    void setScale(WindowScale scale, const SkinLayout& layout, const QFont& font);
    // A press on the window ends a delay edit as a loss of focus would,
    // before any action rebuilds the lines.
    void windowPressed();

    // The page's hot spots that read the controls.
    void addMacro();
    FileStatus saveMacroSettings();
    void toggleRecording();
    // Keys must not go on into a recording nobody sees (the page left, the
    // window hidden or minimised, the program ending).
    void stopRecording();
    // The macros changed: the controls show them again.
    void macrosChanged();
    // The window went to the tray: the controls go, with what the user typed
    // into the two edits and where the lists were scrolled kept; shown
    // again, they come back as they were.
    void windowHidden();
    void windowShown(const SkinLayout& layout, const QFont& font);

    // Whether the recording hears only the keys typed into the window.
    bool windowKeysOnly() const { return recording_.reach() == CaptureReach::FocusedWindow; }
    // While the page shows; null otherwise.
    AdvancedPageControls* controls() const { return controls_.get(); }
    CZepMenu* eventMenu() const { return eventMenu_; }
    const RecordingService& recording() const { return recording_; }

  private:
    void mirrorControls();
    void makeControls(const SkinLayout& layout, const QFont& font);
    void onKeysQueued();
    void openEventMenu(QPoint global);
    void runEventMenuCommand(int id);

    QWidget& window_;
    Controller& controller_;
    std::function<void()> repaint_;
    CZepMenu* eventMenu_; // a child of the window: the editor's context menu in the language
    std::unique_ptr<AdvancedPageControls> controls_;
    WindowScale scale_;
    bool refreshingMacros_ = false;
    // Bound to the controller's recording until the page goes.
    std::vector<std::unique_ptr<KeyCapture>> systemCaptures_;
    FocusKeyCapture focusCapture_;
    RecordingService& recording_;
    // The controls' state while the window is hidden (none: they were not made).
    struct Kept {
        QString macroName;
        bool macroNameTyped = false; // the user's own, kept over the editor's until used
        QString loopCount;
        int macroListTop = 0;
        int eventListTop = 0;
    };
    std::optional<Kept> kept_;
};

} // namespace tq580::gui
