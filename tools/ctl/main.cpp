// tq580ctl: the program's own operations from the shell, and the headless
// service. Every command is a call of the program controller, the one the
// window uses; this file parses the command line and dispatches.
#include "platform/file_io.h"
#include "tools/ctl/ctl.h"

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

using namespace tq580::ctl;

namespace {

// Printed to stdout with exit 0 for --help or -h before the command, and to stderr with exit 2
// when no command is given. The exit statuses it lists are the values of kExitOk, kExitFailed,
// kExitUsage and kExitNoMouse.
constexpr const char* kMainHelp =
    R"(Usage: tq580ctl [--dir FOLDER] [--emulator SOCKET] [--no-desktop] [--json] COMMAND ...

The TQ580 mouse's settings, profiles and macros from the shell.

Options:
  --dir FOLDER       a portable program folder that holds everything
                     (config.ini, macro files, skins); default: the
                     executable's own folder when it holds a writable
                     config.ini, else the installed layout: shipped files in
                     <prefix>/share/tq580, yours in $XDG_CONFIG_HOME/tq580
                     (copied from the shipped ones at first start)
  --emulator SOCKET  talk to tq580-emu on SOCKET instead of a real mouse
                     (default: $TQ580_EMULATOR when set)
  --no-desktop       leave the desktop's pointer speed and wheel lines alone
  --json             the commands that read (show, status, functions,
                     profile name N, macros list, macros show, apps list)
                     print one JSON document (its keys: tq580ctl(1))
  --help             this text; `tq580ctl COMMAND --help` for a command
  --version          the program's version

Commands:
  apply              push the current profile to the mouse
  profile N          select profile N (1-5) and push it to the mouse
  profile name N [TEXT]
                     profile N's name, or name it ("" takes it away)
  show [N]           the settings of profile N (default: the current one)
  set KEY=VALUE ...  change the current profile (save; --apply also pushes it);
                     button4=volume-up and K3=24 alike
  functions          every button function's code and names
  export FILE        write the current profile into FILE ([Config7])
  import FILE        read [Config7] of FILE into the current profile (saved)
  reset              restore the factory profiles and macros, then apply
  backup FILE        write config.ini and both user macro files into FILE
  restore FILE       put back everything FILE holds (all or nothing), then apply
  macros list | show N | export FILE | import FILE
                     the user macros of the interface language
  run [--profile N]  the headless service: apply, then play the mouse's
                     macros and media keys until it is unplugged or stopped
  apps list | set APP N | remove APP | default N|none
                     the profile each application switches to when in front
  status             what runs (the window or the service, its process),
                     where the mouse is, the priority its threads obtained

While the window or `tq580ctl run` runs (on the session bus) with the same
config.ini, show, set, apply, profile, apps and restore go through it: its window shows
the change at once.

Buttons count 1-8 and DPI steps 1-4, as in the window; the settings file's
keys K0-K7 are buttons 1-8.

Exit status: 0 success, 1 a failure (a file could not be read or written,
tq580 already runs), 2 a bad command or argument, 3 the mouse was not found.
)";

