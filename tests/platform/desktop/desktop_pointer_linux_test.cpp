// The Linux desktop backend through its pure parts and a scripted runner; no
// test here runs a desktop tool or changes this machine's settings.
#include "platform/desktop/desktop_pointer_linux.h"
#include "tests/common/fakes.h"

#include <cmath>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace tq580::platform {
namespace {

// Speed s maps to (s-10)/10 within -1..1. So 1 gives -0.9, 20 gives 1.0, and 0, -7 and 35 land on
// the range ends.
TEST(DesktopMappingTest, SpeedToAccelAndBack) {
    struct Case {
        int speed;
        double accel;
    };
    const Case toAccel[] = {{1, -0.9}, {5, -0.5}, {10, 0.0},  {11, 0.1},
                            {20, 1.0}, {0, -1.0}, {-7, -1.0}, {35, 1.0}};
    for (const Case& c : toAccel)
        EXPECT_DOUBLE_EQ(PointerSpeedToAccel(c.speed), c.accel) << c.speed;

    // The reverse rounds accel*10+10 into 1..20. For example, -0.84 gives 1.6, which rounds to 2;
    // -1.0 gives 0, which is raised to 1; and 7.0 is capped at 20.
    const Case toSpeed[] = {{1, -1.0},   {1, -0.93}, {2, -0.84}, {10, 0.04},
                            {10, -0.04}, {15, 0.5},  {20, 1.0},  {20, 7.0}};
    for (const Case& c : toSpeed)
        EXPECT_EQ(AccelToPointerSpeed(c.accel), c.speed) << c.accel;
    // NaN falls back to the middle speed 10.
    EXPECT_EQ(AccelToPointerSpeed(std::nan("")), 10);
}

// Each speed must survive the two-decimal text a desktop tool stores and its parsing back.
TEST(DesktopMappingTest, EverySpeedSurvivesTheToolsTextForm) {
    for (int speed = kMinPointerSpeed; speed <= kMaxPointerSpeed; ++speed) {
        std::string text = FormatAccel(PointerSpeedToAccel(speed));
        auto parsed = ParseAccel(text + "\n");
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(AccelToPointerSpeed(*parsed), speed) << text;
    }
    EXPECT_EQ(FormatAccel(-0.5), "-0.50");
    // Negative zero is written without its sign.
    EXPECT_EQ(FormatAccel(-0.0), "0.00");
    EXPECT_EQ(FormatAccel(1.0), "1.00");
}

TEST(DesktopParsingTest, AccelAndWheelLineTexts) {
    // A leading "@d " tag, surrounding spaces and a plus sign are accepted; empty text, trailing
    // junk, nan, inf and a comma decimal are not.
    const std::pair<const char*, std::optional<double>> accels[] = {
        {"0.0\n", 0.0},        {"-0.20000000000000001\n", -0.2},
        {"@d 0.5\n", 0.5},     {"  1 ", 1.0},
        {"+0.3", 0.3},         {"", std::nullopt},
        {"abc", std::nullopt}, {"0.5x", std::nullopt},
        {"nan", std::nullopt}, {"inf\n", std::nullopt},
        {"0,5", std::nullopt},
    };
    for (const auto& [text, value] : accels) {
        auto parsed = ParseAccel(text);
        ASSERT_EQ(parsed.has_value(), value.has_value()) << '"' << text << '"';
        if (value) {
            EXPECT_DOUBLE_EQ(*parsed, *value) << text;
        }
    }

    // Wheel lines must be a positive whole number.
    const std::pair<const char*, std::optional<int>> lines[] = {
        {"3\n", 3},           {" 10 ", 10},          {"0", std::nullopt},
        {"-2", std::nullopt}, {"3.5", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, value] : lines)
        EXPECT_EQ(ParseWheelLines(text), value) << '"' << text << '"';
}

TEST(DesktopParsingTest, XinputOutputs) {
    const std::string list = "⎡ Virtual core pointer                    \tid=2\t[master pointer  (3)]\n"
                             "⎜   ↳ Virtual core XTEST pointer              \tid=4\t[slave  pointer  (2)]\n"
                             "⎜   ↳ Logitech USB Optical Mouse              \tid=10\t[slave  pointer  (2)]\n"
                             "⎜   ↳ SynPS/2 Synaptics TouchPad              \tid=13\t[slave  pointer  (2)]\n"
                             "⎣ Virtual core keyboard                   \tid=3\t[master keyboard (2)]\n"
                             "    ↳ Virtual core XTEST keyboard             \tid=5\t[slave  keyboard (3)]\n"
                             "∼ Floating mouse                          \tid=14\t[floating slave]\n";
    // Only slave pointers count, the XTEST one included; the master pointer (2), keyboards and the
    // floating device (14) are skipped.
    EXPECT_EQ(ParseXinputPointerIds(list), (std::vector<int>{4, 10, 13}));
    EXPECT_TRUE(ParseXinputPointerIds("").empty());

    const std::string props = "Device 'Logitech USB Optical Mouse':\n"
                              "\tDevice Enabled (155):\t1\n"
                              "\tlibinput Accel Speed Default (291):\t0.000000\n"
                              "\tlibinput Accel Speed (290):\t-0.400000\n";
    // The live "libinput Accel Speed" line is used, not its Default line.
    auto accel = ParseXinputAccelSpeed(props);
    ASSERT_TRUE(accel);
    EXPECT_DOUBLE_EQ(*accel, -0.4);
    EXPECT_FALSE(ParseXinputAccelSpeed("Device 'XTEST':\n\tDevice Enabled (155):\t1\n"));
}

TEST(DesktopBackendTest, ChoiceFollowsSessionAndTools) {
    struct Case {
        const char* desktop;
        const char* sessionType;
        const char* display;
        const char* wayland;
        const char* kdeVersion;
        std::vector<std::string> programs;
        DesktopBackendKind expected;
    };
    const std::vector<std::string> all = {"gsettings",    "kreadconfig5",  "kwriteconfig5",
                                          "kreadconfig6", "kwriteconfig6", "xinput"};
    // Some of the rules shown here: a colon-separated desktop list containing GNOME picks Gnome
    // when gsettings exists. KDE follows the stated version when both tools of that version exist;
    // with no version stated, it follows the tools that exist. Mismatched KDE tools fall to xinput
    // on X11. A Wayland session outside GNOME/KDE gets nothing. A name that merely contains GNOME,
    // with no display, gets nothing.
    const Case cases[] = {
        {"ubuntu:GNOME", "wayland", ":0", "wayland-0", "", all, DesktopBackendKind::Gnome},
        {"GNOME", "x11", ":0", "", "", {"xinput"}, DesktopBackendKind::X11Libinput},
        {"Budgie:GNOME", "x11", ":0", "", "", {"gsettings"}, DesktopBackendKind::Gnome},
        {"KDE", "wayland", "", "wayland-0", "6", all, DesktopBackendKind::Kde6},
        {"KDE", "x11", ":0", "", "5", all, DesktopBackendKind::Kde5},
        {"KDE", "x11", ":0", "", "", {"kreadconfig6", "kwriteconfig6"}, DesktopBackendKind::Kde6},
        {"KDE",
         "x11",
         ":0",
         "",
         "6",
         {"kreadconfig6", "kwriteconfig5", "xinput"},
         DesktopBackendKind::X11Libinput},
        {"XFCE", "x11", ":0", "", "", all, DesktopBackendKind::X11Libinput},
        {"XFCE", "x11", ":0", "", "", {"gsettings"}, DesktopBackendKind::None},
        {"sway", "wayland", ":0", "wayland-1", "", all, DesktopBackendKind::None},
        {"", "wayland", ":0", "", "", all, DesktopBackendKind::None},
        {"", "", "", "", "", all, DesktopBackendKind::None},
        {"MYGNOMEISH", "x11", "", "", "", all, DesktopBackendKind::None},
    };
    for (const Case& c : cases) {
        DesktopEnvironment env{
            c.desktop, c.sessionType, c.display, c.wayland, c.kdeVersion, [&c](const std::string& program) {
                return std::find(c.programs.begin(), c.programs.end(), program) != c.programs.end();
            }};
        EXPECT_EQ(ChooseDesktopBackend(env), c.expected) << c.desktop << " / " << c.sessionType;
    }
}

// Answers commands from a script and records them; commands without an
// answer fail, as a tool that exits non-zero does.
class ScriptedRunner final : public ProcessRunner {
  public:
    // seen is held by reference, so the caller's vector must outlive the runner.
    explicit ScriptedRunner(std::map<std::string, std::string> answers, std::vector<std::string>& seen)
        : answers_(std::move(answers)), seen_(seen) {}

