/*
 * Builds the input reader and the player over the same Program, with the reader reading macroMode
 * from the settings, and has the reader answer presses through the player's answer. Threads start
 * reader first and stop player first.
 */
#include "app/mouse_service.h"

namespace tq580 {

MouseService::MouseService(Program& program, Clock& clock, ProgramLauncher& launcher,
                           std::function<void(MouseSettingChange)> settingChanged)
    : reader_(
          program.link, program.handOver,
          [&settings = program.settings] { return settings.macroMode.load(std::memory_order_relaxed); },
          clock),
      player_(PlayerContext{program.settings, program.macros, program.link, program.report, program.handOver,
                            clock, launcher, std::move(settingChanged), nullptr}) {
    // The reader answers a press at once; the player goes on from there.
    reader_.answerWith(&player_.readerAnswer());
}

MouseService::~MouseService() {
    stop();
}

void MouseService::start(const ThreadStarted& threadStarted) {
    // Without a threadStarted callback each thread gets an empty hook; otherwise it gets a copy of
    // the callback bound to its name.
    auto named = [&](std::string_view thread) -> std::function<void()> {
        if (!threadStarted) return {};
        return [threadStarted, thread] { threadStarted(thread); };
    };
    reader_.start(named("input reader"));
    player_.start(named("player"));
}

void MouseService::stop() {
    player_.stop();
    reader_.stop();
}

} // namespace tq580
