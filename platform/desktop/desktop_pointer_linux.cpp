/*
 * Reads and writes the desktop's pointer speed and wheel scroll lines by running the desktop's own
 * command-line tools through a ProcessRunner. ChooseDesktopBackend picks a DesktopBackendKind from
 * a DesktopEnvironment snapshot, and MakeDesktopPointer turns it into one of four DesktopPointer
 * classes that own the runner. Speeds go out through PointerSpeedToAccel and FormatAccel, and come
 * back through the Parse functions and AccelToPointerSpeed. Each object keeps only its runner and,
 * for KDE, the tool names, so calls can come in any order.
 */
#include "platform/desktop/desktop_pointer_linux.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tq580::platform {
namespace {

constexpr const char* GnomeMouseSchema = "org.gnome.desktop.peripherals.mouse";
constexpr const char* XinputAccelProperty = "libinput Accel Speed";
// Returned by AccelToPointerSpeed for a non-finite accel; PointerSpeedToAccel(10) gives exactly 0.
constexpr int kNeutralPointerSpeed = 10; // accel 0

// Gives a view into `text`, so the input must outlive the result; an empty or all-blank input
// gives an empty view.
std::string_view Trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Compares each colon-separated entry, lowered, with `names` as a whole, so the names must be
// lowercase. For example, "ubuntu:GNOME" yields "ubuntu" and then "gnome", which matches. An empty
// value yields one empty entry.
bool NamesDesktop(const std::string& currentDesktop, std::initializer_list<std::string_view> names) {
    std::string lower = LowerAscii(currentDesktop);
    std::size_t start = 0;
    for (;;) {
        std::size_t end = lower.find(':', start);
        // When no colon is left, `end` is npos and substr takes the rest of the string.
        std::string_view entry =
            std::string_view(lower).substr(start, end == std::string::npos ? end : end - start);
        for (std::string_view name : names)
            if (entry == name) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

// The whole text must be consumed: "0.5x", "" and " 1" all fail. from_chars accepts no leading
// '+', which is why ParseAccel strips one.
template <typename Number> std::optional<Number> ParseWhole(std::string_view text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

class GnomePointer final : public DesktopPointer {
  public:
    explicit GnomePointer(std::unique_ptr<ProcessRunner> runner) : runner_(std::move(runner)) {}

    std::optional<int> pointerSpeed() override {
        // For example, output "0.25\n" parses to 0.25, and lround(2.5) is 3, giving speed 13.
        auto output = runner_->run({"gsettings", "get", GnomeMouseSchema, "speed"}, kDesktopToolTimeout);
        if (!output) return std::nullopt;
        auto accel = ParseAccel(*output);
        if (!accel) return std::nullopt;
        return AccelToPointerSpeed(*accel);
    }
    bool setPointerSpeed(int speed) override {
        return runner_
            ->run({"gsettings", "set", GnomeMouseSchema, "speed", FormatAccel(PointerSpeedToAccel(speed))},
                  kDesktopToolTimeout)
            .has_value();
    }
    // GNOME scrolls a fixed distance per notch; there is no lines setting.
    std::optional<int> wheelScrollLines() override { return std::nullopt; }
    bool setWheelScrollLines(int) override { return false; }

  private:
    std::unique_ptr<ProcessRunner> runner_;
};

class KdePointer final : public DesktopPointer {
  public:
    // `version` is "5" or "6" and picks kreadconfig5/kwriteconfig5 or kreadconfig6/kwriteconfig6.
    KdePointer(std::unique_ptr<ProcessRunner> runner, std::string version)
        : runner_(std::move(runner)), version_(version), read_("kreadconfig" + version),
          write_("kwriteconfig" + version) {}

    std::optional<int> pointerSpeed() override {
        // With the fallback "0", an absent key reads as accel 0, which is speed 10.
        auto output = read("kcminputrc", "Mouse", "PointerAcceleration", "0");
        if (!output) return std::nullopt;
        auto accel = ParseAccel(*output);
        if (!accel) return std::nullopt;
        return AccelToPointerSpeed(*accel);
    }
    bool setPointerSpeed(int speed) override {
        const std::string accel = FormatAccel(PointerSpeedToAccel(speed));
        // Only the [Mouse] write decides the result; the KDE 6 defaults-group write and the
        // notification may fail unnoticed.
        if (!write("kcminputrc", {"Mouse"}, "PointerAcceleration", accel)) return false;
        // KWin 6 (Wayland) takes a pointer's speed from its own group
        // [Libinput][vendor][product][name] when it has one, else from this
        // defaults group; [Mouse] is what the X11 session applies at login.
        if (version_ == "6")
            write("kcminputrc", {"Libinput", "Defaults", "Pointer"}, "PointerAcceleration", accel);
        notifyMouseSettingsChanged();
        return true;
    }
    std::optional<int> wheelScrollLines() override {
        auto output = read("kdeglobals", "KDE", "WheelScrollLines", "3");
        if (!output) return std::nullopt;
        return ParseWheelLines(*output);
    }
    bool setWheelScrollLines(int lines) override {
        // Line counts below 1 are written as 1, so 0 or -2 store "1".
        if (!write("kdeglobals", {"KDE"}, "WheelScrollLines", std::to_string(std::max(1, lines))))
            return false;
        notifyMouseSettingsChanged();
        return true;
    }

  private:
    std::optional<std::string> read(const char* file, const char* group, const char* key,
                                    const char* fallback) {
        // --default makes the tool print the fallback when the key is absent, so a missing key is
        // not a failure.
        return runner_->run({read_, "--file", file, "--group", group, "--key", key, "--default", fallback},
                            kDesktopToolTimeout);
    }
    // One --group per level of nested groups; "--" ends the options, so a
    // negative value is not taken for one.
    bool write(const char* file, std::initializer_list<const char*> groups, const char* key,
               const std::string& value) {
        std::vector<std::string> argv = {write_, "--file", file};
        for (const char* group : groups) {
            argv.emplace_back("--group");
            argv.emplace_back(group);
        }
        // For KDE 6 this builds: kwriteconfig6 --file kcminputrc --group Libinput --group Defaults
        // --group Pointer --key PointerAcceleration -- -0.50
        argv.insert(argv.end(), {"--key", key, "--", value});
        return runner_->run(argv, kDesktopToolTimeout).has_value();
    }

    // The signal the mouse settings module sends after saving:
    // KGlobalSettings notifyChange(SettingsChanged = 3, SETTINGS_MOUSE = 0).
    // KWin re-reads kcminputrc and applies it to every pointer; KDE programs
    // re-read kdeglobals. Nothing listens outside a KDE session, and without
    // dbus-send the files still apply at the next login: its result is not
    // the write's.
    void notifyMouseSettingsChanged() {
        runner_->run({"dbus-send", "--session", "--type=signal", "/KGlobalSettings",
                      "org.kde.KGlobalSettings.notifyChange", "int32:3", "int32:0"},
                     kDesktopToolTimeout);
    }

    std::unique_ptr<ProcessRunner> runner_;
    std::string version_;
    std::string read_;
    std::string write_;
};

class XinputPointer final : public DesktopPointer {
  public:
    explicit XinputPointer(std::unique_ptr<ProcessRunner> runner) : runner_(std::move(runner)) {}

    std::optional<int> pointerSpeed() override {
        // Reads the speed from the first slave pointer that has the libinput property; the other
        // pointers are not consulted.
        for (int id : pointerIds()) {
            auto accel = accelOf(id);
            if (accel) return AccelToPointerSpeed(*accel);
        }
        return std::nullopt;
    }
    // Runs xinput list once, then list-props and set-prop for each id. The call succeeds if at
    // least one pointer took the value; pointers without the property are skipped.
    bool setPointerSpeed(int speed) override {
        std::string value = FormatAccel(PointerSpeedToAccel(speed));
        bool any = false;
        for (int id : pointerIds()) {
            if (!accelOf(id)) continue;
            if (runner_->run({"xinput", "set-prop", std::to_string(id), XinputAccelProperty, value},
                             kDesktopToolTimeout))
                any = true;
        }
        return any;
    }
    // X11 leaves scroll distance to each program.
    std::optional<int> wheelScrollLines() override { return std::nullopt; }
    bool setWheelScrollLines(int) override { return false; }

  private:
    std::vector<int> pointerIds() {
        auto output = runner_->run({"xinput", "list", "--short"}, kDesktopToolTimeout);
        if (!output) return {};
        return ParseXinputPointerIds(*output);
    }
    std::optional<double> accelOf(int id) {
        auto output = runner_->run({"xinput", "list-props", std::to_string(id)}, kDesktopToolTimeout);
        if (!output) return std::nullopt;
        return ParseXinputAccelSpeed(*output);
    }

    std::unique_ptr<ProcessRunner> runner_;
};

class NoDesktopPointer final : public DesktopPointer {
  public:
    std::optional<int> pointerSpeed() override { return std::nullopt; }
    bool setPointerSpeed(int) override { return false; }
    std::optional<int> wheelScrollLines() override { return std::nullopt; }
    bool setWheelScrollLines(int) override { return false; }
};

} // namespace

// hasProgram captures $PATH once, at this call, so later changes to PATH are not seen.
DesktopEnvironment CurrentDesktopEnvironment() {
    DesktopEnvironment environment;
    environment.currentDesktop = Env("XDG_CURRENT_DESKTOP");
    environment.sessionType = Env("XDG_SESSION_TYPE");
    environment.display = Env("DISPLAY");
    environment.waylandDisplay = Env("WAYLAND_DISPLAY");
    environment.kdeSessionVersion = Env("KDE_SESSION_VERSION");
    environment.hasProgram = [path = Env("PATH")](const std::string& program) {
        return IsProgramOnPath(program, path);
    };
    return environment;
}

DesktopBackendKind ChooseDesktopBackend(const DesktopEnvironment& environment) {
    // With an empty hasProgram, every program counts as absent.
    auto has = [&](const char* program) { return environment.hasProgram && environment.hasProgram(program); };

    // GNOME is checked first, so a value naming both GNOME and KDE picks GNOME.
    if (NamesDesktop(environment.currentDesktop, {"gnome", "unity", "budgie", "pantheon"}) &&
        has("gsettings"))
        return DesktopBackendKind::Gnome;

    if (NamesDesktop(environment.currentDesktop, {"kde"})) {
        bool kde6 = has("kreadconfig6") && has("kwriteconfig6");
        bool kde5 = has("kreadconfig5") && has("kwriteconfig5");
        // Kde6 needs both version 6 tools, and either $KDE_SESSION_VERSION "6" or no complete
        // version 5 pair. A KDE session with neither pair falls through to the X11 check.
        if (kde6 && (environment.kdeSessionVersion == "6" || !kde5)) return DesktopBackendKind::Kde6;
        if (kde5) return DesktopBackendKind::Kde5;
    }

    // A session with both $DISPLAY and $WAYLAND_DISPLAY (Xwayland) does not count as X11, nor does
    // a session type of "Wayland" in any case.
    bool x11 = !environment.display.empty() && environment.waylandDisplay.empty() &&
               LowerAscii(environment.sessionType) != "wayland";
    if (x11 && has("xinput")) return DesktopBackendKind::X11Libinput;

    return DesktopBackendKind::None;
}

double PointerSpeedToAccel(int speed) {
    // For example, 1 becomes -0.9 and 25 becomes 1.5, which is clamped to 1.
    return std::clamp((static_cast<double>(speed) - 10.0) / 10.0, -1.0, 1.0);
}

int AccelToPointerSpeed(double accel) {
    if (!std::isfinite(accel)) return kNeutralPointerSpeed;
    double clamped = std::clamp(accel, -1.0, 1.0);
    // lround rounds halves away from zero: 0.25 becomes 13, and -0.95 becomes -10 + 10 = 0, which
    // is raised to kMinPointerSpeed.
    return std::clamp(static_cast<int>(std::lround(clamped * 10.0)) + 10, kMinPointerSpeed, kMaxPointerSpeed);
}

std::string FormatAccel(double accel) {
    char buffer[32];
    // Fixed notation with two decimals, so the output never uses an exponent; -0.004 prints as
    // "-0.00" and is turned into "0.00" below.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, accel, std::chars_format::fixed, 2);
    if (error != std::errc()) return "0.00";
    std::string text(buffer, end);
    return text == "-0.00" ? "0.00" : text;
}

std::optional<double> ParseAccel(std::string_view output) {
    std::string_view text = Trim(output);
    // gsettings marks the type when it could be ambiguous: "@d 0.5".
    if (text.starts_with("@d ")) text = Trim(text.substr(3));
    if (text.starts_with('+')) text.remove_prefix(1);
    auto value = ParseWhole<double>(text);
    // from_chars also parses "inf" and "nan"; these are rejected here.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<int> ParseWheelLines(std::string_view output) {
    auto value = ParseWhole<int>(Trim(output));
    // Zero and negative counts are rejected, so they never reach the caller.
    if (!value || *value < 1) return std::nullopt;
    return value;
}

std::vector<int> ParseXinputPointerIds(std::string_view output) {
    std::vector<int> ids;
    while (!output.empty()) {
        std::size_t end = output.find('\n');
        std::string_view line = output.substr(0, end);
        // A last line without a newline is still handled, because `end` is npos there.
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);

        // xinput pads "slave  pointer" with two spaces; master pointers and keyboards are skipped.
        if (line.find("[slave  pointer") == std::string_view::npos) continue;
        std::size_t at = line.find("id=");
        if (at == std::string_view::npos) continue;
        std::string_view digits = line.substr(at + 3);
        // Only the digits after "id=" are kept: "id=12\t[slave  pointer..." gives "12".
        digits = digits.substr(0, digits.find_first_not_of("0123456789"));
        if (auto id = ParseWhole<int>(digits); id && *id >= 0) ids.push_back(*id);
    }
    return ids;
}

std::optional<double> ParseXinputAccelSpeed(std::string_view output) {
    // A property line: "\tlibinput Accel Speed (290):\t0.000000".
    const std::string_view name = "libinput Accel Speed (";
    while (!output.empty()) {
        std::size_t end = output.find('\n');
        std::string_view line = Trim(output.substr(0, end));
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);

        // Trim has removed the leading tab. The opening parenthesis keeps "libinput Accel Speed
        // Default (...)" from matching.
        if (!line.starts_with(name)) continue;
        std::size_t colon = line.find("):");
        if (colon == std::string_view::npos) continue;
        // The tab before the value is left to ParseAccel's own trim. A malformed first match
        // returns nothing rather than looking at later lines.
        return ParseAccel(line.substr(colon + 2));
    }
    return std::nullopt;
}

std::unique_ptr<DesktopPointer> MakeDesktopPointer(DesktopBackendKind kind,
                                                   std::unique_ptr<ProcessRunner> runner) {
    // Without a runner no tool can run, so the kind is ignored.
    if (!runner) return std::make_unique<NoDesktopPointer>();
    switch (kind) {
    case DesktopBackendKind::Gnome:
        return std::make_unique<GnomePointer>(std::move(runner));
    case DesktopBackendKind::Kde5:
        return std::make_unique<KdePointer>(std::move(runner), "5");
    case DesktopBackendKind::Kde6:
        return std::make_unique<KdePointer>(std::move(runner), "6");
    case DesktopBackendKind::X11Libinput:
        return std::make_unique<XinputPointer>(std::move(runner));
    case DesktopBackendKind::None:
        break;
    }
    // Reached for None and for any value the switch does not list.
    return std::make_unique<NoDesktopPointer>();
}

std::unique_ptr<DesktopPointer> MakeSessionDesktopPointer() {
    // The environment is read once, here, so the backend stays fixed for the object's life.
    return MakeDesktopPointer(ChooseDesktopBackend(CurrentDesktopEnvironment()),
                              std::make_unique<SpawnProcessRunner>());
}

} // namespace tq580::platform
