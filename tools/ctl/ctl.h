#pragma once
// tq580ctl's pieces: the session every command works on (one controller and
// the prompts it answers from the command line), the failure exits and the
// commands themselves.
#include "app/controller.h"
#include "app/setting_text.h"
#include "app/user_prompts.h"
#include "common/exit_status.h"
#include "platform/dbus/bus_client.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq580::ctl {

// Exit statuses (common/exit_status.h).
inline constexpr int kExitOk = exit_status::kOk;
inline constexpr int kExitFailed = exit_status::kFailed;
inline constexpr int kExitUsage = exit_status::kUsage;
inline constexpr int kExitNoMouse = exit_status::kNoMouse;

// Said after an unknown key.
inline constexpr char kSetHelp[] = " (see `tq580ctl set --help`)";

// Prints "tq580ctl: message" to stderr and ends the process with `status`.
[[noreturn]] void Fail(int status, const std::string& message);

// The prompts of a command line: file choices are the files named as
// arguments, questions are answered no, and messages are kept for the
// command to report (or echoed to stderr when `echo` is set).
class CommandLinePrompts final : public UserPrompts {
  public:
    void nameFile(std::filesystem::path file) { files_.push_back(std::move(file)); }
    bool echo = false;
    std::vector<std::string> messages;

    void showMessage(std::string_view text) override;
    bool askYesNo(const Question& question) override;
    std::optional<std::filesystem::path> chooseFile(const FileChoice& choice) override;

  private:
    std::deque<std::filesystem::path> files_;
};

struct Options {
    std::filesystem::path folder; // --dir; empty: the layout of the executable
    std::string emulatorSocket;
    bool desktop = true;
    bool json = false; // --json: show, status and macros list/show print one JSON document
};

// One command's controller with the checks every command shares.
class Session {
  public:
    explicit Session(const Options& options);

    Controller& controller() { return controller_; }
    const Options& options() const { return options_; }
    CommandLinePrompts& prompts() { return prompts_; }

    // The controller's one-shot start; exit 1 with the reason when it fails.
    void start(const OneShotSteps& steps = {});
    // Exit with the reason and the status of what the operation refused or
    // missed: 2 a refused argument, 3 no mouse or not all reports taken, 1 a
    // file. Nothing when it was done.
    void check(const Outcome& result);
    // Exit 3 with the reason the mouse was not found (NoBus, NotFound, CannotOpen).
    [[noreturn]] void failConnect(const Outcome& result);
    std::filesystem::path settingsFile() const { return controller_.files().settingsFile(); }
    std::filesystem::path userMacroFile() const;
    // The tq580-emu socket the mouse is looked for on; empty: the hidraw devices.
    std::string emulatorSocket() const;

  private:
    Options options_;
    CommandLinePrompts prompts_;
    Controller controller_;
};

// The running program (the window or `tq580ctl run`) when it is on the
// session bus and keeps the settings file this session would work on;
// nothing otherwise (the command then works on the files).
std::unique_ptr<platform::BusClient> RunningService(const Session& session);
// The running program's name of profile 1-5 ("" none or unknown).
std::string NameOf(const BusProperties& p, std::int32_t profile);
// Exits with the status the service's refusal calls for (2 a bad argument, 3
// no mouse, 1 anything else), with its message.
[[noreturn]] void FailFromService(const BusError& error);

using Command = int (*)(Session& session, const std::vector<std::string>& args);
int CmdApply(Session& session, const std::vector<std::string>& args);
int CmdProfile(Session& session, const std::vector<std::string>& args);
int CmdShow(Session& session, const std::vector<std::string>& args);
int CmdSet(Session& session, const std::vector<std::string>& args);
int CmdExport(Session& session, const std::vector<std::string>& args);
int CmdImport(Session& session, const std::vector<std::string>& args);
int CmdReset(Session& session, const std::vector<std::string>& args);
int CmdMacros(Session& session, const std::vector<std::string>& args);
int CmdRun(Session& session, const std::vector<std::string>& args);
int CmdStatus(Session& session, const std::vector<std::string>& args);
int CmdApps(Session& session, const std::vector<std::string>& args);
int CmdBackup(Session& session, const std::vector<std::string>& args);
int CmdRestore(Session& session, const std::vector<std::string>& args);
// Needs no program folder: the names are the program's own.
int CmdFunctions(bool json, const std::vector<std::string>& args);

} // namespace tq580::ctl
