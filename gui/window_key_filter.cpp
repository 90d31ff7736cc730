/*
 * Installs an application-wide event filter for the main window's keys. Key presses aimed at the
 * window itself are first offered to the navigation callback; then each key event of the window or
 * its children is turned into a KeyMessage and dropped when WindowSwallowsKey wants it. Other
 * events, and keys for other windows, pass on untouched.
 */
#include "gui/window_key_filter.h"

#include "macros/linux_key_codes.h"
#include "macros/recorder.h"

#include <QApplication>
#include <QKeyEvent>

namespace tq580::gui {

std::optional<KeyMessage> KeyMessageOf(const QKeyEvent& event) {
    // ShortcutOverride counts as a key down, so a swallowed key is also kept from shortcuts before
    // its KeyPress arrives.
    const bool down = event.type() == QEvent::KeyPress || event.type() == QEvent::ShortcutOverride;
    const KeyMessageKind kind = down ? KeyMessageKind::KeyDown : KeyMessageKind::KeyUp;
    // A nonzero virtual key from the keycode wins; zero means unmapped and falls back to Qt's key
    // for the three special keys.
    if (const std::uint8_t vk = VkFromXKeycode(event.nativeScanCode()); vk != 0) return KeyMessage{kind, vk};
    switch (event.key()) {
    case Qt::Key_Escape:
        return KeyMessage{kind, 27};
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyMessage{kind, 13};
    case Qt::Key_F10:
        return KeyMessage{kind, 121};
    default:
        return std::nullopt;
    }
}

WindowKeyFilter::WindowKeyFilter(QWidget* window) : window_(window) {
    if (QApplication::instance() != nullptr) QApplication::instance()->installEventFilter(this);
}

WindowKeyFilter::~WindowKeyFilter() {
    if (QApplication::instance() != nullptr) QApplication::instance()->removeEventFilter(this);
}

bool WindowKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // The QPointer becomes null once the window is destroyed, and from then on nothing is
    // filtered.
    if (widget == nullptr || window_ == nullptr || widget->window() != window_) return false;
    // Only presses sent to the window widget itself go to navigation, so child controls such as a
    // line editor keep their own keys.
    if (type == QEvent::KeyPress && widget == window_ && navigate_ &&
        navigate_(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    const auto message = KeyMessageOf(*static_cast<QKeyEvent*>(event));
    if (!message || !WindowSwallowsKey(*message)) return false;
    event->accept(); // taken: no widget, shortcut or parent sees it
    return true;
}

} // namespace tq580::gui
