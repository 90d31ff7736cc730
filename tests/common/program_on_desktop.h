#pragma once
// The real tq580 program as a child on a desktop of a test's own (a headless
// compositor, GNOME Shell), against a tq580-emu of its own, in a copy of the
// build's program folder: what the window program's tests on each desktop
// share.
#include "tests/common/emu_process.h"
#include "tests/common/headless_compositor.h"
#include "tests/common/program_folder_copy.h"
#include "tests/common/temp_folder.h"
#include "tests/common/tied_child.h"

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace tq580::test {

inline const std::filesystem::path kProgramDir = TQ580_PROGRAM_DIR;
// What tq580-emu logs when the program lets go of the mouse (the host exit report).
inline constexpr const char* kHostExit = "\"hex\":\"07 20 00 00";

// The exit status once the child ended (-1: by a signal), nothing while it runs.
inline std::optional<int> Ended(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ProgramOnDesktop {
  public:
    // The program folder copied into `folder`, and tq580-emu started.
    explicit ProgramOnDesktop(const std::filesystem::path& folder)
        : folder_(folder), emu_((kProgramDir / "tq580-emu").string()) {
        std::filesystem::create_directories(folder_);
        CopyProgramFolder(kProgramDir, folder_);
    }

    // Whether tq580-emu came up and answers.
    bool emulatorAnswers() const { return emu_.connect() != nullptr; }
    // A start of tq580 with `environment` (the desktop's client environment)
    // and `options` (--tray); its pid, not above 0 when it could not start.
    pid_t start(const std::vector<std::string>& environment,
                const std::vector<std::string>& options = {}) const {
        std::vector<std::string> args{(kProgramDir / "tq580").string(), "--dir", folder_.string(),
                                      "--emulator", emu_.socket()};
        args.insert(args.end(), options.begin(), options.end());
        return SpawnTiedChild(args, environment, {});
    }
    // Waits (bounded) for `pid` to end: its exit status, -1 when killed or
    // still running; `pid` becomes -1 once it ended.
    static int Ends(pid_t& pid) {
        std::optional<int> status;
        HeadlessCompositor::WaitUntil([&] { return (status = Ended(pid)).has_value(); });
        if (status) pid = -1;
        return status.value_or(-1);
    }

    const std::filesystem::path& folder() const { return folder_; }
    std::string emuLog() const { return ReadAll(emu_.logFile()); }
    std::vector<std::string> featureReports() const { return emu_.featureReports(); }

  private:
    std::filesystem::path folder_;
    EmulatorProcess emu_;
};

} // namespace tq580::test
