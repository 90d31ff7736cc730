/*
 * Builds the controller around one ControllerState that every service is handed, and forwards the
 * read accessors and service getters to it. The listener list lives in that state under its
 * recursive mutex, the same lock notify holds while it calls listeners, so removing a listener
 * waits out a running callback.
 */
#include "app/controller.h"

#include "app/controller_state.h"

#include <algorithm>
#include <mutex>

namespace tq580 {

// state_ is declared and built first because each service keeps a reference to it; the profile
// service and the session also get this controller.
Controller::Controller(ProgramFiles files, ControllerParts parts, UserPrompts& prompts)
    : state_(std::make_unique<ControllerState>(std::move(files), std::move(parts), prompts)),
      profiles_(std::make_unique<ProfileService>(*state_, *this)),
      macros_(std::make_unique<MacroService>(*state_)),
      recording_(std::make_unique<RecordingService>(*state_)),
      appRules_(std::make_unique<AppRuleService>(*state_)),
      session_(std::make_unique<MouseSession>(*state_, *this)) {}

Controller::~Controller() = default;

void Controller::addListener(ControllerListener& listener) {
    std::lock_guard lock(state_->listenersMutex);
    state_->listeners.push_back(&listener);
}

void Controller::removeListener(ControllerListener& listener) {
    std::lock_guard lock(state_->listenersMutex);
    std::erase(state_->listeners, &listener);
}

const ProgramFiles& Controller::files() const {
    return state_->program.files;
}
const MouseSettings& Controller::settings() const {
    return state_->program.settings;
}
LanguageFlag Controller::language() const {
    return state_->program.languageFlag;
}
std::int32_t Controller::currentProfile() const {
    return state_->program.settings.currentProfile.load();
}

MouseSession& Controller::session() {
    return *session_;
}
ProfileService& Controller::profiles() {
    return *profiles_;
}
MacroService& Controller::macros() {
    return *macros_;
}
const MacroService& Controller::macros() const {
    return *macros_;
}
RecordingService& Controller::recording() {
    return *recording_;
}
AppRuleService& Controller::appRules() {
    return *appRules_;
}

} // namespace tq580
