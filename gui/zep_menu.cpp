/*
 * Customises how menus are drawn through a QProxyStyle and builds the menus from item tables. The
 * style paints the empty area and panel in the band colour, draws no frame and sets margins to
 * zero. It draws separators and items itself, and sizes items by MeasureMenuItem, widened so the
 * text fits. CZepMenu owns one style as its child and shares it with every submenu, each of which
 * is parented to the root menu. Chosen command items all come out through the root menu's
 * commandTriggered.
 */
#include "gui/zep_menu.h"

#include "skin/menu_look.h"
#include "skin/qt/colour.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

namespace tq580::gui {
namespace {

// Our own items carry no mnemonic or shortcut part, so the option's text is the
// item's text as loaded, trailing blanks included.
QString ItemText(const QStyleOptionMenuItem& item) {
    return item.text;
}

// A light top and left edge and a dark bottom and right edge, starting kSeparatorIndent pixels in;
// a rect no wider than the indent draws nothing.
void DrawSeparator(QPainter& p, const QRect& r) {
    const QRect frame = r.adjusted(kSeparatorIndent, 0, 0, 0);
    if (frame.isEmpty()) return;
    p.setPen(ToQColor(kSeparatorLightColour));
    p.drawLine(frame.topLeft(), frame.topRight());
    p.drawLine(frame.topLeft(), frame.bottomLeft());
    p.setPen(ToQColor(kSeparatorDarkColour));
    p.drawLine(frame.bottomLeft(), frame.bottomRight());
    p.drawLine(frame.topRight(), frame.bottomRight());
}

void DrawSelectedBackground(QPainter& p, const QRect& r) {
    // A 1-pixel frame, then the gradient row by row inside it.
    p.setPen(ToQColor(kMenuFrameColour));
    p.setBrush(Qt::NoBrush);
    // A 1-pixel pen's rectangle reaches one pixel past the rect's right and bottom, so it is
    // shrunk by one to keep the frame inside the item; e.g. a 100x20 item gets a 100x20 frame and
    // a 98x18 inside, filled as 18 one-pixel rows.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    const QRect inside = r.adjusted(1, 1, -1, -1);
    for (int y = 0; y < inside.height(); ++y) {
        p.fillRect(QRect(inside.left(), inside.top() + y, inside.width(), 1),
                   ToQColor(MenuGradientRow(y, inside.height())));
    }
}

} // namespace

ZepMenuStyle::ZepMenuStyle() = default;

void ZepMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    // Handled before the cast, because this option is not a menu item.
    if (element == CE_MenuEmptyArea) {
        painter->fillRect(option->rect, ToQColor(kMenuBandColour));
        return;
    }
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || item == nullptr) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Saved so the pen, brush and font set below do not leak into other drawing; the separator
    // branch restores before its early return.
    painter->save();
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        DrawSeparator(*painter, item->rect);
        painter->restore();
        return;
    }
    if ((item->state & State_Selected) != 0) {
        DrawSelectedBackground(*painter, item->rect);
    } else {
        painter->fillRect(item->rect, ToQColor(kMenuBandColour));
    }
    painter->setPen(ToQColor(kMenuTextColour));
    painter->setFont(item->font);
    // TextDontClip lets a long text run past the item's right edge instead of being cut off.
    painter->drawText(item->rect.adjusted(kMenuTextIndent, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                      ItemText(*item));
    painter->restore();
}

void ZepMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const {
    if (element == PE_PanelMenu) {
        painter->fillRect(option->rect, ToQColor(kMenuBandColour));
        return;
    }
    // Together with the zero margins in pixelMetric, no frame means the items fill the popup edge
    // to edge.
    if (element == PE_FrameMenu) return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

QSize ZepMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                     const QWidget* widget) const {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || item == nullptr)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    const bool separator = item->menuItemType == QStyleOptionMenuItem::Separator;
    const QString text = ItemText(*item);
    // MeasureMenuItem works on UTF-8 bytes, so the QString is converted and handed over as a view.
    const QByteArray utf8 = text.toUtf8();
    const MenuItemSize measured =
        MeasureMenuItem(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), separator);
    if (separator) return {measured.width, measured.height};
    // The width counts characters, made for a narrower menu font than most
    // Linux desktops use: an item is never narrower than its text.
    const int needed = kMenuTextIndent + QFontMetrics(item->font).horizontalAdvance(text) + 2;
    return {std::max(measured.width, needed), measured.height};
}

int ZepMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_MenuPanelWidth:
    case PM_MenuHMargin:
    case PM_MenuVMargin:
    case PM_MenuDesktopFrameWidth:
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

CZepMenu::CZepMenu(QWidget* parent) : QMenu(parent), style_(new ZepMenuStyle) {
    // With the menu as parent, the style is deleted with it.
    style_->setParent(this);
    setStyle(style_);
}

CZepMenu::~CZepMenu() {
    // Submenus first: they draw with the style, which is a child too.
    removeItems();
}

void CZepMenu::removeItems() {
    clear();
    // Submenus are children of this menu, not of their actions, so they are deleted here
    // explicitly; direct children are enough because every level is parented to the root.
    const auto submenus = findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    for (QMenu* submenu : submenus)
        delete submenu;
}

void CZepMenu::loadResource(int resource) {
    loadItems(PopupItems(resource));
}

void CZepMenu::loadItems(std::span<const MenuEntry> items) {
    // Cleared first, so loading again replaces the items instead of adding to them.
    removeItems();
    addItems(*this, items);
}

void CZepMenu::addItems(QMenu& menu, std::span<const MenuEntry> items) {
    for (const MenuEntry& entry : items) {
        const QString text = QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size()));
        if (entry.id == kSeparatorId) {
            menu.addSeparator();
        } else if (entry.id == kSubMenuId) {
            // Parented to the root menu, so removeItems finds every level.
            auto* submenu = new QMenu(text, this);
            submenu->setStyle(style_);
            menu.addMenu(submenu);
            addItems(*submenu, entry.children);
        } else {
            QAction* action = menu.addAction(text);
            const int id = entry.id;
            // The id is captured by value; using this as the context ends the connection when the
            // menu goes, and the root menu emits for items at every level.
            connect(action, &QAction::triggered, this, [this, id] { emit commandTriggered(id); });
        }
    }
}

void LoadLanguageMenus(std::uint8_t languageFlag, CZepMenu& eventContextMenu, CZepMenu& trayMenu) {
    const LanguageMenus menus = MenusOfLanguage(languageFlag);
    eventContextMenu.loadResource(menus.editor);
    trayMenu.loadResource(menus.tray);
}

} // namespace tq580::gui
