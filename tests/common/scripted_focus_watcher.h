#pragma once
// A focus watcher that hands out the applications a test queued, one per
// read(); fd() is never polled: the test calls the follower itself.
#include "ports/focus_watcher.h"

#include <deque>
#include <optional>

namespace tq580::test {

class ScriptedFocusWatcher final : public FocusWatcher {
  public:
    explicit ScriptedFocusWatcher(std::deque<FocusedApp>& queue) : queue_(queue) {}
    int fd() const override { return 0; }
    bool lost() const override { return false; }
    std::optional<FocusedApp> read() override {
        if (queue_.empty()) return std::nullopt;
        auto app = queue_.front();
        queue_.pop_front();
        return app;
    }

  private:
    std::deque<FocusedApp>& queue_;
};

} // namespace tq580::test