// Looked up only when the first argument after the command is --help or -h. It also holds
// "functions", which is not in the dispatch map, so `tq580ctl functions --help` still prints its
// text. The transparent comparator lets find take the command string without building another key.
const std::map<std::string, std::string, std::less<>> kCommandHelp = {
    {"apply",
     "Usage: tq580ctl apply\n\nFinds the mouse, loads the profile named by [Init] CurConfig and pushes it\n"
     "to the mouse (and the desktop's pointer speed and wheel lines), as start-up does.\n"
     "When CurConfig names none of 1-5 the current profile is 1; a profile without its\n"
     "section takes its factory values.\n"},
    {"profile", "Usage: tq580ctl profile N\n       tq580ctl [--json] profile name N [TEXT]\n\n"
                "Selects profile N (1-5) and pushes it to the mouse; CurConfig becomes N.\n"
                "profile name N prints profile N's name (--json: with its title); with TEXT\n"
                "it names the profile ([ConfigN] Name, at most 32 characters, no control\n"
                "characters; \"\" takes the name away). The window's profile buttons, the\n"
                "notifications and show/status show it.\n"},
    {"show",
     "Usage: tq580ctl [--json] show [N]\n\nPrints profile N (default: the current one) as KEY=VALUE lines in "
     "the\nsettings file's order, then buttons 1-8 with their functions' names, DPI steps\n"
     "1-4, the pointer speed and wheel lines on the window's 1-10 scales and the\nlighting mode.\n"
     "While tq580 runs, its current profile is shown as it holds it.\n"},
    {"set", "Usage: tq580ctl set [--apply] KEY=VALUE ...\n\nChanges fields of the current profile and saves "
            "it. KEY is a settings-file key\n(any case) or buttonN:\n"
            "  button1-button8 or K0-K7: the button's function, a code or a name of\n"
            "      `tq580ctl functions` (button4=volume-up, K3=24, button4=\"Volume Up\"),\n"
            "  DPI_LEVEL (0-3: the active step 1-4, an enabled one),\n"
            "  DPI_SET0-3 (steps 1-4; 0-11: 200 400 600 800 1000 1200 1600 2000 2400 3200 4000 4800 DPI),\n"
            "  DPI_SET_EN0-3 (0/1), WHEEL_STATUS (0/1), MACRO_MODE2 (0/1),\n"
            "  LED_STATUS (0-3 or slow-blink, fast-blink, steady, off),\n"
            "  DPI_SPEED (0-9: the window's pointer speed 1-10), WHEEL_SPEED (0-9: 1-10 lines),\n"
            "  USB_SPEED (0-3), FIRE_TIME (0-300 ms).\n"
            "Unknown keys and values out of range are refused and nothing changes.\n"
            "The left click: one button always keeps it. A button that gives up the only\n"
            "left click passes it on to the next button (button 8 cannot give it up), and\n"
            "the last enabled DPI step cannot be switched off. What changes besides the\n"
            "keys named is said as \"also changed: ...\".\n"
            "--apply also pushes the profile to the mouse.\n"},
    {"functions", "Usage: tq580ctl [--json] functions\n\n"
                  "Lists every function a button can have: its code (the value of K0-K7 in\n"
                  "config.ini), its short name for `set`, and its names in the window in English\n"
                  "and Chinese; then the lighting modes. --json prints them as one document.\n"},
    {"export", "Usage: tq580ctl export FILE\n\nWrites the current profile into section [Config7] of FILE.\n"},
    {"import", "Usage: tq580ctl import FILE\n\nReads section [Config7] of FILE into the current profile and "
               "saves it.\n"},
    {"reset",
     "Usage: tq580ctl reset\n\nRestores profiles 1-5 and the user macros to the factory ones, then pushes\n"
     "the current profile to the mouse.\n"},
    {"backup", "Usage: tq580ctl backup FILE\n\n"
               "Writes the whole setup into FILE, one text file: config.ini (every profile\n"
               "with its name, the current profile, the language, the application rules)\n"
               "and both user macro files, each with its length and checksum.\n"},
    {"restore", "Usage: tq580ctl restore FILE\n\n"
                "Checks all of FILE (written by `tq580ctl backup`) before anything changes: a\n"
                "damaged or foreign file is refused with the reason. Then, with the mouse\n"
                "there (as reset), config.ini and both user macro files are replaced all or\n"
                "nothing and the current profile is pushed to the mouse. While tq580 runs, it\n"
                "restores them itself and its window shows the result.\n"},
    {"macros", "Usage: tq580ctl macros list | show N | export FILE | import FILE\n\n"
               "The user macros of the interface language (Macro_EN.dat or Macro_CN.dat).\n"
               "N counts from 1; macro N plays on a button whose function code is 40 + N.\n"
               "import replaces the user macros with those of FILE and saves them.\n"
               "--json prints list and show as JSON.\n"},
    {"status", "Usage: tq580ctl [--json] status\n\n"
               "Says whether tq580 runs on the session bus (the window or `tq580ctl run`), its\n"
               "process, where its mouse is, the current profile and DPI step, its settings\n"
               "file and the scheduling its threads obtained. Without a running program: where\n"
               "the mouse is found (nothing is sent to it) and the profile of config.ini.\n"},
    {"run", "Usage: tq580ctl run [--profile N]\n\n"
            "The headless service: finds the mouse, selects profile N when given, pushes the\n"
            "current profile, then plays what the mouse's buttons are bound to (macros,\n"
            "media keys, programs) until the mouse is unplugged or the service gets\n"
            "SIGINT/SIGTERM; it then lets go of the mouse. Refuses to start while tq580 or\n"
            "another service runs. While it runs it answers on the session bus as\n"
            "io.github.tq580.tq580 (see tq580ctl(1), BUS INTERFACE).\n"
            "In an X11 session, on wlroots compositors (sway, ...), KDE Plasma and GNOME\n"
            "it follows the application in front (see `apps`).\n"},
    {"apps", "Usage: tq580ctl apps list | set APP N | remove APP | clear | default N|none\n\n"
             "The profile (1-5) that is selected and pushed to the mouse when APP comes to\n"
             "the front, in the window and in `run`. APP is an X11 WM_CLASS class or\n"
             "instance (`xprop WM_CLASS` shows both) or a Wayland app id, in any case, of\n"
             "at most 255 bytes; at most 10000 rules. clear removes every rule and the\n"
             "default; it and remove also work on a config.ini grown too large to read.\n"
             "default N: the profile of every application without a rule; none: they keep\n"
             "the profile in use. Kept in config.ini, section [AppProfiles].\n"
             "--json prints list as JSON.\n"
             "Followed in X11 sessions, on wlroots compositors (sway, labwc, ...) and KDE\n"
             "Plasma. GNOME on Wayland needs the extension shipped with tq580, enabled once:\n"
             "  gnome-extensions enable tq580-focus@tq580.github.io\n"
             "(GNOME loads a newly installed extension at the next login).\n"},
};

} // namespace

