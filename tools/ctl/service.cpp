// tq580ctl and the running program: the service the commands go through
// while it runs, and `status`.
#include "app/controller_bus_port.h"
#include "app/identity.h"
#include "app/no_mouse_text.h"
#include "app/shown_text.h"
#include "common/language.h"
#include "platform/instance_lock.h"
#include "settings/profile_names.h"
#include "tools/ctl/ctl.h"
#include "tools/ctl/json_writer.h"

#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

namespace tq580::ctl {
namespace {

// Both sides of the settings-file comparison in RunningService pass through here, so paths spelled
// differently still match. weakly_canonical resolves symlinks and dot parts for the existing
// prefix of the path; if that fails, the plain absolute path is used instead.
std::string Resolved(const fs::path& file) {
    std::error_code error;
    const auto resolved = fs::weakly_canonical(file, error);
    return error ? fs::absolute(file, error).string() : resolved.string();
}

// The owner of the program's name on the bus when it is the running program,
// the process holding the session's instance lock. Any other owner (a process
// that took the name first) never gets the user's settings: that is said, and
// the command works on the files.
std::unique_ptr<platform::BusClient> ConnectToProgram() {
    // Returns null when no process owns the program's address on the session bus.
    auto client = platform::BusClient::ConnectToRunning(ProgramBusAddress());
    if (!client) return nullptr;
    const std::optional<long> holder = platform::InstanceLockHolder(platform::InstanceLockFile());
    // The bus owner is accepted only when its pid equals the pid recorded in the instance lock. If
    // no lock holder exists, the refusal message says that tq580 does not run.
    if (holder && *holder == client->ownerPid()) return client;
    const std::string running =
        holder ? "tq580 runs as process " + std::to_string(*holder) : "tq580 does not run";
    std::fprintf(
        stderr, "tq580ctl: %s on the session bus belongs to process %lld, not to tq580 (%s); not asking it\n",
        std::string(kApplicationId).c_str(), static_cast<long long>(client->ownerPid()), running.c_str());
    return nullptr;
}

} // namespace

std::string NameOf(const BusProperties& p, std::int32_t profile) {
    // The names list is indexed from FirstProfile: profile 3 reads profileNames[3 - FirstProfile].
    // A list shorter than the profile number gives an empty name rather than an out-of-range read.
    if (!IsProfileNumber(profile) || p.profileNames.size() < static_cast<std::size_t>(profile)) return {};
    return p.profileNames[static_cast<std::size_t>(profile - FirstProfile)];
}

std::unique_ptr<platform::BusClient> RunningService(const Session& session) {
    auto client = ConnectToProgram();
    if (!client) return nullptr;
    // A program that keeps other files (another --dir) is not the one this
    // command means: it works on its own files then.
    BusProperties p;
    // FailFromService exits, so a program that cannot report its properties ends the command here.
    if (auto error = client->properties(p)) FailFromService(error);
    // A running program that uses another settings file gives null, so the caller works on its own
    // files instead.
    if (p.settingsFile != Resolved(session.settingsFile())) return nullptr;
    return client;
}

// Maps the bus error name to an exit status: any rejection of the user's input gives the usage
// status, NoMouse gives the no-mouse status, and anything else gives failed. It never returns.
void FailFromService(const BusError& error) {
    const std::string& name = error.name;
    int status = kExitFailed;
    if (name == bus_errors::UnknownKey || name == bus_errors::InvalidValue || name == bus_errors::Refused ||
        name == bus_errors::InvalidProfile || name == bus_errors::NoSuchMacro ||
        name == bus_errors::InvalidAppName || name == bus_errors::NoSuchRule ||
        name == bus_errors::InvalidName)
        status = kExitUsage;
    else if (name == bus_errors::NoMouse)
        status = kExitNoMouse;
    // A no-answer error overrides the status chosen above and drops the suffix, since the running
    // program said nothing.
    if (name == platform::kNoAnswerError) Fail(kExitFailed, error.message);
    Fail(status, error.message + " (said the running tq580)");
}

// Reports the state in one of two ways: by asking the running program over the bus, or, when none
// is reachable, by opening the mouse and reading the local settings.
int CmdStatus(Session& s, const std::vector<std::string>& args) {
    if (!args.empty()) Fail(kExitUsage, "status takes no arguments");
    const std::string busName(kApplicationId);
    JsonWriter json;
    json.beginObject();
    if (auto service = ConnectToProgram()) {
        BusProperties p;
        if (auto error = service->properties(p)) FailFromService(error);
        const std::int64_t pid = service->ownerPid();
        if (s.options().json) {
            json.member("running", true).member("program", p.program).key("pid");
            // A pid of 0 or less, which the bus may report when the owner is unknown, is written
            // as JSON null.
            pid > 0 ? json.value(pid) : json.null();
            json.member("busName", busName).member("connected", p.connected);
            json.member("devicePath", p.devicePath).member("profile", p.profile);
            json.member("profileName", NameOf(p, p.profile));
            json.member("mouse", p.connected ? "connected" : "absent");
            // The bus step is zero-based, while people count from 1, so step 0 is shown as 1.
            json.member("activeDpiStep", p.activeDpiStep + 1).member("language", p.language);
            json.member("settingsFile", p.settingsFile)
                .member("threadPriority", p.threadPriority)
                .endObject();
            std::fputs(json.finish().c_str(), stdout);
            return kExitOk;
        }
        std::printf("running: %s, process %lld, on the session bus as %s\n",
                    p.program == "window" ? "the window (tq580)" : "the headless service (tq580ctl run)",
                    static_cast<long long>(pid), busName.c_str());
        // The temporary string built with "at " lives until the end of the full printf call, so
        // its c_str stays valid while printf reads it.
        std::printf("mouse: %s\n", p.connected ? ("at " + p.devicePath).c_str() : "not connected");
        std::printf("profile %s, DPI step %d, language %s\n",
                    NumberedProfileName(p.profile, TerminalText(NameOf(p, p.profile))).c_str(),
                    p.activeDpiStep + 1, p.language.c_str());
        std::printf("settings file: %s\n", p.settingsFile.c_str());
        std::printf("worker threads: %s\n",
                    p.threadPriority.empty() ? "priority not known" : p.threadPriority.c_str());
        return kExitOk;
    }
    // Nothing runs: where the mouse would be found (opened, nothing sent).
    s.start();
    // Opens the device only to learn its path; CannotOpen is kept apart so the output can say the
    // mouse exists but is not accessible.
    const Outcome found = s.controller().session().connect();
    const std::string path = found.done() ? s.controller().session().devicePath() : std::string();
    const bool noAccess = found.kind == Outcome::Kind::CannotOpen;
    // A program that holds the lock but not the name runs all the same.
    const auto holder = platform::InstanceLockHolder(platform::InstanceLockFile());
    if (s.options().json) {
        // running follows the lock alone, so a program that holds the lock but has no bus name
        // still counts as running, with its pid but no program kind.
        json.member("running", holder.has_value()).key("program").null().key("pid");
        holder ? json.value(static_cast<std::int64_t>(*holder)) : json.null();
        json.member("busName", busName).member("connected", found.done()).member("devicePath", path);
        json.member("mouse", found.done() ? "connected" : noAccess ? "not-accessible" : "absent");
        json.member("profile", s.controller().currentProfile());
        json.member("profileName", s.controller().profiles().profileName(s.controller().currentProfile()));
        // With no running program to ask, the DPI step and the thread priority are written as
        // null.
        json.key("activeDpiStep").null();
        json.member("language", LanguageCode(s.controller().language()));
        json.member("settingsFile", Resolved(s.settingsFile())).key("threadPriority").null().endObject();
        std::fputs(json.finish().c_str(), stdout);
        return kExitOk;
    }
    if (holder)
        std::printf("running: process %ld, not reachable on the session bus\n", *holder);
    else
        std::printf("running: nothing (no %s on the session bus)\n", busName.c_str());
    std::printf("mouse: %s\n",
                found.done() ? ("at " + path).c_str()
                             : NoMouseText(noAccess ? MouseAbsence::NotAccessible : MouseAbsence::NotFound,
                                           s.emulatorSocket())
                                   .c_str());
    // The profile comes from the settings file, as the printed [Init] CurConfig label says, not
    // from the mouse.
    const std::int32_t current = s.controller().currentProfile();
    std::printf(
        "profile %s ([Init] CurConfig)\n",
        NumberedProfileName(current, TerminalText(s.controller().profiles().profileName(current))).c_str());
    std::printf("settings file: %s\n", Resolved(s.settingsFile()).c_str());
    return kExitOk;
}

} // namespace tq580::ctl
