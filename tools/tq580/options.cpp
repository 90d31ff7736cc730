/*
 * Turns tq580's argument list into either Options to run with or a text and status to end with.
 * ParseCommandLine walks the arguments once, front to back, and stops at the first --help,
 * --version or error. --dir and --emulator take the next argument. Qt's own options are stepped
 * over, along with their value when it isn't joined by '='.
 */
#include "tools/tq580/options.h"

#include "common/exit_status.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tq580::window {
namespace {

constexpr const char* kUsage =
    "usage: tq580 [--tray] [--dir FOLDER] [--emulator SOCKET] [--help] [--version]\n"
    "\n"
    "The configuration window of the TQ580 gaming mouse. One copy runs per\n"
    "session: a later start shows the running window and ends.\n"
    "\n"
    "  --tray              start with the window hidden (the session service does)\n"
    "  --dir FOLDER        the program folder (default: the executable's own when it\n"
    "                      holds a writable config.ini, else the installed layout)\n"
    "  --emulator SOCKET   use tq580-emu at SOCKET instead of the hidraw devices\n"
    "                      (default: $TQ580_EMULATOR)\n"
    "  --help              print this and end\n"
    "  --version           print the version and end\n"
    "\n"
    "Qt's own options (-platform, -display, ...) are taken as well.\n"
    "\n"
    "Exit status: 0 success (also after saying the mouse is not plugged in),\n"
    "1 a failure (a missing skin or folder, no display), 2 a bad option.\n";

// Qt's options (QGuiApplication, QApplication, the xcb plugin), spelled with
// one dash or two; the first ones take a value, as the next argument or after '='.
constexpr std::array<std::string_view, 14> kQtWithValue = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "name",          "title"};
constexpr std::array<std::string_view, 8> kQtFlags = {"reverse", "widgetcount", "nograb", "dograb",
                                                      "sync",    "visual",      "ncols",  "cmap"};

// The option's name without its dashes and without "=value".
std::string_view QtName(std::string_view arg) {
    // A lone "-" never gets here because of the size checks in the caller, so one character is
    // always left to strip.
    arg.remove_prefix(arg.starts_with("--") ? 2 : 1);
    // For example, "--display=:0" gives "display", and "-platform" (no '=', so find returns npos)
    // gives "platform".
    return arg.substr(0, arg.find('='));
}

template <std::size_t N> bool Among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Callers return this at once, so any later arguments go unread.
CommandLine Refuse(const std::string& why) {
    return {std::nullopt, "tq580: " + why + " (see tq580 --help)\n", exit_status::kUsage};
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& version) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        // The walk goes in order, so "--bad --help" is refused before --help is seen, while "--dir
        // --help" takes "--help" as the folder.
        if (a == "--help" || a == "-h") return {std::nullopt, kUsage, 0};
        if (a == "--version") return {std::nullopt, "tq580 " + version + "\n", 0};
        if (a == "--tray") {
            options.tray = true;
        } else if (a == "--dir" || a == "--emulator") {
            // The value is taken as is, even if it starts with a dash. A repeated --dir or
            // --emulator keeps the last one.
            if (i + 1 >= args.size()) return Refuse(std::string(a) + " needs a value");
            (a == "--dir" ? options.folder : options.emulator) = args[++i];
        } else if (a.size() > 1 && a.front() == '-' && Among(kQtWithValue, QtName(a))) {
            // This is sticky once set, and only the exact name "platform" sets it:
            // "-platformtheme" does not.
            options.platformNamed = options.platformNamed || QtName(a) == "platform";
            // "-display :0" also skips ":0", while "-display=:0" skips nothing more.
            if (a.find('=') == std::string_view::npos) {
                if (i + 1 >= args.size()) return Refuse(std::string(a) + " needs a value");
                ++i;
            }
        } else if (a.size() > 1 && a.front() == '-' && Among(kQtFlags, QtName(a))) {
        } else if (a.starts_with("-")) {
            return Refuse("unknown option " + std::string(a));
        } else {
            // An empty argument lands here as well, since it has no leading dash.
            return Refuse("unexpected argument " + std::string(a));
        }
    }
    // An empty text with status 0 means run with these options.
    return {options, "", 0};
}

} // namespace tq580::window