    // Joins argv with "|" into one key, logs every command (answered or not) and ignores the
    // timeout.
    std::optional<std::string> run(const std::vector<std::string>& argv, std::chrono::milliseconds) override {
        std::string command;
        for (const auto& a : argv)
            command += (command.empty() ? "" : "|") + a;
        seen_.push_back(command);
        auto it = answers_.find(command);
        if (it == answers_.end()) return std::nullopt;
        return it->second;
    }

  private:
    std::map<std::string, std::string> answers_;
    std::vector<std::string>& seen_;
};

TEST(DesktopBackendTest, GnomeUsesMouseSpeedKeyAndHasNoWheelLines) {
    std::vector<std::string> seen;
    auto pointer = MakeDesktopPointer(
        DesktopBackendKind::Gnome,
        std::make_unique<ScriptedRunner>(
            std::map<std::string, std::string>{
                {"gsettings|get|org.gnome.desktop.peripherals.mouse|speed", "0.20000000000000001\n"},
                {"gsettings|set|org.gnome.desktop.peripherals.mouse|speed|-0.50", ""}},
            seen));

    // gsettings printed 0.2 (as 0.20000000000000001), and 0.2*10+10 gives 12.
    EXPECT_EQ(pointer->pointerSpeed(), 12);
    EXPECT_TRUE(pointer->setPointerSpeed(5));
    // Speed 20 becomes "1.00", which has no scripted answer, so the write fails.
    EXPECT_FALSE(pointer->setPointerSpeed(20)) << "the tool failed";
    // GNOME has no wheel setting; the recorded commands show that no tool is run for it.
    EXPECT_FALSE(pointer->wheelScrollLines());
    EXPECT_FALSE(pointer->setWheelScrollLines(3));
    EXPECT_EQ(seen,
              (std::vector<std::string>{"gsettings|get|org.gnome.desktop.peripherals.mouse|speed",
                                        "gsettings|set|org.gnome.desktop.peripherals.mouse|speed|-0.50",
                                        "gsettings|set|org.gnome.desktop.peripherals.mouse|speed|1.00"}));
}

// Every successful write is followed by the session's reload signal; a
// failed one is not.
TEST(DesktopBackendTest, KdeReadsAndWritesItsConfigFilesAndTellsTheSession) {
    // Kde5 and Kde6 run the same commands, apart from the tool suffix and Kde6's extra write of
    // the Libinput defaults group.
    const std::string notify = "dbus-send|--session|--type=signal|/"
                               "KGlobalSettings|org.kde.KGlobalSettings.notifyChange|int32:3|int32:0";
    for (auto [kind, version] :
         {std::pair{DesktopBackendKind::Kde5, "5"}, std::pair{DesktopBackendKind::Kde6, "6"}}) {
        SCOPED_TRACE(version);
        const std::string read = std::string("kreadconfig") + version;
        const std::string write = std::string("kwriteconfig") + version;
        const std::string writeSpeed =
            write + "|--file|kcminputrc|--group|Mouse|--key|PointerAcceleration|--|-0.90";
        const std::string writeDefault = write +
                                         "|--file|kcminputrc|--group|Libinput|--group|Defaults|--group|"
                                         "Pointer|--key|PointerAcceleration|--|-0.90";
        const std::string writeLines = write + "|--file|kdeglobals|--group|KDE|--key|WheelScrollLines|--|10";
        std::vector<std::string> seen;
        auto pointer = MakeDesktopPointer(
            kind, std::make_unique<ScriptedRunner>(
                      std::map<std::string, std::string>{
                          {read + "|--file|kcminputrc|--group|Mouse|--key|PointerAcceleration|--default|0",
                           "-0.3\n"},
                          {read + "|--file|kdeglobals|--group|KDE|--key|WheelScrollLines|--default|3", "7\n"},
                          {writeSpeed, ""},
                          {writeDefault, ""},
                          {writeLines, ""}},
                      seen));

        // -0.3 read back is speed 7, and the wheel reads 7 lines.
        EXPECT_EQ(pointer->pointerSpeed(), 7);
        EXPECT_EQ(pointer->wheelScrollLines(), 7);
        seen.clear();
        // Speed 1 is written as -0.90. Kde6 writes it twice, and the reload signal is sent once
        // after all writes succeed.
        EXPECT_TRUE(pointer->setPointerSpeed(1));
        EXPECT_TRUE(pointer->setWheelScrollLines(10));
        // The unanswered write returns false and, per the expected list, sends no reload signal.
        EXPECT_FALSE(pointer->setWheelScrollLines(4)) << "the tool failed";
        std::vector<std::string> expected = {writeSpeed};
        if (kind == DesktopBackendKind::Kde6) expected.push_back(writeDefault);
        expected.insert(expected.end(),
                        {notify, writeLines, notify,
                         write + "|--file|kdeglobals|--group|KDE|--key|WheelScrollLines|--|4"});
        EXPECT_EQ(seen, expected);
    }
}

TEST(DesktopBackendTest, XinputSetsEveryPointerWithAccelProperty) {
    std::vector<std::string> seen;
    const std::string list = "⎜   ↳ Virtual core XTEST pointer \tid=4\t[slave  pointer  (2)]\n"
                             "⎜   ↳ USB Mouse \tid=10\t[slave  pointer  (2)]\n"
                             "⎜   ↳ TouchPad \tid=13\t[slave  pointer  (2)]\n";
    auto pointer =
        MakeDesktopPointer(DesktopBackendKind::X11Libinput,
                           std::make_unique<ScriptedRunner>(
                               std::map<std::string, std::string>{
                                   {"xinput|list|--short", list},
                                   {"xinput|list-props|4", "Device 'XTEST':\n\tDevice Enabled (155):\t1\n"},
                                   {"xinput|list-props|10", "\tlibinput Accel Speed (290):\t0.500000\n"},
                                   {"xinput|list-props|13", "\tlibinput Accel Speed (300):\t-1.000000\n"},
                                   {"xinput|set-prop|10|libinput Accel Speed|0.80", ""},
                                   {"xinput|set-prop|13|libinput Accel Speed|0.80", ""}},
                               seen));

    // Device 4 lacks the property, so device 10's 0.5 is read: 0.5*10+10 gives 15.
    EXPECT_EQ(pointer->pointerSpeed(), 15) << "the first pointer that has the property";
    seen.clear();
    // Speed 18 is 0.80. The device list is re-read, and each device's properties are checked just
    // before its own set-prop, so device 4 gets none.
    EXPECT_TRUE(pointer->setPointerSpeed(18));
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "xinput|list|--short", "xinput|list-props|4", "xinput|list-props|10",
                        "xinput|set-prop|10|libinput Accel Speed|0.80", "xinput|list-props|13",
                        "xinput|set-prop|13|libinput Accel Speed|0.80"}));
    EXPECT_FALSE(pointer->wheelScrollLines());
}

