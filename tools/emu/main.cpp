// tq580-emu: an emulated TQ580 mouse on a UNIX socket, and its control command.
#include "common/exit_status.h"
#include "platform/emu/emu_bus.h"
#include "platform/instance_lock.h"
#include "tools/emu/emu_ctl.h"
#include "tools/emu/emu_server.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kHelp =
    R"(Usage:
  tq580-emu [--socket PATH] [--log FILE] [--unplugged]
      Serves one emulated TQ580 mouse until SIGINT or SIGTERM.
  tq580-emu --session-folder
      Prints the user's private folder that holds the default socket.
  tq580-emu --version
  tq580-emu ctl [--socket PATH] COMMAND
      press B | release B     press or release button B (1-8, as the window
                              numbers them: the settings' K0-K7)
      click B [HOLD_MS]       press, hold (default 100 ms), release
      unplug | plug           make the program see a removal or an arrival
      state                   print the mouse's state as JSON

Options:
  --socket PATH   the server's socket (default tq580-emu.sock in the private
                  session folder: $XDG_RUNTIME_DIR/tq580, or /tmp/tq580-$UID
                  without XDG_RUNTIME_DIR); only the user's own server and
                  clients are accepted on it
  --log FILE      append one JSON object per line for every report and every
                  input the mouse emits to the computer; a symbolic link or
                  another user's file is refused
  --unplugged     start with the mouse unplugged
  -h, --help      show this text

Point the program at the emulator with TQ580_EMULATOR=PATH or --emulator PATH.

Exit status: 0 success, 1 a failure (the server cannot start, or refused the
command: a press while unplugged), 2 bad usage, 3 no server answers (ctl).
)";

// Exit statuses come from the shared table; a ctl with no server answering reports the one named
// there for a missing mouse.
constexpr int kUsage = tq580::exit_status::kUsage;
constexpr int kNoServer = tq580::exit_status::kNoMouse;

} // namespace

// A leading "ctl" switches to the control command: the word is removed, and every argument other
// than --socket, --help and --version is passed to RunCtl in order. Under ctl, --log, --unplugged
// and --session-folder are not options and go to RunCtl as plain arguments.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool ctl = !args.empty() && args[0] == "ctl";
    if (ctl) args.erase(args.begin());

    tq580::emu::ServerOptions options;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help and version act wherever they appear, even after a ctl command word. Example: "ctl
        // press 1 --help" prints the help.
        if (a == "-h" || a == "--help") {
            std::cout << kHelp;
            return 0;
        }
        if (a == "--version") {
            std::cout << "tq580-emu " << TQ580_VERSION << '\n';
            return 0;
        }
        // Example: "--socket /tmp/s" sets the socket path and skips over "/tmp/s". A trailing
        // --socket with nothing after it is a usage error.
        const bool takesValue = a == "--socket" || (!ctl && a == "--log");
        if (takesValue) {
            if (i + 1 >= args.size()) {
                std::cerr << "tq580-emu: " << a << " needs a value\n";
                return kUsage;
            }
            (a == "--socket" ? options.socketPath : options.logPath) = args[++i];
        } else if (!ctl && a == "--session-folder" && args.size() == 1) {
            // --session-folder must be the only argument; with any other it falls through to the
            // unknown-option error. It prints the folder and exits without serving. With no
            // folder, it returns 1 with the notice on stderr.
            const auto session = tq580::platform::FindSessionFolder();
            if (session.folder.empty()) {
                std::cerr << "tq580-emu: no private session folder: " << session.notice << '\n';
                return 1;
            }
            if (!session.notice.empty()) std::cerr << "tq580-emu: " << session.notice << '\n';
            std::cout << session.folder << '\n';
            return 0;
        } else if (!ctl && a == "--unplugged") {
            options.startUnplugged = true;
        } else if (ctl) {
            rest.push_back(a);
        } else {
            std::cerr << "tq580-emu: " << (a.starts_with("-") ? "unknown option " : "unexpected argument ")
                      << a << " (see --help)\n";
            return kUsage;
        }
    }
    // Without --socket, the default path is used only once a private session folder exists; a
    // notice, when set, is printed even on success. With no folder, ctl returns the no-server
    // status and the server returns 1.
    if (options.socketPath.empty()) {
        const auto session = tq580::platform::FindSessionFolder();
        if (session.folder.empty()) {
            std::cerr << "tq580-emu: no private session folder for the default socket: " << session.notice
                      << '\n';
            return ctl ? kNoServer : 1;
        }
        if (!session.notice.empty()) std::cerr << "tq580-emu: " << session.notice << '\n';
        options.socketPath = tq580::DefaultEmulatorSocket();
    }
    // RunCtl gets the remaining arguments unparsed; the server gets the parsed options.
    if (ctl) return tq580::emu::RunCtl(options.socketPath, rest, std::cout, std::cerr);
    return tq580::emu::RunServer(options, std::cout, std::cerr);
}
