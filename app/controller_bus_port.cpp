/*
 * Turns bus calls into controller operations, and their Outcomes into bus error names and
 * messages. Each call checks what the bus delivers (profile numbers, key names, whole numbers,
 * activation tokens) before it calls a service, and Failed maps Outcome kinds onto error names,
 * with every kind it does not name ending as FileError. The port adds itself as a controller
 * listener in its constructor and leaves in its destructor; each listener callback runs the
 * callback set by watch, so a property change reaches the bus.
 */
#include "app/controller_bus_port.h"

#include "app/setting_text.h"
#include "common/language.h"
#include "settings/app_rules.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace tq580 {
namespace {

BusError ProfileError(std::int32_t profile) {
    return {bus_errors::InvalidProfile, "profile must be 1-5, not " + std::to_string(profile)};
}

// Key names are matched in upper case, so a client may send them in any case; toupper gets an
// unsigned char because a negative char value is undefined for it.
std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (auto& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// The error name of a refused edit by key.
const std::string& RefusalName(EditRefusal why) {
    // LastLeftClick, LastEnabledDpiStep and DpiStepDisabled are rules the edit would break and
    // report Refused; OutOfRange, NotAssignable and None fall through to InvalidValue.
    switch (why) {
    case EditRefusal::UnknownKey:
        return bus_errors::UnknownKey;
    case EditRefusal::NoSuchMacro:
        return bus_errors::NoSuchMacro;
    case EditRefusal::LastLeftClick:
    case EditRefusal::LastEnabledDpiStep:
    case EditRefusal::DpiStepDisabled:
        return bus_errors::Refused;
    case EditRefusal::OutOfRange:
    case EditRefusal::NotAssignable:
    case EditRefusal::None:
        break;
    }
    return bus_errors::InvalidValue;
}

// The bus's error for what an operation refused or missed.
BusError Failed(const Outcome& result) {
    using Kind = Outcome::Kind;
    // Done yields an empty BusError; the kinds for an absent, unopened or short-sent mouse report
    // NoMouse; every kind in the last group, and any value outside the switch, reports FileError.
    switch (result.kind) {
    case Kind::Done:
        return {};
    case Kind::Refused:
        return {RefusalName(result.refusal), result.message};
    case Kind::NoProfile:
        return {bus_errors::InvalidProfile, result.message};
    case Kind::BadName:
        return {bus_errors::InvalidAppName, result.message};
    case Kind::NoSuchRule:
        return {bus_errors::NoSuchRule, result.message};
    case Kind::NoMouse:
    case Kind::NoBus:
    case Kind::NotFound:
    case Kind::CannotOpen:
    case Kind::NotAllSent:
        return {bus_errors::NoMouse, result.message};
    case Kind::NoSuchMacro:
    case Kind::NotRunning:
    case Kind::Busy:
    case Kind::Cancelled:
    case Kind::ViewRefused:
    case Kind::CannotRead:
    case Kind::CannotWrite:
    case Kind::NoContent:
    case Kind::MacrosNotReset:
        break;
    }
    return {bus_errors::FileError, result.message};
}

} // namespace

ControllerBusPort::ControllerBusPort(Controller& controller, std::string program, ShowWindow showWindow)
    : controller_(controller), program_(std::move(program)), showWindow_(std::move(showWindow)) {
    // Resolved once: clients compare it with the file they would work on.
    std::error_code error;
    const auto file = controller_.files().settingsFile();
    // weakly_canonical resolves the existing part of the path even when its tail does not exist;
    // if it fails, the absolute path is used instead, and the error code keeps both calls from
    // throwing.
    const auto resolved = std::filesystem::weakly_canonical(file, error);
    settingsFile_ = (error ? std::filesystem::absolute(file, error) : resolved).string();
    controller_.addListener(*this);
}

ControllerBusPort::~ControllerBusPort() {
    controller_.removeListener(*this);
}

void ControllerBusPort::watch(std::function<void()> changed) {
    std::lock_guard lock(watchMutex_);
    watch_ = std::move(changed);
}

void ControllerBusPort::changed() {
    std::lock_guard lock(watchMutex_);
    // The callback runs under watchMutex_, so watch cannot replace it while it runs.
    if (watch_) watch_();
}

SettingPairs ControllerBusPort::getSettings() const {
    SettingPairs pairs;
    for (auto& kv : SettingsKeyValues(controller_.settings()))
        pairs.emplace_back(std::move(kv.key), std::move(kv.value));
    return pairs;
}

BusError ControllerBusPort::setSettings(const SettingPairs& pairs) {
    // Edits go to the selected profile, so a value outside 1-5 (none selected) stops them before
    // any key is read.
    const std::int32_t profile = controller_.currentProfile();
    if (!IsProfileNumber(profile))
        return {bus_errors::InvalidProfile, "no profile 1-5 is selected; select one first"};
    std::vector<SettingEdit> edits;
    // Every pair is checked before any edit is made: the first unknown key or non-number returns
    // at once, and nothing is saved.
    for (const auto& [keyText, valueText] : pairs) {
        const std::string key = UpperCase(keyText);
        if (FindSettingsKey(key) == nullptr)
            return {bus_errors::UnknownKey, SettingRefusalMessage(key, 0, EditRefusal::UnknownKey)};
        const auto value = ParseWholeNumber(valueText);
        if (!value) return {bus_errors::InvalidValue, key + ": " + valueText + " is not a whole number"};
        edits.push_back({key, *value});
    }
    return Failed(controller_.profiles().setSettings(edits, AfterEdits::Save));
}

BusError ControllerBusPort::selectProfile(std::int32_t profile) {
    if (!IsProfileNumber(profile)) return ProfileError(profile);
    if (!controller_.profiles().selectProfile(profile)) return ProfileError(profile);
    return {};
}

BusError ControllerBusPort::apply() {
    return Failed(controller_.profiles().applyCurrentProfile());
}

BusError ControllerBusPort::playMacro(std::int32_t macro) {
    const Outcome played = controller_.session().playUserMacro(macro);
    // Every kind besides Done, NoSuchMacro and NotRunning is reported as Busy.
    switch (played.kind) {
    case Outcome::Kind::Done:
        return {};
    case Outcome::Kind::NoSuchMacro:
        return {bus_errors::NoSuchMacro, "no user macro " + std::to_string(macro) + " (there are " +
                                             std::to_string(controller_.macros().store().userMacroCount) +
                                             ")"};
    case Outcome::Kind::NotRunning:
        return {bus_errors::NoMouse, "the TQ580 mouse is not connected"};
    default:
        break;
    }
    return {bus_errors::Busy, "another macro or button action is playing"};
}

BusError ControllerBusPort::showWindow(const std::string& activationToken) {
    if (!showWindow_) return {bus_errors::NotSupported, "the headless service (tq580ctl run) has no window"};
    // It goes into the environment for the toolkit to hand to the compositor:
    // one printable word of sane length, as compositors issue them.
    constexpr std::size_t kLongestToken = 512;
    // The token must be at most 512 characters, each strictly between space and DEL, so no space
    // or control character reaches the environment; an empty token passes.
    if (activationToken.size() > kLongestToken || !std::all_of(activationToken.begin(), activationToken.end(),
                                                               [](char c) { return c > ' ' && c < 0x7F; }))
        return {bus_errors::InvalidValue,
                "the activation token is not a printable word of at most 512 characters"};
    showWindow_(activationToken);
    return {};
}

BusError ControllerBusPort::listAppRules(BusAppRules& rules) const {
    // rules is reset first, so a failed load leaves it empty.
    rules = {};
    const AppRulesLoad load = controller_.appRules().load();
    if (!load.status) return {bus_errors::FileError, load.status.message};
    for (const auto& rule : load.rules.rules)
        rules.rules.emplace_back(rule.app, rule.profile);
    // No default is sent as 0, the same word setDefaultAppProfile takes for none.
    rules.defaultProfile = load.rules.defaultProfile.value_or(0);
    rules.leftOut = load.problems;
    return {};
}

BusError ControllerBusPort::setAppRule(const std::string& app, std::int32_t profile) {
    return Failed(controller_.appRules().set(app, profile));
}

BusError ControllerBusPort::removeAppRule(const std::string& app) {
    return Failed(controller_.appRules().remove(app));
}

BusError ControllerBusPort::setDefaultAppProfile(std::int32_t profile) {
    if (profile != 0 && !IsProfileNumber(profile))
        return {bus_errors::InvalidProfile,
                "the default profile must be 1-5, or 0 for none, not " + std::to_string(profile)};
    // 0 is the bus's word for none.
    return Failed(controller_.appRules().setDefault(profile == 0 ? std::nullopt : std::optional(profile)));
}

BusError ControllerBusPort::setProfileName(std::int32_t profile, const std::string& name) {
    const Outcome named = controller_.profiles().setProfileName(profile, name);
    // BadName becomes InvalidName here rather than Failed's InvalidAppName, since the name belongs
    // to a profile.
    if (named.kind == Outcome::Kind::BadName) return {bus_errors::InvalidName, named.message};
    return Failed(named);
}

BusError ControllerBusPort::restore(const std::string& file) {
    return Failed(controller_.profiles().restoreSetup(file));
}

BusProperties ControllerBusPort::properties() const {
    BusProperties p;
    p.connected = controller_.session().connected();
    p.profile = controller_.currentProfile();
    p.activeDpiStep = static_cast<std::int32_t>(activeDpiStep(controller_.settings()));
    p.language = LanguageCode(controller_.language());
    // The device path is sent only while connected, and empty otherwise.
    p.devicePath = p.connected ? controller_.session().devicePath() : std::string();
    p.program = program_;
    p.settingsFile = settingsFile_;
    p.threadPriority = controller_.session().threadPriority();
    // One name per profile, FirstProfile through LastProfile in order.
    for (std::int32_t profile = FirstProfile; profile <= LastProfile; ++profile)
        p.profileNames.push_back(controller_.profiles().profileName(profile));
    return p;
}

} // namespace tq580