// Parses the command line in two passes. Global options are read up to the first argument without
// a leading dash, which is the command; everything after it goes to the command, except --json,
// which is taken out. The function then handles a command's --help, refuses --json on commands
// that only write, and dispatches. Every failure ends the process through Fail rather than
// returning here.
int main(int argc, char** argv) {
    // Runs first, before any option is read or any Session is built, so every controller made
    // later sees its effect.
    tq580::platform::UseSystemFileStore();
    Options options;
    std::vector<std::string> rest;
    // Declared outside the loop because, once the loop stops, i indexes the command (or equals
    // argc when there is none).
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view a = argv[i];
        // Consumes the next argument whatever it looks like: `--dir --json` sets the folder to
        // "--json". When the option is the last argument, the process exits 2 with "--dir needs a
        // value".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail(kExitUsage, std::string(a) + " needs a value");
            return argv[++i];
        };
        // Returns before anything after it is looked at, so `tq580ctl --help show` prints the main
        // text, not the help for show.
        if (a == "--help" || a == "-h") {
            std::fputs(kMainHelp, stdout);
            return kExitOk;
        } else if (a == "--version") {
            std::printf("tq580ctl %s\n", TQ580_VERSION);
            return kExitOk;
        } else if (a == "--dir") {
            options.folder = value();
        } else if (a == "--emulator") {
            options.emulatorSocket = value();
        } else if (a == "--no-desktop") {
            options.desktop = false;
        } else if (a == "--json") {
            options.json = true;
        } else if (a.starts_with("-")) {
            Fail(kExitUsage, "unknown option " + std::string(a) + " (see --help)");
        } else {
            // The first argument without a leading dash ends the global options. No later --dir,
            // --emulator or --no-desktop is recognised; after the command they are passed to it as
            // plain arguments.
            break;
        }
    }
    // A command line of only options, or of nothing, prints the usage to stderr and exits 2.
    if (i >= argc) {
        std::fputs(kMainHelp, stderr);
        return kExitUsage;
    }
    // The post-increment leaves i on the first argument of the command, so rest never holds the
    // command itself.
    std::string command = argv[i++];
    // The commands that read take --json after their name as well.
    for (; i < argc; ++i) {
        // Accepts --json in any position after the command and drops it from the arguments. For
        // example, `show 2 --json` gives rest = {"2"} with json set.
        if (std::string_view(argv[i]) == "--json")
            options.json = true;
        else
            rest.emplace_back(argv[i]);
    }
    // Only the first argument counts. `set --help` prints the text, while `set a=1 --help` passes
    // "--help" on to CmdSet. An unknown command asked for help exits 2.
    if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
        auto help = kCommandHelp.find(command);
        if (help == kCommandHelp.end()) Fail(kExitUsage, "unknown command " + command + " (see --help)");
        std::fputs(help->second.c_str(), stdout);
        return kExitOk;
    }
    // A script that asked for JSON must not get text it cannot parse.
    const std::string sub = rest.empty() ? "" : rest[0];
    // These are the command lines that only read. "profile name N" is a read only with exactly two
    // arguments: `profile name 2 Work` has three and names the profile, so it is not a read.
    // "apps" with no argument counts as "apps list", and "macros show" counts whatever its N is.
    const bool reads = command == "show" || command == "status" || command == "functions" ||
                       (command == "profile" && sub == "name" && rest.size() == 2) ||
                       (command == "macros" && (sub == "list" || sub == "show")) ||
                       (command == "apps" && (sub.empty() || sub == "list"));
    // Refused before any Session exists, so nothing touches files or the mouse. Because this check
    // comes before the command lookup, `--json foo` exits 2 with this message rather than "unknown
    // command foo".
    if (options.json && !reads)
        Fail(kExitUsage, "--json works with the commands that read: show, status, functions, profile name N, "
                         "macros list, macros show N and apps list");
    // Handled before the map lookup and without a Session, so no program folder is resolved. The
    // json flag is passed as a plain bool.
    if (command == "functions") return CmdFunctions(options.json, rest);

    // Built once, on first use; "functions" is absent because it has already returned above. Every
    // entry has the Command signature and receives the Session and the arguments left in rest.
    static const std::map<std::string, Command, std::less<>> commands = {
        {"apply", CmdApply},     {"profile", CmdProfile}, {"show", CmdShow},   {"set", CmdSet},
        {"export", CmdExport},   {"import", CmdImport},   {"reset", CmdReset}, {"macros", CmdMacros},
        {"run", CmdRun},         {"status", CmdStatus},   {"apps", CmdApps},   {"backup", CmdBackup},
        {"restore", CmdRestore},
    };
    auto found = commands.find(command);
    // A command name not in the map exits 2 here, before a Session is constructed.
    if (found == commands.end()) Fail(kExitUsage, "unknown command " + command + " (see --help)");
    // Built only once the command is known and every usage check has passed. Its constructor
    // receives the final options, including a --json given after the command.
    Session session(options);
    // The command's return value becomes the process exit status. A command that fails ends the
    // process itself through Fail, Session::check or FailFromService.
    return found->second(session, rest);
}
