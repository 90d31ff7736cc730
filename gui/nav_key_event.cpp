/*
 * Maps a Qt key event to a navigation key by its key code, after turning away any event with Ctrl,
 * Alt or Meta held.
 */
#include "gui/nav_key_event.h"

#include <QKeyEvent>

namespace tq580::gui {

std::optional<NavKey> NavKeyOf(const QKeyEvent& event) {
    const Qt::KeyboardModifiers others = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if ((event.modifiers() & others) != 0) return std::nullopt;
    // Shift changes only Tab; Shift with an arrow, Home, End, Enter, Space or Escape still gives
    // the plain key. Qt may also deliver Shift+Tab as Key_Backtab, which maps to BackTab either
    // way.
    const bool shift = (event.modifiers() & Qt::ShiftModifier) != 0;
    switch (event.key()) {
    case Qt::Key_Tab:
        return shift ? NavKey::BackTab : NavKey::Tab;
    case Qt::Key_Backtab:
        return NavKey::BackTab;
    case Qt::Key_Up:
        return NavKey::Up;
    case Qt::Key_Down:
        return NavKey::Down;
    case Qt::Key_Left:
        return NavKey::Left;
    case Qt::Key_Right:
        return NavKey::Right;
    case Qt::Key_Home:
        return NavKey::Home;
    case Qt::Key_End:
        return NavKey::End;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return NavKey::Activate;
    case Qt::Key_Escape:
        return NavKey::Escape;
    default:
        return std::nullopt;
    }
}

} // namespace tq580::gui
