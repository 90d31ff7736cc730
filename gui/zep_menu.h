#pragma once
// The program's pop-up menus drawn in the skin's colours: white text on a
// teal band, a blue-to-cyan gradient inside a thin frame under the item the
// pointer is on, items 20 pixels high and 8 pixels wide per character. Used by
// the macro editor's context menu and the tray menu.
#include "skin/menu_tables.h"

#include <QMenu>
#include <QProxyStyle>

#include <cstdint>
#include <span>

namespace tq580::gui {

// Draws and measures the items of a CZepMenu; everything else is the
// application style's.
class ZepMenuStyle : public QProxyStyle {
    Q_OBJECT
  public:
    ZepMenuStyle();

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
};

class CZepMenu : public QMenu {
    Q_OBJECT
  public:
    explicit CZepMenu(QWidget* parent = nullptr);
    ~CZepMenu() override;

    // Replaces the items with the menu that pops up from menu resource
    // `resource` (154, 157, 161, 162); an unknown resource leaves it empty.
    void loadResource(int resource);
    // Replaces the items with `items`, submenus included.
    void loadItems(std::span<const MenuEntry> items);

  signals:
    // A command item of this menu or of its submenus was chosen.
    void commandTriggered(int id);

  private:
    void addItems(QMenu& menu, std::span<const MenuEntry> items);
    void removeItems();

    ZepMenuStyle* style_; // a child of this menu, shared by its submenus
};

// Loads the language's two menus (languageFlag 0 Chinese, else English): the
// editor's context menu into `eventContextMenu`, the tray menu into `trayMenu`.
void LoadLanguageMenus(std::uint8_t languageFlag, CZepMenu& eventContextMenu, CZepMenu& trayMenu);

} // namespace tq580::gui
