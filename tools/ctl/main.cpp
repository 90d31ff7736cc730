// tq580ctl: the program's own operations from the shell, and the headless
// service. Every command calls the same core operations as the window.
#include "app/bus_choice.h"
#include "app/mouse_service.h"
#include "app/program.h"
#include "device/clock.h"
#include "device/device_link.h"
#include "macros/macro_editor.h"
#include "macros/macro_files.h"
#include "platform/desktop/desktop_pointer_linux.h"
#include "platform/desktop/launcher.h"
#include "platform/file_io.h"
#include "platform/instance_lock.h"
#include "platform/program_folder.h"
#include "settings/apply.h"
#include "settings/profile_strings.h"
#include "settings/profiles.h"
#include "settings/settings_file.h"
#include "skin/skin_layout.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace tq580;

namespace {

// Exit statuses.
constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;  // a file could not be read or written
constexpr int ExitUsage = 2;   // a bad command or argument
constexpr int ExitNoMouse = 3; // the mouse (or the emulator's) is not there

constexpr const char* MainHelp =
    R"(Usage: tq580ctl [--dir FOLDER] [--emulator SOCKET] [--no-desktop] COMMAND ...

The TQ580 mouse's settings, profiles and macros from the shell.

Options:
  --dir FOLDER       the program folder (config.ini, macro files, skins);
                     default: the folder of the tq580 executables
  --emulator SOCKET  talk to tq580-emu on SOCKET instead of a real mouse
                     (default: $TQ580_EMULATOR when set)
  --no-desktop       leave the desktop's pointer speed and wheel lines alone
  --help             this text; `tq580ctl COMMAND --help` for a command

Commands:
  apply              push the current profile to the mouse
  profile N          select profile N (1-5) and push it to the mouse
  show [N]           the settings of profile N (default: the current one)
  set KEY=VALUE ...  change the current profile (save; --apply also pushes it)
  export FILE        write the current profile into FILE ([Config7])
  import FILE        read [Config7] of FILE into the current profile (saved)
  reset              restore the factory profiles and macros, then apply
  macros list | show N | export FILE | import FILE
                     the user macros of the interface language
  run [--profile N]  the headless service: apply, then play the mouse's
                     macros and media keys until it is unplugged or stopped

Exit status: 0 success, 1 a file could not be read or written, 2 a bad
command or argument, 3 the mouse was not found.
)";

const std::map<std::string, std::string, std::less<>> CommandHelp = {
    {"apply",
     "Usage: tq580ctl apply\n\nFinds the mouse, loads the profile named by [Init] CurConfig and pushes it\n"
     "to the mouse (and the desktop's pointer speed and wheel lines), as start-up does.\n"},
    {"profile", "Usage: tq580ctl profile N\n\nSelects profile N (1-5) and pushes it to the mouse; CurConfig "
                "becomes N.\n"},
    {"show",
     "Usage: tq580ctl show [N]\n\nPrints profile N (default: the current one) as KEY=VALUE lines in the\n"
     "settings file's order, then the button functions and DPI steps by name.\n"},
    {"set", "Usage: tq580ctl set [--apply] KEY=VALUE ...\n\nChanges fields of the current profile and saves "
            "it. KEY is a settings-file key:\n"
            "  K0-K7 (button function code), DPI_LEVEL (0-3, an enabled step),\n"
            "  DPI_SET0-3 (0-11: 200 400 600 800 1000 1200 1600 2000 2400 3200 4000 4800 DPI),\n"
            "  DPI_SET_EN0-3 (0/1), WHEEL_STATUS (0/1), MACRO_MODE2 (0/1), LED_STATUS (0-3),\n"
            "  DPI_SPEED (0-9), WHEEL_SPEED (0-9), USB_SPEED (0-3), FIRE_TIME (0-300 ms).\n"
            "Unknown keys and values out of range are refused and nothing changes.\n"
            "--apply also pushes the profile to the mouse.\n"},
    {"export", "Usage: tq580ctl export FILE\n\nWrites the current profile into section [Config7] of FILE.\n"},
    {"import", "Usage: tq580ctl import FILE\n\nReads section [Config7] of FILE into the current profile and "
               "saves it.\n"},
    {"reset",
     "Usage: tq580ctl reset\n\nRestores profiles 1-5 and the user macros to the factory ones, then pushes\n"
     "the current profile to the mouse.\n"},
    {"macros", "Usage: tq580ctl macros list | show N | export FILE | import FILE\n\n"
               "The user macros of the interface language (Macro_EN.dat or Macro_CN.dat).\n"
               "N counts from 1; macro N plays on a button whose function code is 40 + N.\n"
               "import replaces the user macros with those of FILE and saves them.\n"},
    {"run", "Usage: tq580ctl run [--profile N]\n\n"
            "The headless service: finds the mouse, selects profile N when given, pushes the\n"
            "current profile, then plays what the mouse's buttons are bound to (macros,\n"
            "media keys, programs) until the mouse is unplugged or the service gets\n"
            "SIGINT/SIGTERM; it then lets go of the mouse. Refuses to start while tq580 or\n"
            "another service runs.\n"},
};

