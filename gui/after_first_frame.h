#pragma once
// Work a window's first frame does not need, run right after that frame:
// once the window's first paint has been handled (its frame drawn and
// handed to the window system), or at once when the window is not going to
// show (a start hidden in the tray). A shown window that has not painted
// within `limit` (a desktop that never exposes it) gets the work done then.
#include <chrono>
#include <functional>

class QWidget;

namespace tq580::gui {

void AfterFirstFrame(QWidget& window, std::function<void()> work,
                     std::chrono::milliseconds limit = std::chrono::seconds(2));

} // namespace tq580::gui
