/*
 * Puts the program's icon into the desktop tray and turns its activations and menu commands into
 * showWindowRequested and exitDriverRequested for the owner to act on. DetectTrayClicks checks the
 * session bus for a StatusNotifierItem host, which fixes whether a single Trigger shows the
 * window. The CZepMenu is owned here and lent to the icon as its context menu, so the destructor
 * detaches it before freeing it.
 */
#include "gui/tray_icon.h"

#include "common/texts.h"
#include "gui/zep_menu.h"
#include "skin/menu_tables.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>

#include <string_view>

namespace tq580::gui {
namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TrayClicks DetectTrayClicks() {
    // Qt's platform theme exports the icon as a StatusNotifierItem, instead
    // of docking it into an XEmbed tray, exactly when this holds.
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Each failed check (no bus, no watcher service, no valid interface, no host registered) ends
    // in DoubleClick.
    if (!bus.isConnected() || bus.interface() == nullptr) return TrayClicks::DoubleClick;
    if (!bus.interface()->isServiceRegistered(watcher)) return TrayClicks::DoubleClick;
    QDBusInterface host(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
    if (host.isValid() && host.property("IsStatusNotifierHostRegistered").toBool())
        return TrayClicks::SingleActivation;
    return TrayClicks::DoubleClick;
}

TrayIcon::TrayIcon(const QIcon& icon, TrayClicks clicks, QObject* parent)
    : QObject(parent), icon_(icon), clicks_(clicks), menu_(std::make_unique<CZepMenu>()) {
    connect(menu_.get(), &CZepMenu::commandTriggered, this, [this](int id) { runCommand(id); });
    // QSystemTrayIcon does not take ownership of its context menu; menu_ keeps it.
    icon_.setContextMenu(menu_.get());
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { activate(reason); });
}

// The menu goes before the icon that refers to it.
TrayIcon::~TrayIcon() {
    icon_.setContextMenu(nullptr);
    menu_.reset();
}

bool TrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::addTrayIcon(LanguageFlag language) {
    if (icon_.isVisible()) return;
    icon_.setToolTip(FromUtf8(text::WindowTitle.in(language)));
    icon_.show();
}

void TrayIcon::removeTrayIcon() {
    icon_.hide();
}

bool TrayIcon::present() const {
    return icon_.isVisible();
}

QString TrayIcon::toolTip() const {
    return icon_.toolTip();
}

void TrayIcon::loadMenu(LanguageFlag language) {
    // The same menu object stays attached to the icon; only its contents change, so setContextMenu
    // is not called again.
    menu_->loadResource(MenusOfLanguage(language).tray);
}

void TrayIcon::activate(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        emit showWindowRequested();
        break;
    case QSystemTrayIcon::Trigger:
        // On an XEmbed tray a Trigger is a single click and is ignored; only a StatusNotifierItem
        // host's Trigger shows the window.
        if (clicks_ == TrayClicks::SingleActivation) emit showWindowRequested();
        break;
    case QSystemTrayIcon::Context:
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
}

void TrayIcon::runCommand(int id) {
    // An id MenuCommandOf does not know is ignored, and a known command other than ShowWindow or
    // ExitDriver emits nothing.
    const auto command = MenuCommandOf(id);
    if (!command) return;
    if (command->action == MenuAction::ShowWindow) emit showWindowRequested();
    if (command->action == MenuAction::ExitDriver) emit exitDriverRequested();
}

} // namespace tq580::gui
