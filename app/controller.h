#pragma once
// The one program controller: the state of the program and what it runs on
// (the HID bus, the clock, the desktop pointer, the launcher, the two worker
// threads), its listeners, and the services the window, the tray, the macro
// editor, tq580ctl and the bus services call. No Qt here; the views map user
// input to the services' operations and paint the state read here.
//
// Threads. One thread owns the controller (the window thread, or tq580ctl's
// main thread): it constructs it and makes every call of the services, unless
// a call says otherwise. The worker threads (input reader, player) and the
// bus's event thread only touch the fields Program documents as shared.
// Listener callbacks say on which thread they run; views marshal to their own
// thread.
//
// Failures never throw: every operation that can fail says so in its Outcome.
#include "app/app_rule_service.h"
#include "app/controller_parts.h"
#include "app/macro_service.h"
#include "app/mouse_session.h"
#include "app/outcome.h"
#include "app/profile_service.h"
#include "app/program_files.h"
#include "app/recording_service.h"
#include "app/user_prompts.h"
#include "common/language.h"
#include "settings/mouse_settings.h"

#include <cstdint>
#include <memory>

namespace tq580 {

struct ControllerState;

class Controller {
  public:
    // Nothing is read, opened or started here.
    Controller(ProgramFiles files, ControllerParts parts, UserPrompts& prompts);
    // Stops the device events and the worker threads; sends nothing (a
    // command that only applied leaves the mouse running its settings).
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Listeners are called in the order they were added. Any thread; a
    // listener removed returns only once no callback of it runs.
    void addListener(ControllerListener& listener);
    void removeListener(ControllerListener& listener);

    // ---- State (owner thread; the record's shared fields may change under
    // the reader as the player updates them)
    const ProgramFiles& files() const;
    const MouseSettings& settings() const;
    LanguageFlag language() const;
    std::int32_t currentProfile() const;

    // ---- Services
    MouseSession& session();
    ProfileService& profiles();
    MacroService& macros();
    const MacroService& macros() const;
    RecordingService& recording();
    AppRuleService& appRules();

  private:
    std::unique_ptr<ControllerState> state_;
    std::unique_ptr<ProfileService> profiles_;
    std::unique_ptr<MacroService> macros_;
    std::unique_ptr<RecordingService> recording_;
    std::unique_ptr<AppRuleService> appRules_;
    // Last: it is destroyed first, stopping the threads and the device events.
    std::unique_ptr<MouseSession> session_;
};

} // namespace tq580
