/*
 * Builds tq580ctl's command-line session: a Session makes the controller from the program files
 * chosen by --dir, or else from the executable's layout, with system parts and CommandLinePrompts
 * in place of the window's dialogs. A command calls start before it touches the mouse or the
 * files. It passes each Outcome to check or failConnect, which turn the outcome's kind into an
 * exit status and end the process through Fail.
 */
#include "app/bus_choice.h"
#include "app/no_mouse_text.h"
#include "app/system_parts.h"
#include "settings/settings_file.h"
#include "tools/ctl/ctl.h"

#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace tq580::ctl {

// Never returns: std::exit ends the process here. The switches below rely on this, so a case that
// calls Fail never falls through into the next case.
void Fail(int status, const std::string& message) {
    std::fprintf(stderr, "tq580ctl: %s\n", message.c_str());
    std::exit(status);
}

// Each message is kept in messages whether or not it is echoed, so a command can still read what
// the controller said when echo is off.
void CommandLinePrompts::showMessage(std::string_view text) {
    messages.emplace_back(text);
    if (echo) std::fprintf(stderr, "tq580ctl: %.*s\n", static_cast<int>(text.size()), text.data());
}

// Every question is answered no, so a step that asks before it acts goes the cautious way without
// a prompt.
bool CommandLinePrompts::askYesNo(const Question&) {
    return false;
}

// Files are handed out in the order they were queued, one per call. Once the queue is empty the
// choice comes back empty, as a cancelled dialog would.
std::optional<fs::path> CommandLinePrompts::chooseFile(const FileChoice&) {
    // The file was named on the command line: the command means it, an
    // existing one included.
    if (files_.empty()) return std::nullopt;
    fs::path file = std::move(files_.front());
    files_.pop_front();
    return file;
}

namespace {

// The folder named by --dir, else the layout of the executable (with the
// user's files set up at the first start).
ProgramFiles FilesFor(const Options& options) {
    // An explicit --dir must already be a folder. It is used as a portable layout and is not
    // created.
    if (!options.folder.empty()) {
        if (!fs::is_directory(options.folder))
            Fail(kExitFailed, "no program folder " + options.folder.string());
        return ProgramFiles::Portable(options.folder);
    }
    std::string error;
    auto files = StartProgramFiles(error);
    if (!files) Fail(kExitFailed, error);
    return *files;
}

} // namespace

// FilesFor runs in the initializer list, so a bad folder ends the process before any controller
// exists.
Session::Session(const Options& options)
    : options_(options),
      controller_(FilesFor(options), MakeSystemParts({options.emulatorSocket, options.desktop}), prompts_) {}

void Session::start(const OneShotSteps& steps) {
    if (const Outcome started = controller_.session().startOneShot(steps); !started.done())
        Fail(kExitFailed, started.message);
}

// A socket given on the command line takes precedence over the one taken from the environment.
std::string Session::emulatorSocket() const {
    return options_.emulatorSocket.empty() ? EmulatorSocketFromEnvironment() : options_.emulatorSocket;
}

fs::path Session::userMacroFile() const {
    return controller_.files().userMacroFile(controller_.language());
}

// Each of the three connection failures exits with the no-mouse status but with its own text. Any
// other kind falls through to the generic message.
void Session::failConnect(const Outcome& result) {
    switch (result.kind) {
    case Outcome::Kind::NoBus:
        Fail(kExitNoMouse, result.message);
    case Outcome::Kind::NotFound:
        Fail(kExitNoMouse, NoMouseText(MouseAbsence::NotFound, emulatorSocket()));
    case Outcome::Kind::CannotOpen:
        Fail(kExitNoMouse, NoMouseText(MouseAbsence::NotAccessible, emulatorSocket()));
    default:
        break;
    }
    Fail(kExitNoMouse, "the TQ580 mouse was not found");
}

// Refused and NoProfile are input errors and give the usage status. An UnknownKey refusal also
// gets the set help appended.
void Session::check(const Outcome& result) {
    using Kind = Outcome::Kind;
    switch (result.kind) {
    case Kind::Done:
        return;
    case Kind::Refused:
        Fail(kExitUsage, result.message + (result.refusal == EditRefusal::UnknownKey ? kSetHelp : ""));
    case Kind::NoProfile:
        Fail(kExitUsage, result.message);
    case Kind::NoBus:
    case Kind::NotFound:
    case Kind::CannotOpen:
        // failConnect never returns, so this case never reaches the NoMouse case below it.
        failConnect(result);
    case Kind::NoMouse:
    case Kind::NotAllSent:
        Fail(kExitNoMouse, result.message);
    default:
        break;
    }
    // Every kind not listed above, for example a failed file write, ends with the general failed
    // status.
    Fail(kExitFailed, result.message);
}

} // namespace tq580::ctl