[[noreturn]] void Fail(int status, const std::string& message) {
    std::fprintf(stderr, "tq580ctl: %s\n", message.c_str());
    std::exit(status);
}

struct Options {
    fs::path folder;
    std::string emulatorSocket;
    bool desktop = true;
};

// Parses a whole decimal number; nothing for anything else.
std::optional<long> ParseNumber(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    long value = 0;
    std::size_t i = 0;
    bool negative = text[0] == '-';
    if (negative) ++i;
    if (i == text.size()) return std::nullopt;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

class Session {
  public:
    explicit Session(const Options& options) : options_(options) {
        program_.files.folder = options.folder;
        if (!fs::is_directory(options.folder))
            Fail(ExitFailed, "no program folder " + options.folder.string());
    }

    // Settings state only (no macros): the current profile and the language.
    void loadSettings() {
        const auto file = settingsFile();
        program_.settings.currentProfile = ReadCurrentProfile(file);
        program_.languageFlag = ReadLanguageSetting(file);
        LoadSettings(file, program_.settings, program_.settings.currentProfile, false, program_.languageFlag);
    }

    int currentProfile() const { return program_.settings.currentProfile.load(); }

    void requireCurrentProfile() {
        int p = currentProfile();
        if (p < FirstProfile || p > LastProfile)
            Fail(ExitUsage, "[Init] CurConfig of " + settingsFile().string() + " is " + std::to_string(p) +
                                ", not a profile 1-5; choose one with `tq580ctl profile N`");
    }

    void loadMacros(bool required) {
        bool missing = false;
        MessageSink sink = [&missing](std::string_view) { missing = true; };
        LoadUserMacros(program_.macros, userMacroFile(), sink);
        if (missing && required) Fail(ExitFailed, "cannot read the macro file " + userMacroFile().string());
        missing = false;
        LoadConstMacros(program_.macros, program_.files.constMacroFile(), sink);
    }

    // Opens the bus and finds the mouse, or ends with ExitNoMouse.
    void connect() {
        std::string error;
        std::string socket =
            options_.emulatorSocket.empty() ? EmulatorSocketFromEnvironment() : options_.emulatorSocket;
        bus_ = OpenHidBus(socket, error);
        if (!bus_) Fail(ExitNoMouse, error);
        auto ids = MouseIdsFor(program_.files);
        if (DiscoverMouse(program_.link, *bus_, ids.vendorId, ids.productId) == 0)
            Fail(ExitNoMouse, "the TQ580 mouse was not found" +
                                  std::string(socket.empty() ? "" : " on the emulator at " + socket));
        if (program_.link.writeHandle.load() == InvalidHidHandle() ||
            program_.link.readHandle.load() == InvalidHidHandle())
            Fail(ExitNoMouse, "the TQ580 mouse was found but cannot be opened; give your user access with "
                              "platform/hid/70-tq580.rules (see README)");
    }

    DesktopPointer& desktop() {
        if (!desktop_) {
            desktop_ = options_.desktop
                           ? platform::MakeSessionDesktopPointer()
                           : platform::MakeDesktopPointer(platform::DesktopBackendKind::None, nullptr);
        }
        return *desktop_;
    }

    void apply() {
        auto result =
            ApplySettings(settingsFile(), program_.settings, program_.link, program_.report, desktop(), {});
        if (!result.fileSaved) Fail(ExitFailed, "cannot write " + settingsFile().string());
        if (result.reportsSent < 15)
            Fail(ExitNoMouse,
                 "the mouse took only " + std::to_string(result.reportsSent) + " of 15 settings reports");
    }

    fs::path settingsFile() const { return program_.files.settingsFile(); }
    fs::path userMacroFile() const { return program_.files.userMacroFile(program_.languageFlag); }
    Program& program() { return program_; }
    HidBus& bus() { return *bus_; }

  private:
    Options options_;
    Program program_;
    std::unique_ptr<HidBus> bus_;
    std::unique_ptr<DesktopPointer> desktop_;
};

// ---------------------------------------------------------------------------
// show

std::vector<std::string> EnglishFunctionNames(const fs::path& skinFolder) {
    SkinLayout layout;
    LayoutHooks quiet; // a missing skin only costs the names
    std::vector<std::string> names;
    if (LoadMainLayout(layout, skinFolder, 1, quiet))
        names.assign(layout.functionNames.begin(), layout.functionNames.end());
    return names;
}

std::string FunctionName(ButtonFunctionCode code, const std::vector<std::string>& names,
                         const MacroStore& macros) {
    if (auto binding = MacroBindingForFunction(code); binding && binding->kind == MacroKind::User) {
        if (binding->slot < macros.userMacroCount)
            return "macro \"" + macros.userMacros[binding->slot].name + "\"";
        return "macro " + std::to_string(binding->slot + 1) + " (none)";
    }
    if (code > 0 && static_cast<std::size_t>(code) < names.size() && !names[code].empty()) return names[code];
    return code == 0 ? "none" : "function " + std::to_string(code);
}

int CmdShow(Session& s, const std::vector<std::string>& args) {
    if (args.size() > 1) Fail(ExitUsage, "show takes at most one profile number");
    s.loadSettings();
    int profile = s.currentProfile();
    if (!args.empty()) {
        auto n = ParseNumber(args[0]);
        if (!n || *n < FirstProfile || *n > LastProfile)
            Fail(ExitUsage, "profile must be 1-5, not " + args[0]);
        profile = static_cast<int>(*n);
    } else {
        s.requireCurrentProfile();
    }
    auto& program = s.program();
    MouseSettings settings;
    LoadSettings(s.settingsFile(), settings, profile, false, program.languageFlag);
    s.loadMacros(false);

    std::printf("CurConfig=%d\n[%s]\n", s.currentProfile(), ProfileSectionName(profile).c_str());
    for (const auto& kv : SettingsKeyValues(settings))
        std::printf("%s=%s\n", kv.key.c_str(), kv.value.c_str());

    auto names = EnglishFunctionNames(program.files.skinFolder());
    std::printf("\n");
    for (std::size_t b = 0; b < ButtonCount; ++b) {
        ButtonFunctionCode code = settings.buttonFunction[b];
        std::printf("button %zu: %s (%d)\n", b, FunctionName(code, names, program.macros).c_str(), code);
    }
    std::printf("DPI steps:");
    for (std::size_t step = 0; step < DpiStepCount; ++step) {
        std::printf(" %u%s%s", dpiValueOf(dpiCodeOfIndex(settings.dpiSet[step])),
                    settings.dpiSetEnabled[step] ? "" : " (off)",
                    activeDpiStep(settings) == step ? " (active)" : "");
    }
    std::printf("\npointer speed %d, wheel %d lines, fire time %d ms, lighting %u\n",
                pointerSpeedOf(settings.dpiSpeed), wheelLinesOf(settings.wheelSpeed), settings.fireTime,
                settings.ledStatus);
    return ExitOk;
}

// ---------------------------------------------------------------------------
// set

// Applies one KEY=VALUE through the edit operations; an error text when the
// pair is refused.
std::optional<std::string> SetField(MouseSettings& s, const MacroStore& macros, std::string_view key,
                                    long value) {
    auto inRange = [&](long lo, long hi) -> std::optional<std::string> {
        if (value < lo || value > hi)
            return std::string(key) + " must be " + std::to_string(lo) + "-" + std::to_string(hi);
        return std::nullopt;
    };
    auto indexed = [&](std::string_view prefix, std::size_t count) -> std::optional<std::size_t> {
        if (key.substr(0, prefix.size()) != prefix || key.size() != prefix.size() + 1) return std::nullopt;
        std::size_t i = static_cast<std::size_t>(key.back() - '0');
        return i < count ? std::optional(i) : std::nullopt;
    };

    if (auto b = indexed("K", ButtonCount)) {
        bool offered = (value >= 1 && value <= 6) || (value >= 11 && value <= MaxButtonFunctionCode);
        if (!offered)
            return std::string(key) + ": " + std::to_string(value) + " is not a button function (1-6, 11-52)";
        if (auto binding = MacroBindingForFunction(static_cast<int>(value));
            binding && binding->kind == MacroKind::User && binding->slot >= macros.userMacroCount)
            return std::string(key) + ": there is no user macro " + std::to_string(binding->slot + 1);
        assignButtonFunction(s, *b, static_cast<ButtonFunctionCode>(value));
        if (s.buttonFunction[*b] != value)
            return std::string(key) + ": button " + std::to_string(*b) + " holds the last left click";
        return std::nullopt;
    }
    if (auto step = indexed("DPI_SET_EN", DpiStepCount)) {
        if (auto e = inRange(0, 1)) return e;
        if ((s.dpiSetEnabled[*step] != 0) != (value != 0)) toggleDpiStep(s, *step);
        if ((s.dpiSetEnabled[*step] != 0) != (value != 0))
            return std::string(key) + ": the last enabled DPI step stays on";
        return std::nullopt;
    }
    if (auto step = indexed("DPI_SET", DpiStepCount)) {
        if (auto e = inRange(0, MaxDpiSetIndex)) return e;
        setDpiSet(s, *step, static_cast<std::uint8_t>(value));
        return std::nullopt;
    }
    if (key == "DPI_LEVEL") {
        if (auto e = inRange(0, DpiStepCount - 1)) return e;
        if (!s.dpiSetEnabled[static_cast<std::size_t>(value)])
            return "DPI_LEVEL: step " + std::to_string(value) + " is off";
        selectDpiStep(s, static_cast<std::size_t>(value));
        return std::nullopt;
    }
    if (key == "WHEEL_STATUS") {
        if (auto e = inRange(0, 1)) return e;
        setWheelStatus(s, static_cast<std::int32_t>(value));
        return std::nullopt;
    }
    if (key == "MACRO_MODE2") {
        if (auto e = inRange(0, 1)) return e;
        if (s.macroMode != value) toggleMacroMode(s);
        return std::nullopt;
    }
    if (key == "LED_STATUS") {
        if (auto e = inRange(0, MaxLedStatus)) return e;
        setLedStatus(s, static_cast<std::uint8_t>(value));
        return std::nullopt;
    }
    if (key == "DPI_SPEED" || key == "WHEEL_SPEED") {
        if (auto e = inRange(0, MaxSpeedStep)) return e;
        if (key == "DPI_SPEED")
            setDpiSpeed(s, static_cast<std::uint8_t>(value));
        else
            setWheelSpeed(s, static_cast<std::uint8_t>(value));
        return std::nullopt;
    }
    if (key == "USB_SPEED") {
        if (auto e = inRange(0, UsbSpeedCount - 1)) return e;
        s.usbSpeed = static_cast<std::uint8_t>(value);
        return std::nullopt;
    }
    if (key == "FIRE_TIME") {
        if (auto e = inRange(0, MaxFireTimeMs)) return e;
        // The slider's own arithmetic with a 300-step slider gives exactly the value.
        setFireTimeFromSlider(s, static_cast<std::uint32_t>(value),
                              static_cast<std::uint32_t>(MaxFireTimeMs));
        return std::nullopt;
    }
    return "unknown key " + std::string(key) + " (see `tq580ctl set --help`)";
}

int CmdSet(Session& s, const std::vector<std::string>& args) {
    bool applyToo = false;
    std::vector<std::pair<std::string, long>> pairs;
    for (const auto& arg : args) {
        if (arg == "--apply") {
            applyToo = true;
            continue;
        }
        auto eq = arg.find('=');
        if (eq == std::string::npos || eq == 0) Fail(ExitUsage, "expected KEY=VALUE, not " + arg);
        std::string key = arg.substr(0, eq);
        for (auto& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        auto value = ParseNumber(std::string_view(arg).substr(eq + 1));
        if (!value) Fail(ExitUsage, key + ": " + arg.substr(eq + 1) + " is not a whole number");
        pairs.emplace_back(key, *value);
    }
    if (pairs.empty()) Fail(ExitUsage, "set needs at least one KEY=VALUE");

    s.loadSettings();
    s.requireCurrentProfile();
    s.loadMacros(false);
    auto& program = s.program();
    MouseSettings edited = program.settings;
    for (const auto& [key, value] : pairs)
        if (auto error = SetField(edited, program.macros, key, value)) Fail(ExitUsage, *error);

    if (applyToo) s.connect(); // before anything is written: a missing mouse changes nothing
    program.settings = edited;
    if (!SaveCurrentProfile(s.settingsFile(), program.settings, {}))
        Fail(ExitFailed, "cannot write " + s.settingsFile().string());
    if (applyToo) s.apply();
    return ExitOk;
}

// ---------------------------------------------------------------------------
// profiles, export, import, reset

int CmdApply(Session& s, const std::vector<std::string>& args) {
    if (!args.empty()) Fail(ExitUsage, "apply takes no arguments");
    s.loadSettings();
    s.requireCurrentProfile();
    s.connect();
    s.apply();
    return ExitOk;
}

int CmdProfile(Session& s, const std::vector<std::string>& args) {
    if (args.size() != 1) Fail(ExitUsage, "profile takes one number 1-5");
    auto n = ParseNumber(args[0]);
    if (!n || *n < FirstProfile || *n > LastProfile) Fail(ExitUsage, "profile must be 1-5, not " + args[0]);
    s.loadSettings();
    s.connect();
    SelectProfile(s.settingsFile(), s.program().settings, static_cast<std::int32_t>(*n), {});
    s.apply();
    return ExitOk;
}

int CmdExport(Session& s, const std::vector<std::string>& args) {
    if (args.size() != 1) Fail(ExitUsage, "export takes one FILE");
    s.loadSettings();
    s.requireCurrentProfile();
    if (!ExportSettings(args[0], s.program().settings, {})) Fail(ExitFailed, "cannot write " + args[0]);
    return ExitOk;
}

int CmdImport(Session& s, const std::vector<std::string>& args) {
    if (args.size() != 1) Fail(ExitUsage, "import takes one FILE");
    if (!platform::ReadFile(args[0])) Fail(ExitFailed, "cannot read " + args[0]);
    s.loadSettings();
    s.requireCurrentProfile();
    MouseSettings imported = s.program().settings;
    if (!ImportSettings(args[0], imported, {}))
        Fail(ExitFailed, args[0] + " holds no exported settings ([Config7])");
    s.program().settings = imported;
    if (!SaveCurrentProfile(s.settingsFile(), s.program().settings, {}))
        Fail(ExitFailed, "cannot write " + s.settingsFile().string());
    return ExitOk;
}

int CmdReset(Session& s, const std::vector<std::string>& args) {
    if (!args.empty()) Fail(ExitUsage, "reset takes no arguments");
    s.loadSettings();
    s.requireCurrentProfile();
    s.loadMacros(false);
    s.connect(); // the reset ends with an apply: without the mouse nothing is reset
    auto& program = s.program();
    FactoryResetFiles files{s.settingsFile(), program.files.defaultMacroFile(program.languageFlag),
                            s.userMacroFile(), program.languageFlag};
    std::string message;
    auto result = ResetAllProfiles(files, program.settings, program.macros,
                                   [&message](std::string_view text) { message = text; }, {}, program.link,
                                   program.report, s.desktop(), {});
    if (!result.profilesSaved) Fail(ExitFailed, "cannot write " + s.settingsFile().string());
    if (!result.macrosReset)
        Fail(ExitFailed, "profiles reset, but not the macros: " +
                             (message.empty() ? "cannot write " + s.userMacroFile().string()
                                              : message + " " + files.defaultMacroFile.string()));
    if (!result.applied.fileSaved) Fail(ExitFailed, "cannot write " + s.settingsFile().string());
    return ExitOk;
}

// ---------------------------------------------------------------------------
// macros

int CmdMacros(Session& s, const std::vector<std::string>& args) {
    if (args.empty()) Fail(ExitUsage, "macros needs list, show N, export FILE or import FILE");
    const std::string& sub = args[0];
    s.loadSettings();
    auto& program = s.program();
    if (sub == "list" && args.size() == 1) {
        s.loadMacros(false);
        for (int i = 0; i < program.macros.userMacroCount; ++i) {
            const auto& m = program.macros.userMacros[i];
            std::printf("%2d  %-20s %3u events  %s  (button code %d)\n", i + 1, m.name.c_str(), m.eventCount,
                        m.looping ? ("repeats " + std::to_string(m.loopCount)).c_str() : "once",
                        FirstUserMacroCode + i);
        }
        return ExitOk;
    }
    if (sub == "show" && args.size() == 2) {
        s.loadMacros(false);
        auto n = ParseNumber(args[1]);
        if (!n || *n < 1 || *n > program.macros.userMacroCount)
            Fail(ExitUsage, "no user macro " + args[1] + " (there are " +
                                std::to_string(program.macros.userMacroCount) + ")");
        const auto& m = program.macros.userMacros[*n - 1];
        std::printf("%s\n", m.name.c_str());
        std::printf("%s\n", m.looping ? ("repeats " + std::to_string(m.loopCount)).c_str() : "plays once");
        MacroEditor editor;
        RebuildEventList(editor, program.macros, static_cast<int>(*n - 1));
        for (const auto& line : editor.eventLines)
            std::printf("%s\n", line.c_str());
        return ExitOk;
    }
    if (sub == "export" && args.size() == 2) {
        s.loadMacros(true);
        if (!ExportMacros(program.macros, args[1])) Fail(ExitFailed, "cannot write " + args[1]);
        return ExitOk;
    }
    if (sub == "import" && args.size() == 2) {
        if (!platform::ReadFile(args[1])) Fail(ExitFailed, "cannot read " + args[1]);
        MacroStore imported;
        LoadUserMacros(imported, args[1], {});
        if (imported.userMacroCount == 0) Fail(ExitFailed, args[1] + " holds no macros");
        s.loadMacros(false);
        for (int i = 0; i < imported.userMacroCount; ++i)
            program.macros.userMacros[i] = imported.userMacros[i];
        program.macros.userMacroCount = imported.userMacroCount;
        program.macros.currentMacro = imported.currentMacro;
        if (!SaveUserMacros(program.macros, s.userMacroFile()))
            Fail(ExitFailed, "cannot write " + s.userMacroFile().string());
        return ExitOk;
    }
    Fail(ExitUsage, "macros needs list, show N, export FILE or import FILE");
}

// ---------------------------------------------------------------------------
// run

int CmdRun(Session& s, const std::vector<std::string>& args) {
    std::optional<std::int32_t> profile;
    if (args.size() == 2 && args[0] == "--profile") {
        auto n = ParseNumber(args[1]);
        if (!n || *n < FirstProfile || *n > LastProfile)
            Fail(ExitUsage, "profile must be 1-5, not " + args[1]);
        profile = static_cast<std::int32_t>(*n);
    } else if (!args.empty()) {
        Fail(ExitUsage, "run takes only --profile N");
    }
    auto lock = platform::InstanceLock::TryAcquire(platform::InstanceLockFile());
    if (!lock) Fail(ExitFailed, "tq580 is already running (the window or another `tq580ctl run`)");

    // Signals are taken by sigwait below; every thread started from here on
    // inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1); // the mouse was removed
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    s.loadSettings();
    if (profile) SelectProfile(s.settingsFile(), s.program().settings, *profile, {});
    s.requireCurrentProfile();
    s.loadMacros(false);
    s.connect();
    auto& program = s.program();
    const pid_t self = ::getpid();
    s.bus().setEventHandler([&program, self](const HidDeviceEvent& event) {
        if (event.kind == HidDeviceEvent::Kind::Removal && IsMouseInterfaceEvent(program.link, event)) {
            program.link.connected = 0;
            ::kill(self, SIGUSR1);
        }
    });
    s.apply();

    SteadyClock clock;
    platform::DesktopLauncher launcher;
    MouseService service(program, clock, launcher);
    service.start();
    std::fprintf(stderr, "tq580ctl: running with profile %d; the mouse is at %s\n", s.currentProfile(),
                 DevicePath(program.link).c_str());

    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    s.bus().setEventHandler({});
    service.stop();
    ReleaseMouse(program.link, program.report, s.desktop());
    std::fprintf(stderr, "tq580ctl: %s\n", signal == SIGUSR1 ? "the mouse was removed; stopped" : "stopped");
    return ExitOk;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> rest;
    int i = 1;
    for (; i < argc; ++i) {
        std::string_view a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail(ExitUsage, std::string(a) + " needs a value");
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(MainHelp, stdout);
            return ExitOk;
        } else if (a == "--dir") {
            options.folder = value();
        } else if (a == "--emulator") {
            options.emulatorSocket = value();
        } else if (a == "--no-desktop") {
            options.desktop = false;
        } else if (a.starts_with("-")) {
            Fail(ExitUsage, "unknown option " + std::string(a) + " (see --help)");
        } else {
            break;
        }
    }
    if (i >= argc) {
        std::fputs(MainHelp, stderr);
        return ExitUsage;
    }
    std::string command = argv[i++];
    for (; i < argc; ++i)
        rest.emplace_back(argv[i]);
    if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
        auto help = CommandHelp.find(command);
        if (help == CommandHelp.end()) Fail(ExitUsage, "unknown command " + command + " (see --help)");
        std::fputs(help->second.c_str(), stdout);
        return ExitOk;
    }
    if (options.folder.empty()) options.folder = platform::ProgramFolder();

    static const std::map<std::string, int (*)(Session&, const std::vector<std::string>&), std::less<>>
        commands = {
            {"apply", CmdApply}, {"profile", CmdProfile}, {"show", CmdShow},
            {"set", CmdSet},     {"export", CmdExport},   {"import", CmdImport},
            {"reset", CmdReset}, {"macros", CmdMacros},   {"run", CmdRun},
        };
    auto found = commands.find(command);
    if (found == commands.end()) Fail(ExitUsage, "unknown command " + command + " (see --help)");
    Session session(options);
    return found->second(session, rest);
}
