#include "gui/shell_commands.h"

#include "app/identity.h"
#include "gui/about_dlg.h"
#include "gui/tray_icon.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMetaObject>
#include <QWidget>

namespace tq580::gui {
namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

ShellCommands::ShellCommands(QWidget& window, Controller& controller, TrayIcon* tray, QObject* parent)
    : QObject(parent), window_(window), controller_(controller),
      trayAvailable_([this] { return tray_ != nullptr && TrayIcon::available(); }) {
    setTray(tray);
    controller_.addListener(*this);
}

void ShellCommands::setTray(TrayIcon* tray) {
    if (tray_) disconnect(tray_, nullptr, this, nullptr);
    tray_ = tray;
    if (!tray_) return;
    connect(tray_, &TrayIcon::showWindowRequested, this, [this] { showMainWindow(); });
    connect(tray_, &TrayIcon::exitDriverRequested, this, [this] { exitDriver(); });
}

void ShellCommands::loadLanguageMenus() {
    if (tray_) tray_->loadMenu(controller_.language());
}

ShellCommands::~ShellCommands() {
    controller_.removeListener(*this);
}

void ShellCommands::showMainWindow() {
    if (exiting_) return;
    window_.show();
    window_.setWindowState((window_.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_.raise();
    window_.activateWindow();
}

void ShellCommands::hideToTray() {
    if (exiting_) return;
    if (beforeHide_) beforeHide_();
    if (trayAvailable_()) {
        window_.hide();
    } else {
        window_.showMinimized();
    }
    addTrayIcon();
}

void ShellCommands::revertAndHideToTray() {
    if (exiting_) return;
    controller_.revertToApplied();
    hideToTray();
}

void ShellCommands::minimise() {
    if (exiting_) return;
    window_.showMinimized();
}

void ShellCommands::exitDriver() {
    if (exiting_) return;
    exiting_ = true;
    if (beforeExit_) beforeExit_();
    if (beforeHide_) beforeHide_();
    removeTrayIcon();
    controller_.releaseMouse();
    window_.hide();
    // Ends every running event loop (a modal box included); main returns 0.
    QCoreApplication::exit(0);
}

void ShellCommands::addTrayIcon() {
    if (tray_ && !exiting_) tray_->addTrayIcon(controller_.language());
}

void ShellCommands::removeTrayIcon() {
    if (tray_) tray_->removeTrayIcon();
}

void ShellCommands::showAbout() {
    if (exiting_) return;
    CAboutDlg about(&window_);
    about.exec();
}

QMenu& ShellCommands::systemMenu() {
    if (!systemMenu_) {
        systemMenu_ = std::make_unique<QMenu>();
        QAction* about = systemMenu_->addAction(FromUtf8(kAboutMenuText));
        connect(about, &QAction::triggered, this, [this] { showAbout(); });
    }
    return *systemMenu_;
}

// The controller ran discovery itself; nothing else is redone.
void ShellCommands::mouseArrived(bool) {}

// Bus thread: the program ends on the window's thread.
void ShellCommands::mouseRemoved() {
    QMetaObject::invokeMethod(
        this, [this] { exitDriver(); }, Qt::QueuedConnection);
}

void ShellCommands::languageSwitched(LanguageFlag language) {
    window_.setWindowTitle(FromUtf8(WindowTitle(language)));
    if (tray_) tray_->loadMenu(language);
}

} // namespace tq580::gui
