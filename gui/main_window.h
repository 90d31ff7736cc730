#pragma once
// The main window: one frameless window shaped by the skin's mask, with the
// main, advanced and colour pages painted from the skin. It owns its parts,
// one per job: the frame (gui/window_shell.h), the pages (gui/page_view.h),
// the popups under a button's field (gui/popup_host.h) and the advanced
// page's widgets and recorder (gui/advanced_page.h); it hands them the Qt
// events, carries out the hot spots' actions through the program's
// controller and passes the controller's news on to them.
#include "app/controller.h"
#include "app/outcome_text.h"
#include "gui/advanced_page.h"
#include "gui/function_menu_port.h"
#include "gui/page_view.h"
#include "gui/popup_host.h"
#include "gui/spot_accessible.h"
#include "gui/window_shell.h"
#include "ports/key_capture.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tq580::gui {

class TrayIcon;

class CZEP_VIdedaDlg : public QWidget, public SpotHost, private ControllerListener {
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
    // mouse the plug-in prompt; with it the worker threads, then the tray
    // icon. The 5 ms wait and the push of the settings run on the session's
    // thread; given `post` (the runtime's loop), this returns before they
    // end and their result is reported through it, else it waits for them.
    // The window is not shown. Returns the exit status when the program is
    // to end instead of running (0: no mouse; 1: a file it needs cannot be
    // read; 3: no mouse in a background start), nothing otherwise. See
    // WindowShell::startUp.
    std::optional<int> initialise(std::function<void(std::function<void()>)> post = {});
    // A start in the background (--tray, the session service): see
    // WindowShell::setBackgroundStart.
    void setBackgroundStart(bool background) { shell_.setBackgroundStart(background); }

    // The tray icon the window hides into (none: hiding minimises). Set
    // before initialise().
    void useTray(TrayIcon& tray);
    void showMainWindow() { shell_.commands().showMainWindow(); }
    // Removes the tray icon, lets go of the mouse and ends the program.
    void exitDriver() { shell_.commands().exitDriver(); }

    // The window commands (show, hide to the tray, the system menu, exit).
    ShellCommands& shell() { return shell_.commands(); }

    // How long the window stays hidden before it lets go of what only a shown
    // window needs (the decoded pictures, the advanced page's controls, the
    // backing store): a show soon after a hide stays as quick as before it.
    static constexpr std::chrono::milliseconds kHiddenDropDelay{10000};
    void setHiddenDropDelay(std::chrono::milliseconds delay) { hiddenDrop_.setInterval(delay); }
    // How long before it also unmaps the pages of the files it only reads
    // (platform/free_memory.h): they come back by minor faults at the next
    // show, which a window hidden this long can afford.
    static constexpr std::chrono::milliseconds kHiddenTrimDelay{60000};
    void setHiddenTrimDelay(std::chrono::milliseconds delay) { hiddenTrim_.setInterval(delay); }

    // The tooltip at `p` (window pixels): what the hot spot there does and
    // its value ("Button 4: DPI Up", "Profile 2 · Office", escaped), empty
    // where none acts or its label says it all (skin/spot_tips.h).
    QString toolTipAt(QPoint p) const;

    // The window's parts.
    WindowShell& windowShell() { return shell_; }
    PageView& page() { return page_; }
    PopupHost& popups() { return popups_; }
    AdvancedPage& advanced() { return advanced_; }

    // SpotHost: the painted spots for assistive technologies.
    std::vector<SpotRef> accessibleSpots() const override;
    std::optional<SpotDescription> describeSpot(SpotRef spot) const override;
    QRect accessibleSpotRect(SpotRef spot) const override;
    std::optional<SpotRef> focusedSpot() const override;
    void activateSpot(SpotRef spot) override;
    void focusSpot(SpotRef spot) override;
    void setSpotValue(SpotRef spot, int value) override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // ControllerListener.
    void settingsChanged() override;
    void dpiStepChangedByMouse(std::size_t step) override;
    void usbSpeedChangedByMouse(std::uint8_t usbSpeed) override;
    void mouseChangeNotSaved(const std::string& reason) override;
    void macrosChanged() override;
    void languageSwitched(LanguageFlag language) override;

    void run(const SpotAction& action);
    // A navigation key on the window (gui/window_key_filter.h): true when taken.
    bool navigate(const QKeyEvent& event);
    // The result of a key or an assistive technology's action on a spot.
    void runKey(const KeyResult& result);
    // Failures reach the user as a message box (through the prompts).
    void reportFile(const Outcome& result);
    void reportSettingsFile(const FileStatus& status);
    void reportMacroFile(const FileStatus& status);
    void reportApplied(const ApplyResult& applied);
    void reportReset(const FactoryResetResult& reset);
    static void edit(EditResult result);
    // Hidden to the tray: lets go of what only a shown window needs.
    void dropWhileHidden();
    // What `operation` did, in the band over the page for a moment.
    void tell(BandOperation operation, const Outcome& outcome);
    void tellSaved(BandOperation operation, const FileStatus& status, const std::filesystem::path& file);

    Controller& controller_;
    UserPrompts& prompts_;
    WindowShell shell_;
    PageView page_;
    AdvancedPage advanced_;
    PopupHost popups_;
    QTimer hiddenDrop_;
    QTimer hiddenTrim_;
    bool starting_ = false; // within initialise(): the page is built at its end
};

} // namespace tq580::gui
