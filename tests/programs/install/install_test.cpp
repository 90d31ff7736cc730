// The program as `cmake --install` lays it out, in a temporary DESTDIR: the
// installed tq580ctl keeps the user's files under XDG folders and never writes
// the shipped ones, the service launcher runs until the mouse is removed, and
// the udev rule, user unit, desktop entry, metadata and manual pages are what
// the system's own checkers accept.
#include "common/identity.h"
#include "model/ids.h"
#include "tests/common/emulator_test.h"
#include "tests/common/private_bus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <spawn.h>
#include <sstream>
#include <thread>

namespace tq580::test {
namespace {

using namespace std::chrono_literals;

const fs::path kBuild = TQ580_BINARY_DIR;
const fs::path kPrefix = TQ580_INSTALL_PREFIX; // absolute, as configured
const std::string kAppId = TQ580_APP_ID;

bool HaveProgram(const std::string& name) {
    return RunShell("command -v " + name + " >/dev/null").first == 0;
}

std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A file's bytes and modification time.
struct FileState {
    std::string bytes;
    fs::file_time_type mtime;
    friend bool operator==(const FileState&, const FileState&) = default;
};

std::map<std::string, FileState> Snapshot(const fs::path& folder) {
    std::map<std::string, FileState> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = {ReadAll(entry.path()),
                                                                  entry.last_write_time()};
    return files;
}

// Installs the build into a fresh DESTDIR for each test.
class Installed : public EmulatorTest {
  protected:
    void SetUp() override {
        root_ = dir_ / "root";
        auto [status, out] = RunShell("DESTDIR=" + Quote(root_.string()) + " " + Quote(TQ580_CMAKE_COMMAND) +
                                      " --install " + Quote(kBuild.string()));
        ASSERT_EQ(status, 0) << out;
        prefix_ = root_ / kPrefix.relative_path();
        shipped_ = prefix_ / "share/tq580";
        home_ = dir_ / "home";
        fs::create_directories(home_);
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
    }

    // The environment of a user's session without a desktop: nothing of the
    // test's own, so the desktop's pointer settings are never touched.
    std::string sessionEnv(const std::string& extra = "") const {
        return "env -i PATH=/usr/bin:/bin HOME=" + Quote(home_.string()) +
               " XDG_RUNTIME_DIR=" + Quote((dir_ / "run").string()) + " " + extra;
    }

    std::pair<int, std::string> installedCtl(const std::string& args, const std::string& env = "") const {
        return RunShell(sessionEnv(env) + Quote((prefix_ / "bin/tq580ctl").string()) + " --emulator " +
                        Quote(socket_) + " --no-desktop " + args);
    }

    fs::path root_, prefix_, shipped_, home_;
};

TEST_F(Installed, EverythingLandsWhereTheSystemLooksForIt) {
    const char* files[] = {
        "bin/tq580ctl",
        "bin/tq580-emu",
        "libexec/tq580/tq580-session",
        "share/tq580/config.ini",
        "share/tq580/constMacro.dat",
        "share/tq580/Macro_EN.dat",
        "share/tq580/Macro_CN.dat",
        "share/tq580/skins/main_mask.jpg",
        "share/tq580/skins/main_mask.outline",
        "share/tq580/skins/advanced menu_normal.jpg",
        "share/tq580/skins/INI_EN/skin_main_en.ini",
        "share/tq580/skins/INI_CN/defMacro.dat",
        "lib/udev/rules.d/70-tq580.rules",
        "lib/systemd/user/tq580.service",
        "share/man/man1/tq580.1.gz",
        "share/man/man1/tq580ctl.1.gz",
        "share/man/man1/tq580-emu.1.gz",
        "share/doc/tq580/copyright",
        "share/doc/tq580/changelog.gz",
        "share/bash-completion/completions/tq580ctl",
        "share/bash-completion/completions/tq580",
        "share/bash-completion/completions/tq580-emu",
        "share/zsh/vendor-completions/_tq580ctl",
        "share/fish/vendor_completions.d/tq580ctl.fish",
        "share/fish/vendor_completions.d/tq580-emu.fish",
        "share/gnome-shell/extensions/tq580-focus@tq580.github.io/metadata.json",
        "share/gnome-shell/extensions/tq580-focus@tq580.github.io/extension.js",
    };
    for (const char* f : files)
        EXPECT_TRUE(fs::is_regular_file(prefix_ / f)) << f;
    // GNOME Shell loads an extension only from the folder its uuid names.
    const std::string metadata =
        ReadAll(prefix_ / "share/gnome-shell/extensions/tq580-focus@tq580.github.io/metadata.json");
    EXPECT_NE(metadata.find("\"uuid\": \"tq580-focus@tq580.github.io\""), std::string::npos) << metadata;
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/applications" / (kAppId + ".desktop")));
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/metainfo" / (kAppId + ".metainfo.xml")));
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/dbus-1/interfaces" / (kAppId + ".Mouse1.xml")));
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "share/dbus-1/services" / (kAppId + ".service")));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const auto icon = prefix_ / "share/icons/hicolor" /
                          (std::to_string(size) + "x" + std::to_string(size)) / "apps/tq580.png";
        EXPECT_TRUE(fs::is_regular_file(icon)) << icon;
    }
    for (const char* program : {"bin/tq580ctl", "libexec/tq580/tq580-session"})
        EXPECT_NE(fs::status(prefix_ / program).permissions() & fs::perms::others_exec, fs::perms::none)
            << program;
}

