#pragma once
// The window commands of the program, over its main window, the controller
// and the tray icon: show, hide to the tray, minimise, the About box, and
// Exit Driver, the one way the program ends. Also follows the mouse's removal
// (the program ends as by Exit Driver) and reloads the tray menu and the
// window title after a language switch.
//
// Closing and hiding always unmap the window (a minimise request is only a
// wish the compositor may ignore, and some give no way back from it). Without
// a tray to come back from (no XEmbed tray and no StatusNotifierItem host, e.g.
// a bare Wayland session or GNOME without the extension) the first hide says
// once that a second start of the program shows the window again; the
// window's own menu holds Exit Driver, so no path leaves a running program
// without a window or an exit.
#include "app/controller.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QWidget;

namespace tq580::gui {

class TrayIcon;

class ShellCommands : public QObject, private ControllerListener {
    Q_OBJECT
  public:
    // `tray` may be null: no tray (yet). The window and the controller must
    // outlive this.
    ShellCommands(QWidget& window, Controller& controller, TrayIcon* tray = nullptr,
                  QObject* parent = nullptr);
    ~ShellCommands() override;

    // The tray icon the commands use from now on (null: none), with the menu
    // of the current language.
    void setTray(TrayIcon* tray);
    // Makes the tray icon (calling setTray) when one is first needed and
    // none is set: the program makes it after its first frame, and sooner
    // only if the window hides before that.
    void setTrayMaker(std::function<void()> make) { makeTray_ = std::move(make); }
    // Loads the tray menu of the current language (at start-up; a language
    // switch reloads it by itself).
    void loadLanguageMenus();

    // Whether there is a tray to hide into (default: TrayIcon::available()).
    void setTrayAvailable(std::function<bool()> available) { trayAvailable_ = std::move(available); }
    // Runs before the window hides or the program ends (closes its popups).
    void setBeforeHide(std::function<void()> hook) { beforeHide_ = std::move(hook); }
    // Runs first when the program ends (stops the window's timers).
    void setBeforeExit(std::function<void()> hook) { beforeExit_ = std::move(hook); }

    // Shows the window in its normal size, raised and active. On Wayland,
    // where a client can neither unminimise nor raise itself, the window is
    // mapped anew as a toplevel; `activationToken` (xdg-activation, from the
    // start that asked) lets the compositor give it the focus.
    void showMainWindow(const QString& activationToken = {});
    // Closing (the close hot spot, Alt+F4): hides the window and keeps the
    // tray icon; without a tray, the first time, also says how to get the
    // window back (noTrayNotice).
    void hideToTray();
    // The box of that notice while it is shown.
    QWidget* noTrayNotice() const { return notice_; }
    // The hide hot spot: drops the unapplied edits, then hideToTray. The
    // result is the revert's, for the window to report.
    RevertResult revertAndHideToTray();
    void minimise();
    // Removes the tray icon, lets go of the mouse (host-exit report, pointer
    // speed back to the desktop's default), hides the window and ends the
    // event loop with status 0. Runs once; later calls do nothing.
    void exitDriver();
    bool exiting() const { return exiting_; }

    // The tray icon with the title of the current language as tooltip (no
    // change while it is present), made first if it is not yet.
    void addTrayIcon();
    void removeTrayIcon();

    // The About box, modal over the window.
    void showAbout();
    // The window's system menu ("&About ZEP_VIdeda...", then Exit Driver in
    // the current language), for a right click on the window's free area or
    // Alt+Space.
    QMenu& systemMenu();
    // Adds "Profiles by application..." to that menu, opening with `open`.
    void setApplicationRules(std::function<void()> open);

  signals:
    // exitDriver began: emitted before the mouse is let go.
    void exitStarted();

  private:
    void loadSystemMenu(LanguageFlag language);
    void mouseArrived(bool connected) override;
    void mouseRemoved() override;
    void languageSwitched(LanguageFlag language) override;

    QWidget& window_;
    Controller& controller_;
    QPointer<TrayIcon> tray_;
    std::function<void()> makeTray_;
    std::function<bool()> trayAvailable_;
    std::function<void()> beforeHide_;
    std::function<void()> beforeExit_;
    std::function<void()> openApplicationRules_;
    std::unique_ptr<QMenu> systemMenu_;
    QPointer<QWidget> notice_;
    bool noticeGiven_ = false;
    bool exiting_ = false;
};

} // namespace tq580::gui
