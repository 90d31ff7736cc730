#include "gui/popup_window.h"

#include <QGuiApplication>

namespace tq580::gui {

Qt::WindowFlags PopupWindowFlags() {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return Qt::ToolTip | Qt::FramelessWindowHint;
    return Qt::Tool | Qt::FramelessWindowHint;
}

} // namespace tq580::gui