// With no scripted answers every tool fails, so every kind, None included, reports and writes
// nothing.
TEST(DesktopBackendTest, FailingToolsAndNoBackendMakeEverythingUnavailable) {
    std::vector<std::string> seen;
    for (auto kind : {DesktopBackendKind::Gnome, DesktopBackendKind::Kde5, DesktopBackendKind::X11Libinput,
                      DesktopBackendKind::None}) {
        auto pointer = MakeDesktopPointer(
            kind, std::make_unique<ScriptedRunner>(std::map<std::string, std::string>{}, seen));
        EXPECT_FALSE(pointer->pointerSpeed());
        EXPECT_FALSE(pointer->wheelScrollLines());
        EXPECT_FALSE(pointer->setPointerSpeed(10));
        EXPECT_FALSE(pointer->setWheelScrollLines(3));
    }
    // A null runner also just makes the values unavailable.
    EXPECT_FALSE(MakeDesktopPointer(DesktopBackendKind::Gnome, nullptr)->pointerSpeed());
}

// The real runner, on small scripts of the test's own.
class SpawnRunnerTest : public ::testing::Test {
  protected:
    // Writes a sh script into the temp folder and makes it owner read/write/execute so the runner
    // can run it directly.
    std::string script(const std::string& name, const std::string& body) {
        auto path = folder.path() / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    }

