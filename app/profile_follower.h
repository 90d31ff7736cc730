#pragma once
// Switches the profile to the one the rules name for the application in
// front. Driven by its owner's loop on the owner thread: readable() when the
// watcher's fd() is readable, retry() after retryIn() while a switch waits
// for a playing macro to end.
#include "app/controller.h"
#include "app/focus_watcher.h"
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
    // Reads [AppProfiles] again now; the returned lines name the entries
    // left out. A focus change reads it again only when config.ini changed
    // since, and parses it again only when the section did: the rules are
    // looked up, not read, at each focus change.
    const AppRulesLoad& reloadRules();
    const AppRules& rules() const { return load_.rules; }
    // Runs each time the rules were parsed again (at reloadRules too), e.g.
    // to name the entries left out.
    void onRulesRead(std::function<void(const AppRulesLoad&)> read) { rulesRead_ = std::move(read); }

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
    // The rules as the file holds them now, read again only when it changed.
    void refreshRules();
    // Takes the file's stamp; true when it differs from the last one.
    bool refreshStamp(const std::filesystem::path& file);
    void parse(const ini::IniDocument& file);

    Controller& controller_;
    std::unique_ptr<FocusWatcher> watcher_;
    Switched switched_;
    std::vector<std::string> ownNames_;
    AppRulesLoad load_;
    std::string rulesText_; // the section's text the rules were parsed from
    // The file's stamp (platform::StampOf) when it was last read; nothing
    // when it could not be looked at.
    struct Stamp {
        unsigned long long device = 0, inode = 0;
        long long size = 0, modifiedNs = 0, changedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    std::optional<Stamp> stamp_;
    std::function<void(const AppRulesLoad&)> rulesRead_;
    ProfileSwitchPolicy policy_;
    FocusedApp last_;
    std::function<void(const FocusedApp&)> capture_;
};

} // namespace tq580
