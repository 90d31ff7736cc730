#pragma once
// Following the application in front. A watcher is driven by its owner's
// event loop: when fd() becomes readable the owner calls read(). No watcher
// polls.
#include <optional>
#include <string>
#include <vector>

namespace tq580 {

// The application in front, by every name it goes by: the X11 class first,
// then the instance, or the Wayland app id alone. No names: nothing (the
// desktop itself, or a window without a class).
struct FocusedApp {
    std::vector<std::string> names;
    bool known() const { return !names.empty(); }
    // The name shown to the user: the class, or the app id.
    const std::string& shownName() const { return names.front(); }
};

class FocusWatcher {
  public:
    virtual ~FocusWatcher() = default;
    // Readable when news arrived; stays the same for the watcher's life.
    virtual int fd() const = 0;
    // Takes what arrived. Returns the application now in front when another
    // window took the focus since the last call (the first call after start
    // reports the window in front then, if any).
    virtual std::optional<FocusedApp> read() = 0;
    // The session ended (display closed): fd() will stay silent from now on.
    virtual bool lost() const = 0;
};

} // namespace tq580