    test::TempFolder folder;
    SpawnProcessRunner runner;
    // Generous timeout so slow machines do not fail the tests that are not about timing.
    std::chrono::milliseconds patient{20000};
};

TEST_F(SpawnRunnerTest, ArgumentsReachTheProgramUnchangedAndOutputComesBack) {
    std::string echo = script("echo-args", "printf '%s\\n' \"$@\"; printf 'lc=%s\\n' \"$LC_ALL\"");
    auto output = runner.run({echo, "a b", "$(touch hacked)", "; rm -rf x", "-0.50"}, patient);
    ASSERT_TRUE(output);
    // Shell text in arguments arrives literally, and no file is created, so no shell reads the
    // argument list. The child also sees LC_ALL=C.
    EXPECT_EQ(*output, "a b\n$(touch hacked)\n; rm -rf x\n-0.50\nlc=C\n");
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "hacked"));
}

TEST_F(SpawnRunnerTest, FailuresGiveNothing) {
    // A non-zero exit yields nothing, even when some output was printed.
    EXPECT_FALSE(runner.run({script("fails", "echo partial; exit 3")}, patient));
    EXPECT_FALSE(runner.run({(folder.path() / "absent").string()}, patient));
    EXPECT_FALSE(runner.run({"tq580-no-such-program-on-path"}, patient));
    EXPECT_FALSE(runner.run({}, patient));
    // Death by signal also yields nothing.
    EXPECT_FALSE(runner.run({script("killed", "kill -9 $$")}, patient));
}

