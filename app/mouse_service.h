#pragma once
// The two worker threads of a running program: the input reader, which turns
// the mouse's button reports into hand-over flags, and the player, which
// performs what the pressed button is bound to. Both the window and the
// headless service run them through this.
#include "app/program.h"
#include "device/clock.h"
#include "device/input_reader.h"
#include "player/launcher.h"
#include "player/player.h"

#include <functional>
#include <string_view>

namespace tq580 {

class MouseService {
  public:
    // `settingChanged` runs on the reader thread after a mouse button changed
    // the DPI step or the report rate (the owner saves it), also while a
    // macro plays; may be empty.
    MouseService(Program& program, Clock& clock, ProgramLauncher& launcher,
                 std::function<void(MouseSettingChange)> settingChanged = {});
    ~MouseService(); // stop()
    MouseService(const MouseService&) = delete;
    MouseService& operator=(const MouseService&) = delete;

    // Called first on each worker thread with its name ("input reader",
    // "player"), to raise its scheduling priority.
    using ThreadStarted = std::function<void(std::string_view thread)>;

    // Starts both threads (at most once). They wait, without using the CPU,
    // until discovery has opened the mouse and it reports a press.
    void start(const ThreadStarted& threadStarted = {});
    // Ends a playing macro (releasing what it holds), stops both threads and
    // joins them. Safe to call more than once.
    void stop();

  private:
    InputReader reader_;
    ButtonActionPlayer player_;
};

} // namespace tq580
