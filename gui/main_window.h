#pragma once
// The main window: one frameless window shaped by the skin's mask, with the
// main, advanced and colour pages painted from the skin. It turns mouse
// events into calls of the page model (skin/main_spots.h), carries out the
// actions through the program's controller and paints the model's plan
// (skin/page_paint.h), repainting only where the plan changed.
#include "app/controller.h"
#include "gui/focus_key_capture.h"
#include "gui/function_menu_port.h"
#include "gui/qt_translations.h"
#include "gui/shell_commands.h"
#include "gui/window_key_filter.h"
#include "macros/key_capture.h"
#include "macros/recording_session.h"
#include "skin/color_preview.h"
#include "skin/main_spots.h"
#include "skin/page_paint.h"
#include "skin/qt/skin_picture.h"
#include "skin/qt/text_fonts.h"
#include "skin/skin_layout.h"
#include "skin/ui_state.h"

#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWindow;

namespace tq580::gui {

class AdvancedPageControls;
class CZepMenu;
class TrayIcon;

class CZEP_VIdedaDlg : public QWidget, private ControllerListener {
    Q_OBJECT
  public:
    // `prompts` is the one the controller asks through (the window shows its
    // own messages there too). `menus` makes the function-choice popup host;
    // may be empty (no popup opens). `keyCaptures` are the recorder's
    // system-wide captures in the order to try them (tq580 passes the
    // session's, platform/input); the keys typed into the window itself are
    // the last resort.
    CZEP_VIdedaDlg(Controller& controller, UserPrompts& prompts, const FunctionMenuFactory& menus = {},
                   std::vector<std::unique_ptr<KeyCapture>> keyCaptures = {}, QWidget* parent = nullptr);
    ~CZEP_VIdedaDlg() override;

    // Brings the program up, in order: settings and language, title, skin
    // layouts, fonts, the window's outline, macros, the mouse; without the
    // mouse the plug-in prompt; with it the worker threads, the 5 ms wait and
    // the push of the settings, then the tray icon. The window is not shown.
    // Returns the exit status when the program is to end instead of running
    // (0: no mouse; 1: a file it needs cannot be read; 3: no mouse in a
    // background start), nothing otherwise.
    std::optional<int> initialise();

    // A start in the background (--tray, the session service): no mouse ends
    // the program with status 3 and a line on stderr instead of the plug-in
    // prompt, which nobody may be there to answer; the service tries again.
    void setBackgroundStart(bool background) { backgroundStart_ = background; }

    // The tray icon the window hides into (none: hiding minimises). Set
    // before initialise().
    void useTray(TrayIcon& tray);

    // The window commands (gui/shell_commands.h).
    void showMainWindow();
    void hideToTray();
    // Removes the tray icon, lets go of the mouse and ends the program.
    void exitDriver();
    // The tray icon, added at the end of start-up and at every hide (present
    // from start-up on).
    void addTrayIcon();
    void removeTrayIcon();
    ShellCommands& shell() { return shell_; }

    // How a drag on the free area hands the window to the window system
    // (QWindow::startSystemMove; tests count the calls). When it answers
    // false (no window manager) the window follows the pointer itself.
    void setSystemMove(std::function<bool(QWindow&)> systemMove) { systemMove_ = std::move(systemMove); }

    // Read access for tests and benchmarks.
    const UiState& uiState() const { return ui_; }
    const SkinLayout& layout() const { return layout_; }
    SkinSize skinSize() const { return size_; }
    const QRegion& outline() const { return outline_; }
    AdvancedPageControls* advancedControls() const { return controls_.get(); }
    CZepMenu* eventMenu() const { return eventMenu_; }
    const RecordingSession& recording() const { return session_; }
    // The steps of the last paint plan (what the window shows once painted).
    const std::vector<PaintStep>& paintPlan() const { return plan_; }
    SkinPictureCache& pictures() { return pictures_; }
    // What the function popups and the warning dialog read now.
    PopupContext popupContext();
    // Where button 0-7's popup (and the warning before it) opens, in global
    // coordinates: below the button's field.
    QPoint functionMenuPoint(int button) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // ControllerListener.
    void settingsChanged() override;
    void dpiStepChangedByMouse(std::size_t step) override;
    void usbSpeedChangedByMouse(std::uint8_t usbSpeed) override;
    void mouseChangeNotSaved(const std::string& reason) override;
    void macrosChanged() override;
    void languageSwitched(LanguageFlag language) override;

    bool loadLayouts();
    // The page picture `name` for a screen of `ratio` device pixels per pixel.
    std::optional<SkinPicture> picture(std::string_view name, qreal ratio);
    void shapeWindow();
    void refresh();
    void refreshLater();
    void applyPageSwitch(const PageSwitch& page);
    void run(const SpotAction& action);
    // Failures reach the user as a message box (through the prompts).
    void reportFile(const FileResult& result);
    void reportSettingsFile(const FileStatus& status);
    void reportApplied(const ApplyResult& applied);
    void reportReset(const FactoryResetResult& reset);
    static void edit(EditResult result);
    void previewStep();
    void mirrorControls();
    // The press on a button's field that needs the left-click warning asks
    // it once the release came: a modal dialog opened under the held button
    // would take its release, leaving the pressed look on.
    void openFunctionMenu(int button);
    void askLeftClickWarning(int button);
    void hoverFromCursor();
    QRect spotRect(int mainSpot) const;

    // The recorder and the event list's context menu.
    void toggleRecording();
    void stopRecording();
    void onKeysQueued();
    void openEventMenu(QPoint global);
    void runEventMenuCommand(int id);
    void loadEventMenu();

    Controller& controller_;
    UserPrompts& prompts_;
    std::unique_ptr<FunctionMenuPort> menu_;

    SkinLayout layout_;
    UiState ui_;
    TextFonts fonts_;
    SkinSize size_{800, 640};
    QRegion outline_;
    bool backgroundStart_ = false;
    bool translucent_ = false; // Wayland and X11: outside the outline is painted transparent
    SkinPictureCache pictures_;
    std::vector<PaintStep> plan_;
    SkinPage planPage_ = SkinPage::Main;
    std::uint8_t planLanguage_ = 0;

    std::optional<int> warningAfterRelease_; // the button whose warning waits for the release

    // A press on the free area: the window moves once the pointer has gone a
    // few pixels with the button held, so a click in place (as touchpads
    // send them, press and release back to back) never starts a system move
    // that could stay glued to the pointer.
    struct PendingMove {
        QPoint pressGlobal;
        QPoint windowPos;
        bool manual = false; // the window system refused: the window follows the pointer itself
    };
    std::optional<PendingMove> move_;
    QPoint pressGlobal_;
    std::function<bool(QWindow&)> systemMove_;

    std::unique_ptr<AdvancedPageControls> controls_;
    bool refreshingMacros_ = false;
    ColorPreview preview_;
    QTimer previewTimer_;
    ShellCommands shell_;
    QtTranslations qtTranslations_;

    CZepMenu* eventMenu_ = nullptr; // a child: the editor's context menu in the language
    WindowKeyFilter keyFilter_;
    // Declared before the session, which stops them when it goes.
    std::vector<std::unique_ptr<KeyCapture>> systemCaptures_;
    FocusKeyCapture focusCapture_;
    RecordingSession session_;
};

// The left-click question of the controller's prompts as the window asks it:
// the warning dialog where `window` opens the button's popup.
std::function<bool(const Question&)> LeftClickWarningDialog(CZEP_VIdedaDlg& window);

} // namespace tq580::gui
