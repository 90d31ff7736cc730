/*
 * Carries out the window commands over the main window, the controller and an optional tray icon.
 * The constructor registers this object as a controller listener and the destructor unregisters
 * it. The mouse's removal, reported on the bus thread, is posted to this object's thread and ends
 * the program through exitDriver. The exiting_ flag, set once there, turns show, hide, minimise,
 * About, adding the tray icon and further exits into no-ops. The tray may be made late through the
 * tray maker. The system menu is built on first request and rebuilt after a language switch or
 * when the rules command is set.
 */
#include "gui/shell_commands.h"

#include "common/identity.h"
#include "common/texts.h"
#include "gui/about_dlg.h"
#include "gui/app_rules_dlg.h"
#include "gui/tray_icon.h"
#include "skin/menu_tables.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QWidget>

namespace tq580::gui {
namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The tray menu's own text of a command in `language`.
QString TrayMenuText(LanguageFlag language, MenuAction action) {
    // Scans the tray popup of that language for the entry whose command has this action. If none
    // matches, the result is an empty string and the menu item has no text.
    for (const MenuEntry& entry : PopupItems(MenusOfLanguage(language).tray)) {
        const auto command = MenuCommandOf(entry.id);
        if (command && command->action == action) return FromUtf8(entry.text);
    }
    return {};
}

} // namespace

ShellCommands::ShellCommands(QWidget& window, Controller& controller, TrayIcon* tray, QObject* parent)
    : QObject(parent), window_(window), controller_(controller),
      trayAvailable_([this] { return tray_ != nullptr && TrayIcon::available(); }) {
    setTray(tray);
    controller_.addListener(*this);
}

void ShellCommands::setTray(TrayIcon* tray) {
    // Drops every connection from the previous tray, so its requests no longer reach these
    // commands.
    if (tray_) disconnect(tray_, nullptr, this, nullptr);
    tray_ = tray;
    if (!tray_) return;
    connect(tray_, &TrayIcon::showWindowRequested, this, [this] { showMainWindow(); });
    connect(tray_, &TrayIcon::exitDriverRequested, this, [this] { exitDriver(); });
    tray_->loadMenu(controller_.language());
}

void ShellCommands::loadLanguageMenus() {
    if (tray_) tray_->loadMenu(controller_.language());
}

ShellCommands::~ShellCommands() {
    controller_.removeListener(*this);
}

void ShellCommands::showMainWindow(const QString& activationToken) {
    if (exiting_) return;
    if (OnWayland()) {
        // A new toplevel: the only way back from a minimise, and mapped on top.
        if (window_.isVisible()) window_.hide();
        // Qt hands this token to the compositor at the activation below.
        if (!activationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    }
    window_.show();
    // Clears only the minimised bit, so a maximised or full-screen state stays, and asks for the
    // active state.
    window_.setWindowState((window_.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_.raise();
    window_.activateWindow();
}

void ShellCommands::hideToTray() {
    if (exiting_) return;
    if (beforeHide_) beforeHide_();
    window_.hide();
    addTrayIcon();
    // The notice shows at most once per run, and only when no tray can bring the window back.
    if (trayAvailable_() || noticeGiven_) return;
    noticeGiven_ = true;
    // Not modal: the window is already gone and the program runs on.
    auto* box = new QMessageBox(QMessageBox::Information, FromUtf8(kApplicationName),
                                FromUtf8(text::NoTrayNotice.in(controller_.language())), QMessageBox::Ok);
    box->setObjectName(QStringLiteral("NoTrayNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    // Kept as a QPointer: the box deletes itself on close, which nulls notice_ and noTrayNotice().
    notice_ = box;
}

RevertResult ShellCommands::revertAndHideToTray() {
    if (exiting_) return {};
    // The revert runs before the hide so its result reaches the caller; while exiting, an empty
    // result is returned and nothing is reverted.
    RevertResult reverted = controller_.profiles().revertToApplied();
    hideToTray();
    return reverted;
}

void ShellCommands::minimise() {
    if (exiting_) return;
    window_.showMinimized();
}

void ShellCommands::exitDriver() {
    if (exiting_) return;
    // Set before any step below, so a call that re-enters from a hook, the signal or a queued
    // removal does nothing.
    exiting_ = true;
    emit exitStarted();
    // beforeExit runs before beforeHide, as their setters describe: timers stop first, then the
    // popups close.
    if (beforeExit_) beforeExit_();
    if (beforeHide_) beforeHide_();
    removeTrayIcon();
    controller_.session().releaseMouse();
    window_.hide();
    if (notice_) notice_->close();
    // Ends every running event loop (a modal box included); main returns 0.
    QCoreApplication::exit(0);
}

void ShellCommands::addTrayIcon() {
    if (exiting_) return;
    // The maker is expected to call setTray. If it does not, tray_ stays null and no icon is
    // added.
    if (!tray_ && makeTray_) makeTray_();
    if (tray_) tray_->addTrayIcon(controller_.language());
}

void ShellCommands::removeTrayIcon() {
    if (tray_) tray_->removeTrayIcon();
}

void ShellCommands::showAbout() {
    if (exiting_) return;
    CAboutDlg about(&window_, controller_.session().threadPriority());
    about.exec();
}

QMenu& ShellCommands::systemMenu() {
    // Built on first request, in the language current at that moment.
    if (!systemMenu_) {
        systemMenu_ = std::make_unique<QMenu>();
        loadSystemMenu(controller_.language());
    }
    return *systemMenu_;
}

void ShellCommands::setApplicationRules(std::function<void()> open) {
    openApplicationRules_ = std::move(open);
    // Rebuilds a menu that already exists so the rules entry appears; an unbuilt menu gets the
    // entry when it is first built.
    if (systemMenu_) loadSystemMenu(controller_.language());
}

// Exit Driver is here too, since a desktop without a tray shows no icon menu.
void ShellCommands::loadSystemMenu(LanguageFlag language) {
    // clear removes the old actions, and their connections go with them, before the items of this
    // language are added.
    systemMenu_->clear();
    QAction* about = systemMenu_->addAction(FromUtf8(kAboutMenuText));
    connect(about, &QAction::triggered, this, [this] { showAbout(); });
    if (openApplicationRules_) {
        QAction* rules = systemMenu_->addAction(AppRulesMenuText(language));
        connect(rules, &QAction::triggered, this, [this] {
            // Checked again at trigger time, because the program may have started exiting or the
            // opener may be empty by then.
            if (!exiting_ && openApplicationRules_) openApplicationRules_();
        });
    }
    QAction* exit = systemMenu_->addAction(TrayMenuText(language, MenuAction::ExitDriver));
    connect(exit, &QAction::triggered, this, [this] { exitDriver(); });
}

// The controller ran discovery itself; nothing else is redone.
void ShellCommands::mouseArrived(bool) {}

// Bus thread: the program ends on the window's thread.
void ShellCommands::mouseRemoved() {
    // Queued onto this object's thread; if the object is destroyed first, Qt drops the call.
    QMetaObject::invokeMethod(
        this, [this] { exitDriver(); }, Qt::QueuedConnection);
}

void ShellCommands::languageSwitched(LanguageFlag language) {
    // The title, the tray menu (when a tray is set) and the system menu (when built) all change to
    // the new language.
    window_.setWindowTitle(FromUtf8(text::WindowTitle.in(language)));
    if (tray_) tray_->loadMenu(language);
    if (systemMenu_) loadSystemMenu(language);
}

} // namespace tq580::gui
