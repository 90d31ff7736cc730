/*
 * Chooses the popups' window flags and places them. Under Wayland the window is sized by
 * FlipSurface and put right under, or right beside, what opened it, leaving the rest to the
 * compositor. Elsewhere PlaceUnderField and PlaceBesideMenu fit the popup into the available area
 * of the opener's screen. ApplyPlace then gives the widget its size, mask and position.
 */
#include "gui/popup_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tq580::gui {
namespace {

PlaceRect ToPlace(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

SkinSize ToSkinSize(const QSize& s) {
    return {s.width(), s.height()};
}

PlaceRect FreeArea(const QWidget& opener) {
    const QScreen* screen = opener.screen();
    // Without a screen the area is a very large square from the origin, so the placement is
    // practically unbounded.
    return screen != nullptr ? ToPlace(screen->availableGeometry()) : PlaceRect{0, 0, 1 << 20, 1 << 20};
}

} // namespace

Qt::WindowFlags PopupWindowFlags() {
    // Wayland gets a tool-tip window, which the header describes as becoming a popup of its
    // parent; other platforms get a tool window.
    if (CompositorPlacesPopups()) return Qt::ToolTip | Qt::FramelessWindowHint;
    return Qt::Tool | Qt::FramelessWindowHint;
}

bool CompositorPlacesPopups() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

PopupPlace PlaceUnder(const QWidget& opener, QRect field, QSize size) {
    if (CompositorPlacesPopups()) {
        // The window is sized from the popup and the field's height, and its top-left sits right
        // below the field.
        const SkinSize window = FlipSurface(ToSkinSize(size), FlipAway::Down, field.height());
        return {QPoint(field.x(), field.y() + field.height()), QSize(window.width, window.height)};
    }
    const PlacePoint p = PlaceUnderField(ToPlace(field), ToSkinSize(size), FreeArea(opener));
    return {QPoint(p.x, p.y), size};
}

PopupPlace PlaceBeside(const QWidget& opener, QRect menu, int top, QSize size) {
    if (CompositorPlacesPopups()) {
        const SkinSize window = FlipSurface(ToSkinSize(size), FlipAway::Right, menu.width());
        return {QPoint(menu.x() + menu.width(), top), QSize(window.width, window.height)};
    }
    const PlacePoint p = PlaceBesideMenu(ToPlace(menu), top, ToSkinSize(size), FreeArea(opener));
    return {QPoint(p.x, p.y), size};
}

void ApplyPlace(QWidget& popup, QSize content, const QRegion& shape, const PopupPlace& place) {
    // The part beyond the content is see-through and takes no input.
    if (place.window != content) popup.setAttribute(Qt::WA_TranslucentBackground);
    popup.setFixedSize(place.window);
    // An empty shape falls back to the content rectangle, so the extra window area stays outside
    // the mask.
    popup.setMask(shape.isEmpty() ? QRegion(QRect(QPoint(0, 0), content)) : shape);
    popup.move(place.topLeft);
}

} // namespace tq580::gui
