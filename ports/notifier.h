#pragma once
// The desktop's notifications, as the program uses them: one at a time, each
// replacing the one before, shown for a few seconds. Without a notification
// service nothing is shown and nothing fails.
#include <string>

namespace tq580 {

class Notifier {
  public:
    virtual ~Notifier() = default;
    // Any thread; never blocks on the desktop.
    virtual void show(const std::string& summary, const std::string& body) = 0;
};

} // namespace tq580
