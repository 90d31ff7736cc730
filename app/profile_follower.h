#pragma once
// Switches the profile to the one the rules name for the application in
// front. Driven by its owner's loop on the owner thread: readable() when the
// watcher's fd() is readable, retry() after retryIn() while a switch waits
// for a playing macro to end.
#include "app/controller.h"
#include "ports/focus_watcher.h"
#include "settings/app_rules.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tq580 {

// How often a switch that waits for a macro asks whether it ended: well
// inside the time a switch may take.
inline constexpr std::chrono::milliseconds kSwitchRetryInterval{20};

class ProfileFollower {
  public:
    // `switched` runs after each automatic switch (the profile, the name of
    // the application); may be empty. `ownNames` are the program's own
    // window's names: focusing it leaves the profile alone.
    using Switched = std::function<void(std::int32_t profile, const std::string& app, const ApplyResult&)>;
    ProfileFollower(Controller& controller, std::unique_ptr<FocusWatcher> watcher, Switched switched,
                    std::vector<std::string> ownNames = {});

    Controller& controller() { return controller_; }
    // -1 without a watcher.
    int fd() const;
    bool lost() const;
    // Reads [AppProfiles] again (also done at every focus change); the
    // returned lines name the entries left out.
    const AppRulesLoad& reloadRules();
    const AppRules& rules() const { return load_.rules; }

    void readable();
    std::optional<std::chrono::milliseconds> retryIn() const;
    void retry();

    // The next application that takes the focus (not this program's window)
    // goes to `take` instead of the rules, once.
    void captureNext(std::function<void(const FocusedApp&)> take);
    // The last application in front that was not this program's window.
    const FocusedApp& lastApp() const { return last_; }

  private:
    bool own(const FocusedApp& app) const;
    void run(const std::optional<ProfileSwitchPolicy::Switch>& decided);

    Controller& controller_;
    std::unique_ptr<FocusWatcher> watcher_;
    Switched switched_;
    std::vector<std::string> ownNames_;
    AppRulesLoad load_;
    ProfileSwitchPolicy policy_;
    FocusedApp last_;
    std::function<void(const FocusedApp&)> capture_;
};

} // namespace tq580
