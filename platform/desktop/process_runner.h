#pragma once
// Runs a helper program (gsettings, kreadconfig, xinput ...) and collects what
// it prints.
//
// Contract:
// - The program is started directly from argv, never through a shell; no
//   argument is interpreted. argv[0] without a '/' is looked up in the
//   absolute folders of $PATH only (FindOnSearchPath): never in the current
//   folder, whatever empty or relative entries PATH holds.
// - stdin is /dev/null, stderr is discarded, stdout is collected up to
//   kMaxProgramOutput bytes (the rest is read and dropped so the child never
//   blocks on a full pipe).
// - The child runs with LC_ALL=C so numbers print and parse with a '.'.
// - When the program has not ended within `timeout` it is killed (SIGKILL)
//   and reaped; the run counts as failed. No child is ever left behind.
// - Returns the collected stdout when the program ran and exited with status
//   0; nothing otherwise (not found, failed to start, non-zero exit, killed
//   by a signal, timed out).
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tq580::platform {

inline constexpr std::size_t kMaxProgramOutput = 64 * 1024;

class ProcessRunner {
  public:
    virtual ~ProcessRunner() = default;
    virtual std::optional<std::string> run(const std::vector<std::string>& argv,
                                           std::chrono::milliseconds timeout) = 0;
};

// The real runner (posix_spawn).
class SpawnProcessRunner final : public ProcessRunner {
  public:
    std::optional<std::string> run(const std::vector<std::string>& argv,
                                   std::chrono::milliseconds timeout) override;
};

// Whether `name` is an executable file in one of the absolute folders of
// `pathList` (colon-separated, as in $PATH; see FindOnSearchPath).
bool IsProgramOnPath(const std::string& name, const std::string& pathList);

} // namespace tq580::platform
