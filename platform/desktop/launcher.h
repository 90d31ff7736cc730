#pragma once
// Linux backend of ProgramLauncher: the first program of a fixed list of
// candidates that is found on the search path, started detached without a
// shell (FindOnSearchPath). The command line is the candidate's name alone; nothing read from a
// file or the settings ever reaches it.
//
// A program started from the session service would belong to that service's
// unit: when the unit stops (the mouse unplugged, a logout, `systemctl
// --user stop`) its processes are killed, the user's terminal with them. So
// each program is put into a transient scope of its own with the user's
// service manager before it runs, as desktop launchers do; without a user
// manager it runs detached as before.
#include "platform/desktop/search_path.h"
#include "player/launcher.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tq580::platform {

// Program names tried in this order for each kind.
std::span<const std::string_view> LaunchCandidates(DesktopProgram program);

// Where a started program goes before it runs.
class ScopePlacement {
  public:
    virtual ~ScopePlacement() = default;
    // Puts process `pid`, which waits before its exec, into a new scope named
    // for `program`; false when nobody could be asked or it refused.
    virtual bool place(int pid, const std::string& program) = 0;
};

// The systemd user manager on the session bus: a transient unit
// app-tq580-<program>-<pid>.scope holding `pid`, collected once it ends.
// Returns once the process is in it (or a second has passed).
class UserManagerScopes final : public ScopePlacement {
  public:
    bool place(int pid, const std::string& program) override;
};

// The scope's unit name for `program` started as `pid`: characters a unit
// name cannot hold become '_'.
std::string ScopeUnitName(const std::string& program, int pid);

// Starts `executable` (an absolute file name) with the command line `argv0`
// alone, detached: its own session, standard input and output on /dev/null,
// no descriptor of this process but 0-2 inherited, the working folder $HOME
// when set, put into a scope by `scopes` (when given) before its exec. The
// intermediate child is reaped before returning, so no zombie is left behind;
// the program itself is adopted by the system. Returns true once the program
// replaced the child (exec succeeded); it never waits for the program. Safe
// to call from any thread.
bool StartDetached(const std::string& executable, const std::string& argv0, ScopePlacement* scopes = nullptr);

class DesktopLauncher final : public ProgramLauncher {
  public:
    // Searches $PATH as it is at each launch; scopes of the user manager.
    DesktopLauncher() : scopes_(std::make_unique<UserManagerScopes>()) {}
    // Searches `searchPath` instead of $PATH; `scopes` may be null (no scope).
    DesktopLauncher(std::string searchPath, std::unique_ptr<ScopePlacement> scopes)
        : searchPath_(std::move(searchPath)), scopes_(std::move(scopes)) {}

    // Tries the candidates in order and starts the first one found that
    // starts; false when none does.
    bool launch(DesktopProgram program) override;

  private:
    std::optional<std::string> searchPath_;
    std::unique_ptr<ScopePlacement> scopes_;
};

} // namespace tq580::platform
