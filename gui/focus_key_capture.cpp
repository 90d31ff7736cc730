#include "gui/focus_key_capture.h"

#include "macros/linux_key_codes.h"

#include <QApplication>
#include <QKeyEvent>

#include <chrono>
#include <utility>

namespace tq580::gui {

FocusKeyCapture::FocusKeyCapture(QWidget* window) : window_(window) {}

FocusKeyCapture::~FocusKeyCapture() {
    stop();
}

bool FocusKeyCapture::start(KeyCallback onKey) {
    if (started_) return false;
    if (window_ == nullptr || QApplication::instance() == nullptr) {
        error_ = "The window is gone";
        return false;
    }
    error_.clear();
    onKey_ = std::move(onKey);
    // On the application, not the window: keys go to the focused child.
    QApplication::instance()->installEventFilter(this);
    started_ = true;
    return true;
}

void FocusKeyCapture::stop() {
    if (!started_) return;
    if (QApplication::instance() != nullptr) QApplication::instance()->removeEventFilter(this);
    started_ = false;
    onKey_ = nullptr;
}

bool FocusKeyCapture::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || window_ == nullptr || widget->window() != window_) return false;
    // Accepted and filtered: no widget, shortcut or dialog key handling (Esc
    // closing a dialog) sees the key, and it travels no further up.
    event->accept();
    if (type == QEvent::ShortcutOverride) return true;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool down = type == QEvent::KeyPress;
    if (!down && key->isAutoRepeat()) return true; // X11 sends a release before each repeat
    const std::uint8_t vk = VkFromXKeycode(key->nativeScanCode());
    if (vk != 0 && onKey_) onKey_(CapturedKey{vk, down, std::chrono::steady_clock::now()});
    return true;
}

} // namespace tq580::gui
