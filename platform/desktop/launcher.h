#pragma once
// Linux backend of ProgramLauncher: the first program of a fixed list of
// candidates that is found on the search path, started detached without a
// shell (FindOnSearchPath). The command line is the candidate's name alone; nothing read from a
// file or the settings ever reaches it.
#include "platform/desktop/search_path.h"
#include "ports/program_launcher.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tq580::platform {

// Program names tried in this order for each kind.
std::span<const std::string_view> LaunchCandidates(DesktopProgram program);

// Starts `executable` (an absolute file name) with the command line `argv0`
// alone, detached: its own session, standard input and output on /dev/null,
// no descriptor of this process but 0-2 inherited, the working folder $HOME
// when set. The intermediate child is reaped before returning, so no zombie
// is left behind; the program itself is adopted by the system. Returns true
// once the program replaced the child (exec succeeded); it never waits for the
// program. Safe to call from any thread.
bool StartDetached(const std::string& executable, const std::string& argv0);

class DesktopLauncher final : public ProgramLauncher {
  public:
    // Searches $PATH as it is at each launch.
    DesktopLauncher() = default;
    // Searches `searchPath` instead of $PATH.
    explicit DesktopLauncher(std::string searchPath) : searchPath_(std::move(searchPath)) {}

    // Tries the candidates in order and starts the first one found that
    // starts; false when none does.
    bool launch(DesktopProgram program) override;

  private:
    std::optional<std::string> searchPath_;
};

} // namespace tq580::platform
