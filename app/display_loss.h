#pragma once
// Lets go of the mouse when the display connection breaks, which Qt answers
// by ending the process on the spot (running no destructor of ours).
#include <QString>

#include <functional>

namespace tq580 {
// While it lives, `letGo` runs once when Qt reports the lost display
// connection, before the platform plugin ends the process (which runs no
// destructor of ours). It may run on any thread.
class DisplayLossGuard {
  public:
    explicit DisplayLossGuard(std::function<void()> letGo);
    ~DisplayLossGuard();
    DisplayLossGuard(const DisplayLossGuard&) = delete;
    DisplayLossGuard& operator=(const DisplayLossGuard&) = delete;
};

// Whether a message of Qt's says the display connection is gone.
bool IsDisplayLossMessage(const QString& message);

} // namespace tq580