TEST_F(SpawnRunnerTest, LongOutputIsCappedWithoutBlockingTheChild) {
    auto output = runner.run({script("chatty", "head -c 300000 /dev/zero; echo done >&2")}, patient);
    ASSERT_TRUE(output);
    // 300000 bytes are written; the result stops at exactly kMaxProgramOutput, and the run still
    // returns.
    EXPECT_EQ(output->size(), kMaxProgramOutput);
}

TEST_F(SpawnRunnerTest, HungProgramIsKilledAndReaped) {
    const auto pidFile = folder.path() / "pid";
    // exec keeps the shell's pid, so the recorded pid is the sleeping process that must be killed.
    std::string hang = script("hang", "echo $$ > '" + pidFile.string() + "'; exec sleep 600");
    EXPECT_FALSE(runner.run({hang}, std::chrono::milliseconds(2000)));

    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    // Reaped: not even a zombie is left under that pid.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(SpawnRunnerTest, ProgramsAreFoundOnlyAsExecutableFilesOnPath) {
    script("tool", "true");
    std::ofstream(folder.path() / "plain") << "text";
    std::filesystem::create_directory(folder.path() / "folder");
    std::filesystem::permissions(folder.path() / "folder", std::filesystem::perms::owner_all);
    const std::string path = "/nonexistent:" + folder.path().string();

    EXPECT_TRUE(IsProgramOnPath("tool", path));
    EXPECT_FALSE(IsProgramOnPath("plain", path));
    EXPECT_FALSE(IsProgramOnPath("folder", path));
    EXPECT_FALSE(IsProgramOnPath("tool", "/nonexistent"));
    // Missing PATH folders are skipped, and a name containing a slash is not searched for.
    EXPECT_FALSE(IsProgramOnPath("../tool", path));
}

// A "gsettings" planted in the current folder (or a relative one) is never
// run, whatever empty or relative entries PATH holds; the same program in an
// absolute PATH folder is.
TEST_F(SpawnRunnerTest, HelpersAreNeverTakenFromTheCurrentOrARelativeFolder) {
    const auto marker = folder.path() / "planted-ran";
    // The marker file is created only if the planted script actually runs.
    const std::string body = ": > '" + marker.string() + "'; echo 0.5"; // shell built-ins only
    script("gsettings", body);
    std::filesystem::create_directory(folder.path() / "bin");
    std::filesystem::copy_file(folder.path() / "gsettings", folder.path() / "bin" / "gsettings");

    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath != nullptr ? oldPath : "";
    const auto savedFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    // Empty entries (leading, trailing, doubled), ".", relative folders and an empty PATH all
    // stand for the current or a relative folder. The planted script sits there and must never be
    // found.
    for (const char* path :
         {":/nonexistent", "/nonexistent:", "/nonexistent::/nonexistent", ".", "bin", "./bin:.", ""}) {
        SCOPED_TRACE(std::string("PATH=") + path);
        ::setenv("PATH", path, 1);
        EXPECT_FALSE(
            runner.run({"gsettings", "get", "org.gnome.desktop.peripherals.mouse", "speed"}, patient));
        EXPECT_FALSE(CurrentDesktopEnvironment().hasProgram("gsettings"));
        EXPECT_FALSE(std::filesystem::exists(marker));
    }
    ::setenv("PATH", ("/nonexistent::" + (folder.path() / "bin").string()).c_str(), 1);
    EXPECT_EQ(runner.run({"gsettings"}, patient), "0.5\n");
    EXPECT_TRUE(CurrentDesktopEnvironment().hasProgram("gsettings"));
    EXPECT_TRUE(std::filesystem::exists(marker));

    // The cwd and PATH are restored here; only EXPECT checks come before this, so a failure does
    // not skip the restore.
    std::filesystem::current_path(savedFolder);
    ::setenv("PATH", savedPath.c_str(), 1);
}

} // namespace
} // namespace tq580::platform
