#pragma once
// The program's icon in the desktop's tray: added after the window's first
// frame (at once in a start hidden in the tray) and kept until Exit Driver. Its tooltip is the window title
// of the language in force when it was first added; a later language switch changes its menu, never its
// tooltip. A double click on the icon (or the one activation a StatusNotifierItem host reports) asks for the
// window; its menu asks for the window or for the end of the program.
#include "common/identity.h"
#include "common/language.h"

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

#include <cstdint>
#include <memory>

namespace tq580::gui {

class CZepMenu;

// How the desktop's tray reports clicks on the icon.
enum class TrayClicks : std::uint8_t {
    // XEmbed trays (trayer, stalonetray, the X11 panels): a press is a
    // Trigger, a double click a DoubleClick. Only the double click shows the
    // window; a single left click does nothing.
    DoubleClick,
    // StatusNotifierItem hosts (KDE, GNOME's AppIndicator extension, waybar)
    // report one activation (Trigger) and no double clicks: it shows the window.
    SingleActivation,
};

// The kind of tray Qt uses in this session: a StatusNotifierItem host when
// one is registered on the session bus, else the XEmbed tray.
TrayClicks DetectTrayClicks();

class TrayIcon : public QObject {
    Q_OBJECT
  public:
    explicit TrayIcon(const QIcon& icon, TrayClicks clicks = DetectTrayClicks(), QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop has a tray the icon can live in now.
    static bool available();

    // Shows the icon with the title of `language` as its tooltip. While the
    // icon is present this changes nothing, the tooltip included.
    void addTrayIcon(LanguageFlag language);
    void removeTrayIcon();
    bool present() const;
    QString toolTip() const;

    // The tray menu of `language` (menu 157: "Show Window" / "Exit Driver",
    // or 162: "显示窗口   " / "关闭驱动"), replacing the one loaded before.
    void loadMenu(LanguageFlag language);
    // The menu the tray shows, drawn by the program where the tray lets it (a
    // StatusNotifierItem host draws the exported menu itself).
    CZepMenu& menu() const { return *menu_; }

    // What an activation of the icon does (the tray's activated signal).
    void activate(QSystemTrayIcon::ActivationReason reason);
    // What a tray menu command does (either language's id: 32801/32837 show
    // the window, 32800/32838 end the program; others do nothing).
    void runCommand(int id);

  signals:
    void showWindowRequested();
    void exitDriverRequested();

  private:
    QSystemTrayIcon icon_;
    TrayClicks clicks_;
    std::unique_ptr<CZepMenu> menu_;
};

} // namespace tq580::gui
