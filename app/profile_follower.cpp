#include "app/profile_follower.h"

#include "platform/file_io.h"

#include <algorithm>

namespace tq580 {

ProfileFollower::ProfileFollower(Controller& controller, std::unique_ptr<FocusWatcher> watcher,
                                 Switched switched, std::vector<std::string> ownNames)
    : controller_(controller), watcher_(std::move(watcher)), switched_(std::move(switched)),
      ownNames_(std::move(ownNames)) {
    reloadRules();
}

int ProfileFollower::fd() const {
    return watcher_ ? watcher_->fd() : -1;
}

bool ProfileFollower::lost() const {
    return !watcher_ || watcher_->lost();
}

const AppRulesLoad& ProfileFollower::reloadRules() {
    const auto file = controller_.files().settingsFile();
    refreshStamp(file);
    parse(ini::IniDocument::Load(file));
    return load_;
}

void ProfileFollower::parse(const ini::IniDocument& file) {
    rulesText_ = std::string(file.sectionText(kAppRulesSection));
    load_ = LoadAppRules(file);
    if (rulesRead_) rulesRead_(load_);
}

void ProfileFollower::refreshRules() {
    const auto file = controller_.files().settingsFile();
    if (!refreshStamp(file)) return;
    // Taken before the read: a write in between is seen again next time.
    const auto doc = ini::IniDocument::Load(file);
    // Most changes are the program's own saves, which leave the rules alone.
    if (doc.exists() && load_.status && doc.sectionText(kAppRulesSection) == rulesText_) return;
    parse(doc);
}

bool ProfileFollower::refreshStamp(const std::filesystem::path& file) {
    std::optional<Stamp> now;
    if (const auto seen = platform::StampOf(file))
        now = Stamp{seen->device, seen->inode, seen->size, seen->modifiedNs, seen->changedNs};
    if (now && now == stamp_) return false;
    stamp_ = now;
    return true;
}

bool ProfileFollower::own(const FocusedApp& app) const {
    return std::any_of(app.names.begin(), app.names.end(), [&](const std::string& name) {
        return std::any_of(ownNames_.begin(), ownNames_.end(),
                           [&](const std::string& own) { return SameAppName(name, own); });
    });
}

void ProfileFollower::readable() {
    if (!watcher_) return;
    // The watcher may have more than one change queued: take them all, in order.
    while (auto app = watcher_->read()) {
        // The program's own window is where rules are edited, not an application to follow.
        if (own(*app) || !app->known()) continue;
        last_ = *app;
        // Rules edited meanwhile (tq580ctl apps, the file by hand) count from the next focus change.
        refreshRules();
        if (capture_) {
            auto take = std::move(capture_);
            capture_ = {};
            take(*app);
            continue;
        }
        run(policy_.focusChanged(load_.rules, *app, controller_.currentProfile(),
                                 controller_.session().actionPlaying()));
    }
}

std::optional<std::chrono::milliseconds> ProfileFollower::retryIn() const {
    if (!policy_.waiting()) return std::nullopt;
    return kSwitchRetryInterval;
}

void ProfileFollower::retry() {
    run(policy_.retry(controller_.currentProfile(), controller_.session().actionPlaying()));
}

void ProfileFollower::captureNext(std::function<void(const FocusedApp&)> take) {
    capture_ = std::move(take);
}

void ProfileFollower::run(const std::optional<ProfileSwitchPolicy::Switch>& decided) {
    if (!decided) return;
    const auto applied = controller_.profiles().switchProfile(decided->profile);
    if (applied && switched_) switched_(decided->profile, decided->app, *applied);
}

} // namespace tq580