TEST_F(Installed, FirstRunMakesTheUserFilesAndLaterRunsKeepTheUsersEdits) {
    startServer();
    const auto shippedBefore = Snapshot(shipped_);
    ASSERT_FALSE(shippedBefore.empty());
    std::this_thread::sleep_for(20ms); // a write would now change a modification time

    struct Case {
        const char* what;
        std::string env;     // added to the session's environment
        fs::path userFolder; // where the user's files must appear
    } cases[] = {
        {"XDG_CONFIG_HOME set", "XDG_CONFIG_HOME=" + Quote((dir_ / "xdg").string()) + " ",
         dir_ / "xdg/tq580"},
        {"HOME only", "", home_ / ".config/tq580"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = featureReports().size();
        auto [status, out] = installedCtl("apply", c.env);
        ASSERT_EQ(status, 0) << out;
        const auto firstApply = featureReports();
        ASSERT_EQ(firstApply.size(), before + 15) << "one apply is fifteen reports";
        for (const char* name : {"Macro_EN.dat", "Macro_CN.dat"})
            EXPECT_EQ(ReadAll(c.userFolder / name), ReadAll(shipped_ / name)) << name;
        EXPECT_NE(ReadAll(c.userFolder / "config.ini").find("[Config6]"), std::string::npos)
            << "the apply wrote the user's config.ini";

        // A fresh install already has the user's macros to list and export.
        auto [listStatus, listed] = installedCtl("macros list", c.env);
        EXPECT_EQ(listStatus, 0) << listed;
        EXPECT_NE(listed.find("Double Click"), std::string::npos) << listed;

        // The user's edit survives the next start and is what it applies.
        ASSERT_EQ(installedCtl("set K3=24", c.env).first, 0);
        const auto macrosBefore = ReadAll(c.userFolder / "Macro_EN.dat");
        std::tie(status, out) = installedCtl("apply", c.env);
        ASSERT_EQ(status, 0) << out;
        const auto secondApply = featureReports();
        ASSERT_EQ(secondApply.size(), firstApply.size() + 15);
        EXPECT_NE(secondApply[firstApply.size() + 3], firstApply[before + 3]) << "button 3's report";
        auto [showStatus, shown] = installedCtl("show", c.env);
        EXPECT_NE(shown.find("\nK3=24\n"), std::string::npos) << shown;
        EXPECT_EQ(ReadAll(c.userFolder / "Macro_EN.dat"), macrosBefore);
    }
    EXPECT_EQ(Snapshot(shipped_), shippedBefore) << "the shipped files were written";
}

TEST_F(Installed, TheServiceLauncherRunsUntilTheMouseIsRemoved) {
    startServer();
    // No graphical session: the headless service.
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "HOME=" + home_.string(),
                                    "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
                                    "TQ580_EMULATOR=" + socket_};
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string launcher = (prefix_ / "libexec/tq580/tq580-session").string();
    char* argv[] = {launcher.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, launcher.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    EXPECT_EQ(waitForFeatureReports(17).size(), 17u)
        << "the service applied the settings and let go of every key";
    EXPECT_TRUE(fs::is_regular_file(home_ / ".config/tq580/config.ini"));

    expectCtl("unplug");
    int status = 0;
    pid_t done = 0;
    WaitUntil([&] { return (done = ::waitpid(pid, &status, WNOHANG)) != 0; });
    if (done == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        FAIL() << "the service did not end when the mouse was removed";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A call to the bus name starts the service: the activation file names the
// user unit for systemd, and its Exec (what a bus without systemd runs, as
// this private one) starts the launcher, whose service takes the name.
TEST_F(Installed, ACallToTheBusNameStartsTheService) {
    if (!PrivateBus::Installed()) GTEST_SKIP() << "dbus-daemon is not installed";
    std::string activation = ReadAll(prefix_ / "share/dbus-1/services" / (kAppId + ".service"));
    EXPECT_NE(activation.find("\n[D-BUS Service]\nName=" + kAppId + "\n"), std::string::npos) << activation;
    EXPECT_NE(activation.find("\nSystemdService=tq580.service\n"), std::string::npos) << activation;
    const std::string exec = "\nExec=" + (kPrefix / "libexec/tq580/tq580-session").string() + "\n";
    const auto at = activation.find(exec);
    ASSERT_NE(at, std::string::npos) << activation;
    activation.replace(at, exec.size(),
                       "\nExec=" + (prefix_ / "libexec/tq580/tq580-session").string() + "\n");
    const fs::path services = dir_ / "services";
    fs::create_directories(services);
    std::ofstream(services / (kAppId + ".service")) << activation;

    startServer();
    const std::string address = "unix:path=" + (dir_ / "activation-bus").string();
    std::ofstream(dir_ / "activation.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>"
        << address << "</listen><auth>EXTERNAL</auth><servicedir>" << services.string()
        << "</servicedir><policy context=\"default\"><allow send_destination=\"*\"/>"
           "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n";
    // The bus passes its environment on: a session without a desktop, the emulated mouse.
    const pid_t bus = SpawnTiedChild(
        {DbusDaemon, "--config-file=" + (dir_ / "activation.conf").string(), "--nofork", "--nopidfile"},
        {"PATH=/usr/bin:/bin", "HOME=" + home_.string(), "XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
         "TQ580_EMULATOR=" + socket_},
        {.quiet = true});
    ASSERT_GT(bus, 0);
    WaitUntil([&] { return SocketAccepts(dir_ / "activation-bus"); });

    // busctl asks the bus to start the name (auto-start), and waits for the answer.
    const auto [status, out] =
        RunShell("DBUS_SESSION_BUS_ADDRESS=" + Quote(address) + " busctl --user --timeout=20 get-property " +
                 kAppId + " " + std::string(kBusObjectPath) + " " + std::string(kBusInterface) + " Program");
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "s \"service\"\n");
    EXPECT_EQ(waitForFeatureReports(17).size(), 17u)
        << "the started service applied the settings (the push and the release step)";
    expectCtl("unplug"); // the service ends with the mouse
    ::kill(bus, SIGTERM);
    int ended = 0;
    ::waitpid(bus, &ended, 0);
}

TEST_F(Installed, TheUdevRuleHoldsExactlyTheIdsOfTheTable) {
    // Every key, operator and value of every rule line.
    struct Assignment {
        std::string key, op, value;
    };
    std::vector<std::vector<Assignment>> rules;
    std::istringstream text(ReadAll(prefix_ / "lib/udev/rules.d/70-tq580.rules"));
    const std::regex pair(R"re(\s*([A-Za-z_]+(?:\{[^}]*\})?)\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*,?)re");
    for (std::string line; std::getline(text, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<Assignment> rule;
        for (std::sregex_iterator it(line.begin(), line.end(), pair), end; it != end; ++it)
            rule.push_back({(*it)[1], (*it)[2], (*it)[3]});
        ASSERT_FALSE(rule.empty()) << line;
        rules.push_back(rule);
    }

    char vendor[8], product[8];
    std::snprintf(vendor, sizeof vendor, "%04x", static_cast<unsigned>(kMouseVendorId));
    std::snprintf(product, sizeof product, "%04x", static_cast<unsigned>(kMouseProductId));
    std::set<std::pair<std::string, std::string>> ids;
    bool hidrawOnly = false;
    for (const auto& rule : rules) {
        std::map<std::string, std::string> match; // KEY== / KEY!= to value
        std::set<std::string> assigned;           // KEY+=value, KEY=value, ...
        for (const auto& a : rule) {
            if (a.op == "==" || a.op == "!=")
                match[a.key + a.op] = a.value;
            else
                assigned.insert(a.key + a.op + a.value);
            // Nothing made world-writable, no owner or group handed out, nothing run.
            for (const char* refused : {"MODE", "OWNER", "GROUP", "RUN"})
                EXPECT_NE(a.key.rfind(refused, 0), 0u) << a.key << a.op << a.value;
        }
        if (match["SUBSYSTEM!="] == "hidraw") hidrawOnly = true;
        if (!match.count("ATTRS{idVendor}==")) continue;
        ids.insert({match["ATTRS{idVendor}=="], match["ATTRS{idProduct}=="]});
        EXPECT_TRUE(assigned.count("TAG+=uaccess"));
        EXPECT_TRUE(assigned.count("ENV{SYSTEMD_USER_WANTS}+=tq580.service"));
    }
    EXPECT_TRUE(hidrawOnly) << "rules for other subsystems are skipped";
    EXPECT_EQ(ids, (std::set<std::pair<std::string, std::string>>{{vendor, product}}));
    EXPECT_TRUE(fs::is_regular_file(prefix_ / "lib/systemd/user/tq580.service")) << "the unit the rule wants";

    // The AppStream metadata announces the same hardware.
    char modalias[40];
    std::snprintf(modalias, sizeof modalias, "<modalias>usb:v%04Xp%04Xd*</modalias>",
                  static_cast<unsigned>(kMouseVendorId), static_cast<unsigned>(kMouseProductId));
    EXPECT_NE(ReadAll(prefix_ / "share/metainfo" / (kAppId + ".metainfo.xml")).find(modalias),
              std::string::npos);
}

// `cmake --install --prefix` to another place than configured: the unit
// starts the launcher installed there.
TEST_F(Installed, TheUnitStartsTheLauncherOfThePrefixInstalledTo) {
    const fs::path other = "/opt/tq580-elsewhere";
    const fs::path elsewhere = dir_ / "elsewhere";
    auto [status, out] =
        RunShell("DESTDIR=" + Quote(elsewhere.string()) + " " + Quote(TQ580_CMAKE_COMMAND) + " --install " +
                 Quote(kBuild.string()) + " --prefix " + Quote(other.string()));
    ASSERT_EQ(status, 0) << out;
    const fs::path launcher = other / "libexec/tq580/tq580-session";
    EXPECT_TRUE(fs::is_regular_file(elsewhere / launcher.relative_path()));
    const std::string unit = ReadAll(elsewhere / other.relative_path() / "lib/systemd/user/tq580.service");
    EXPECT_NE(unit.find("\nExecStart=" + launcher.string() + "\n"), std::string::npos) << unit;
    // The configured prefix's copy is untouched.
    EXPECT_NE(
        ReadAll(prefix_ / "lib/systemd/user/tq580.service").find("\nExecStart=" + kPrefix.string() + "/"),
        std::string::npos);
}

TEST_F(Installed, SystemdAcceptsTheUserUnit) {
    if (!HaveProgram("systemd-analyze")) GTEST_SKIP() << "systemd-analyze is not installed";
    // The unit names its launcher by the final path; point it into the DESTDIR.
    std::string unit = ReadAll(prefix_ / "lib/systemd/user/tq580.service");
    const std::string exec = "ExecStart=" + kPrefix.string();
    const auto at = unit.find(exec);
    ASSERT_NE(at, std::string::npos) << unit;
    unit.replace(at, exec.size(), "ExecStart=" + prefix_.string());
    const auto copy = dir_ / "units/tq580.service";
    fs::create_directories(copy.parent_path());
    std::ofstream(copy) << unit;
    auto [status, out] = RunShell("XDG_RUNTIME_DIR=" + Quote((dir_ / "run").string()) +
                                  " systemd-analyze verify --user --man=no " + Quote(copy.string()));
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "") << "every complaint counts";
}

TEST_F(Installed, DesktopEntryAndMetadataPassTheirValidators) {
    struct Check {
        const char* tool;
        std::string command;
    } checks[] = {
        {"desktop-file-validate",
         "desktop-file-validate " + Quote((prefix_ / "share/applications" / (kAppId + ".desktop")).string())},
        {"appstreamcli", "appstreamcli validate --no-net " +
                             Quote((prefix_ / "share/metainfo" / (kAppId + ".metainfo.xml")).string())},
    };
    int ran = 0;
    for (const auto& c : checks) {
        if (!HaveProgram(c.tool)) continue;
        ++ran;
        auto [status, out] = RunShell(c.command);
        EXPECT_EQ(status, 0) << c.tool << ": " << out;
    }
    if (ran == 0) GTEST_SKIP() << "neither desktop-file-validate nor appstreamcli is installed";
}

// Docks match the window with its menu entry by the desktop file's name (the
// Wayland app id) and StartupWMClass (the X11 class); the package pulls in
// what the window needs to look as designed.
TEST_F(Installed, TheWindowIsKnownByItsDesktopFileAndThePackageNamesWhatItNeeds) {
    EXPECT_EQ(kApplicationId, kAppId);
    const std::string entry = ReadAll(prefix_ / "share/applications" / (kAppId + ".desktop"));
    EXPECT_NE(entry.find("\nStartupWMClass=" + std::string(kProgramName) + "\n"), std::string::npos) << entry;

    // The package's fields as CPack writes them into the control file.
    const std::string cpack = ReadAll(kBuild / "CPackConfig.cmake");
    const auto field = [&cpack](const std::string& name) {
        std::smatch m;
        const std::regex line("set\\(CPACK_DEBIAN_PACKAGE_" + name + " \"([^\"]*)\"\\)");
        return std::regex_search(cpack, m, line) ? m[1].str() : std::string("(not set)");
    };
    const struct {
        const char* field;
        const char* package;
    } wanted[] = {
        {"DEPENDS", "fonts-dejavu-core"},
        {"DEPENDS", "fonts-wqy-zenhei"},
        {"RECOMMENDS", "qt6-wayland"},
        {"RECOMMENDS", "qt6-translations-l10n"},
        {"RECOMMENDS", "rtkit"}, // real-time priority for the macro player
        {"SUGGESTS", "gnome-shell-extension-appindicator"},
    };
    for (const auto& w : wanted) {
        const std::string value = field(w.field);
        const std::regex item("(^|, )" + std::string(w.package) + "( |,|$)");
        EXPECT_TRUE(std::regex_search(value, item)) << w.field << ": " << value;
    }
}

TEST_F(Installed, ManualPagesDescribeEveryCommandAndOption) {
    struct Page {
        const char* program;
        const char* help;
        std::size_t leastWords;
    } pages[] = {{"tq580ctl", "--help", 7}, {"tq580-emu", "--help", 7}, {"tq580", "--help", 4}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.program);
        // Without any display: the window's --help is answered before Qt starts.
        auto [helpStatus, help] = RunShell("env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb " +
                                           Quote((prefix_ / "bin" / p.program).string()) + " " + p.help);
        ASSERT_EQ(helpStatus, 0) << help;
        auto [manStatus, page] = RunShell(
            "gzip -dc " + Quote((prefix_ / "share/man/man1" / (std::string(p.program) + ".1.gz")).string()));
        ASSERT_EQ(manStatus, 0) << page;
        page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
        // Every option of --help, and every command word at the start of a
        // help line or after a '|' ("  apply   ...", "      press B | release B").
        std::set<std::string> words;
        const std::regex option(R"(--[a-z][a-z-]*)");
        for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
            words.insert(it->str());
        std::istringstream lines(help);
        const std::regex command(R"(^ {2,6}([a-z]+)(?: |$))");
        const std::regex alternative(R"(\| ([a-z]+))");
        std::smatch m;
        for (std::string line; std::getline(lines, line);) {
            if (!std::regex_search(line, m, command) || m[1] == "tq580") continue;
            words.insert(m[1]);
            for (std::sregex_iterator it(line.begin(), line.end(), alternative), end; it != end; ++it)
                words.insert((*it)[1]);
        }
        EXPECT_GE(words.size(), p.leastWords);
        for (const auto& w : words) {
            const std::regex whole("(^|[^a-z-])" + w + "([^a-z-]|$)");
            EXPECT_TRUE(std::regex_search(page, whole)) << w << " is not in the manual page";
        }
    }
}

} // namespace
} // namespace tq580::test
