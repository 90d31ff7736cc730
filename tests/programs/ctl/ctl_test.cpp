// tq580ctl end to end: the real executable against the real tq580-emu, in a
// temporary program folder.
#include "tests/common/ctl_fixture.h"
#include "tests/common/factory_wire.h"
#include "tests/common/fake_logind.h"
#include "tests/common/private_bus.h"

#include <gtest/gtest.h>

namespace tq580::test {
namespace {

TEST_F(CtlTest, ApplySendsTheFifteenReportsInOrder) {
    startServer();
    auto [status, out] = Ctl("apply");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(Prefixes(featureReports(), kFactoryApplyReports), Hex(kFactoryApplyReports));
    EXPECT_EQ(Ini("Config6", "K3"), "15"); // the snapshot of the apply
}

TEST_F(CtlTest, ProfileSelectsAppliesAndShows) {
    startServer();
    ASSERT_EQ(Ctl("reset").first, 0); // fills [Config2]-[Config5] from the factory sections
    auto [status, out] = Ctl("profile 3");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(Ini("Init", "CurConfig"), "3");

    auto [showStatus, shown] = Ctl("show");
    ASSERT_EQ(showStatus, 0) << shown;
    // The reset gave profile 3 its factory name too.
    EXPECT_NE(shown.find("CurConfig=3\n[Config3]\nName=FPS\nK0=1\nK1=3\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("FIRE_TIME=100\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("DPI steps: 1) 400 2) 800 (active) 3) 1200 (off) 4) 2000"), std::string::npos)
        << shown;
    // Buttons 1-8 and the window's scales and names, not the file's numbers.
    EXPECT_NE(shown.find("button 1 (K0): Left Click = left-click (1)\nbutton 2 (K1): Middle Click"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("pointer speed 5 of 10, wheel 2 lines, fire time 100 ms, lighting Steady = steady"),
              std::string::npos)
        << shown;
    // The mouse got profile 3: SetLighting with LED status 2.
    auto reports = featureReports();
    ASSERT_GE(reports.size(), 15u);
    EXPECT_EQ(reports[reports.size() - 2].substr(0, 11), "07 13 7F 16");
}

TEST_F(CtlTest, SetRefusesBadInputWithoutTouchingTheFile) {
    const std::string before = Config();
    const char* refused[] = {"K9=2",
                             "K0=7",
                             "K2=53",
                             "DPI_SET0=12",
                             "FIRE_TIME=301",
                             "FOO=1",
                             "K1=abc",
                             "K1",
                             "DPI_LEVEL=4",
                             "K5=42",
                             /* no user macro 2 */ "LED_STATUS=-1"};
    for (const char* arg : refused) {
        auto [status, out] = Ctl(std::string("set K1=3 ") + arg);
        EXPECT_EQ(status, 2) << arg << ": " << out;
        EXPECT_FALSE(out.empty()) << arg;
        EXPECT_EQ(Config(), before) << arg;
    }
    // The left-click rule: each button that gives up the left click passes it
    // on to the next, and button 7 cannot give up the last one.
    ASSERT_EQ(Ctl("set K0=2 K1=2 K2=2 K3=2 K4=2 K5=2 K6=2").first, 0);
    EXPECT_EQ(Ini("Config1", "K7"), "1");
    const std::string leftOn7 = Config();
    auto [lastStatus, lastOut] = Ctl("set K7=2");
    EXPECT_EQ(lastStatus, 2) << lastOut;
    EXPECT_EQ(Config(), leftOn7);
    auto [status, out] = Ctl("set DPI_SET_EN0=0 DPI_SET_EN1=0 DPI_SET_EN2=0 DPI_SET_EN3=0");
    EXPECT_EQ(status, 2) << out;
}

TEST_F(CtlTest, SetSaysWhetherAValueIsNoNumberOrOutOfRange) {
    const struct {
        const char* arg;
        const char* says;
    } cases[] = {
        {"FIRE_TIME=99999999999999999999", "FIRE_TIME: 99999999999999999999 is out of range (0-300)"},
        {"FIRE_TIME=-99999999999999999999", "out of range"},
        {"FIRE_TIME=18446744073709551616", "out of range"}, // 2^64, which once saved 0
        {"FIRE_TIME=18446744073709551716", "out of range"}, // 2^64 + 100
        {"FIRE_TIME=12x", "FIRE_TIME: 12x is not a whole number"},
        {"FIRE_TIME=-", "not a whole number"},
        {"FOO=99999999999999999999", "unknown key FOO"},
    };
    const std::string before = Config();
    for (const auto& c : cases) {
        auto [status, out] = Ctl(std::string("set ") + c.arg);
        EXPECT_EQ(status, 2) << c.arg << ": " << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.arg << ": " << out;
    }
    // A profile past 64 bits is no profile, not the small number it wraps to.
    for (const char* profile : {"18446744073709551618", "18446744073709551617"}) {
        auto [status, out] = Ctl(std::string("profile ") + profile);
        EXPECT_EQ(status, 2) << profile << ": " << out;
        EXPECT_NE(out.find("profile must be 1-5"), std::string::npos) << out;
    }
    EXPECT_EQ(Config(), before);
}

// A function by its name or its code, a button by its number or its file
// key, a lighting mode by its name: each lands as the file's number.
TEST_F(CtlTest, SetTakesNamesAndNumbersAlike) {
    const struct {
        const char* arg;
        const char* key;
        const char* value;
    } taken[] = {
        {"button4=volume-up", "K3", "24"},
        {"K3=25", "K3", "25"},
        {"Button8=Volume Up", "K7", "24"},
        {"k6=Play_Pause", "K6", "29"},
        {"button3=macro-1", "K2", "41"},
        {"led_status=steady", "LED_STATUS", "2"},
        {"LED_STATUS=Fast Blink", "LED_STATUS", "1"},
    };
    for (const auto& t : taken) {
        auto [status, out] = Ctl(std::string("set '") + t.arg + "'");
        ASSERT_EQ(status, 0) << t.arg << ": " << out;
        EXPECT_EQ(Ini("Config1", t.key), t.value) << t.arg;
    }
    const std::string before = Config();
    const struct {
        const char* arg;
        const char* says;
    } refused[] = {
        {"button9=copy", "unknown key BUTTON9"},
        {"button0=copy", "unknown key BUTTON0"},
        {"button4=volume", "K3: volume is no function code or name (see `tq580ctl functions`)"},
        {"button4=macro-2", "K3"}, // no user macro 2 in this folder
        {"FIRE_TIME=steady", "FIRE_TIME: steady is not a whole number"},
        {"LED_STATUS=left-click", "no lighting mode"},
    };
    for (const auto& r : refused) {
        auto [status, out] = Ctl(std::string("set ") + r.arg);
        EXPECT_EQ(status, 2) << r.arg << ": " << out;
        EXPECT_NE(out.find(r.says), std::string::npos) << r.arg << ": " << out;
    }
    EXPECT_EQ(Config(), before);
}

// The left-click rule moves the left click on: `set` says so, and says
// nothing when only what was asked changed.
TEST_F(CtlTest, SetSaysWhatItChangedBesidesWhatWasAsked) {
    auto [status, out] = Ctl("set K0=2");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(
        out,
        "also changed: button 2 (K1): right-click -> left-click (the left click must stay on a button)\n");
    EXPECT_EQ(Ini("Config1", "K1"), "1");

    std::tie(status, out) = Ctl("set button1=left-click FIRE_TIME=60");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, "") << "button 2 keeps its left click; nothing else moved";

    std::tie(status, out) = Ctl("set --help");
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("passes it on to the next button"), std::string::npos) << out;
}

TEST_F(CtlTest, ExportImportRoundTripsEveryField) {
    ASSERT_EQ(Ctl("set K2=41 DPI_SET1=11 DPI_SET_EN2=0 WHEEL_STATUS=1 MACRO_MODE2=1 LED_STATUS=3 DPI_SPEED=9 "
                  "WHEEL_SPEED=7 USB_SPEED=1 FIRE_TIME=200 DPI_LEVEL=3")
                  .first,
              0);
    const auto shown = Ctl("show").second;
    const auto exported = (dir_ / "exported.ini").string();
    ASSERT_EQ(Ctl("export " + exported).first, 0);
    ASSERT_EQ(Ctl("set K2=3 DPI_SET1=0 DPI_SET_EN2=1 WHEEL_STATUS=0 MACRO_MODE2=0 FIRE_TIME=0").first, 0);
    ASSERT_NE(Ctl("show").second, shown);
    ASSERT_EQ(Ctl("import " + exported).first, 0);
    EXPECT_EQ(Ctl("show").second, shown);

    // A file without exported settings is refused and changes nothing.
    const std::string before = Config();
    std::ofstream(dir_ / "other.ini") << "[Something]\nK0=5\n";
    EXPECT_NE(Ctl("import " + (dir_ / "other.ini").string()).first, 0);
    EXPECT_NE(Ctl("import " + (dir_ / "missing.ini").string()).first, 0);
    EXPECT_EQ(Config(), before);
}

TEST_F(CtlTest, ResetRestoresFactoryProfilesAndMacros) {
    startServer();
    ASSERT_EQ(Ctl("set K1=4 FIRE_TIME=250").first, 0);
    auto [status, out] = Ctl("reset");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(Ini("Config1", "K1"), "2");
    EXPECT_EQ(Ini("Config1", "FIRE_TIME"), "50");
    for (int p = 2; p <= 4; ++p)
        EXPECT_EQ(Ini("Config" + std::to_string(p), "K1"), std::to_string(p));
    EXPECT_EQ(Ini("Config5", "K1"), "6"); // English interface: [CfgReset_EN5]
    auto [listStatus, list] = Ctl("macros list");
    ASSERT_EQ(listStatus, 0);
    EXPECT_NE(list.find("copy"), std::string::npos) << list;
    EXPECT_NE(list.find("enter"), std::string::npos) << list;
    EXPECT_EQ(list.find("ab "), std::string::npos) << list;
    EXPECT_EQ(featureReports().size(), 15u); // the reset ends with an apply
}

TEST_F(CtlTest, MacrosShowExportImport) {
    auto [status, shown] = Ctl("macros show 1");
    ASSERT_EQ(status, 0) << shown;
    EXPECT_NE(shown.find("[↓]A\n    20ms\n[↑]A\n"), std::string::npos) << shown;
    EXPECT_EQ(Ctl("macros show 2").first, 2);

    const auto file = (dir_ / "macros.dat").string();
    ASSERT_EQ(Ctl("macros export " + file).first, 0);
    fs::copy_file(prog_ / "skins" / "INI_EN" / "defMacro.dat", prog_ / "other.dat");
    ASSERT_EQ(Ctl("macros import " + (prog_ / "other.dat").string()).first, 0);
    EXPECT_NE(Ctl("macros list").second.find("enter"), std::string::npos);
    ASSERT_EQ(Ctl("macros import " + file).first, 0);
    EXPECT_EQ(Ctl("macros show 1").second, shown);
}

TEST_F(CtlTest, CommandsWithoutTheMouseFailClearly) {
    // No emulator is running on the socket.
    const std::string before = Config();
    for (const char* command : {"apply", "profile 2", "set --apply K1=3", "reset"}) {
        auto [status, out] = Ctl(command);
        EXPECT_EQ(status, 3) << command << ": " << out;
        EXPECT_NE(out.find("tq580ctl: "), std::string::npos) << command;
        EXPECT_EQ(Config(), before) << command;
    }
    // The emulator is up but its mouse is unplugged: the socket looked at is named.
    startServer({"--unplugged"});
    auto [status, out] = Ctl("apply");
    EXPECT_EQ(status, 3) << out;
    EXPECT_NE(out.find("no TQ580 mouse on the emulator's socket " + socket_), std::string::npos) << out;
}

// Without an emulator the hidraw devices are looked at: the message says the
// mouse is not plugged in and names the emulated one (no TQ580 is attached
// where the tests run).
TEST_F(CtlTest, WithoutAnyMouseTheMessageNamesTheEmulator) {
    const auto [status, out] =
        RunShell("env -u TQ580_EMULATOR " + kCtl + " --dir " + prog_.string() + " --no-desktop apply");
    EXPECT_EQ(status, 3) << out;
    EXPECT_NE(out.find("tq580ctl: no TQ580 mouse is plugged in"), std::string::npos) << out;
    EXPECT_NE(out.find("tq580-emu"), std::string::npos) << out;
    const auto [statusStatus, said] = RunShell("env -u TQ580_EMULATOR " + kCtl + " --dir " + prog_.string() +
                                               " --no-desktop --json status");
    EXPECT_EQ(statusStatus, 0) << said;
    EXPECT_NE(said.find("\"mouse\":\"absent\""), std::string::npos) << said;
}

// `status` looks for the ids config.ini's [Device] names (scripts/run.sh asks
// it whether a real mouse is there); the emulator plays 1209:0007.
TEST_F(CtlTest, StatusLooksForTheIdsOfTheDeviceSection) {
    startServer();
    const std::string config = Config();
    const struct {
        const char* device;
        const char* mouse;
    } cases[] = {
        {"", "connected"},
        {"[Device]\nVendorId=0x1209\nProductId=7\n", "connected"},
        {"[Device]\nVendorId=0x1234\nProductId=0x0007\n", "absent"},
        {"[device]\nvendorid = 4660\nproductid=0x5678\n", "absent"},
        {"[Device]\nVendorId=0x1234\n", "connected"}, // both or neither: the usual ids
    };
    for (const auto& c : cases) {
        std::ofstream(prog_ / "config.ini") << config << c.device;
        const auto [status, out] = Ctl("--json status");
        EXPECT_EQ(status, 0) << c.device << out;
        EXPECT_NE(out.find(std::string("\"mouse\":\"") + c.mouse + "\""), std::string::npos)
            << c.device << out;
    }
}

TEST_F(CtlTest, RunPlaysABoundMacroAndEndsWhenTheMouseIsUnplugged) {
    startServer();
    ASSERT_EQ(Ctl("set K3=41").first, 0); // button 3 plays user macro 1, "ab"
    pid_t run = SpawnProgram({kCtl, "--dir", prog_.string(), "--emulator", socket_, "--no-desktop", "run"});
    ASSERT_GT(run, 0);

    // Wait for the apply (fifteen reports) and the release step, then click button 4.
    ASSERT_EQ(waitForFeatureReports(17).size(), 17u);
    expectCtl("click 4");

    EXPECT_EQ(waitForKeyEvents(4),
              (std::vector<std::string>{"key_down 4", "key_up 4", "key_down 5", "key_up 5"}));

    // A second service refuses while this one runs.
    EXPECT_NE(Ctl("run").first, 0);

    expectCtl("unplug");
    int status = -1;
    WaitUntil([&] { return ::waitpid(run, &status, WNOHANG) == run; });
    ASSERT_TRUE(WIFEXITED(status)) << "tq580ctl run did not end after the unplug";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A mouse that lost power while the system slept runs its factory settings:
// after logind's wake-up the service pushes its own again, the same fifteen
// reports; the announcement of the sleep itself sends nothing, a wake-up
// sent by another process than logind nothing either, and a burst of a
// thousand sleeps and wake-ups one push.
TEST_F(CtlTest, RunPushesTheSettingsAgainAfterTheSystemWokeUp) {
    test::PrivateBus bus(dir_);
    if (!bus.running()) GTEST_SKIP() << "dbus-daemon cannot be started";
    startServer();
    test::FakeLogind logind(bus.address());
    test::FakeLogind impostor(bus.address(), true);
    ASSERT_TRUE(logind.ok() && impostor.ok());
    pid_t run = SpawnProgram({kCtl, "--dir", prog_.string(), "--emulator", socket_, "--no-desktop", "run"},
                             {.env = {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address()}});
    ASSERT_GT(run, 0);
    // The start's push, then its release step.
    auto applied = waitForFeatureReports(17);
    ASSERT_EQ(applied.size(), 17u);
    applied.resize(15);

    ASSERT_TRUE(impostor.prepareForSleepToEach(false));
    ASSERT_TRUE(logind.prepareForSleep(true));
    ASSERT_TRUE(logind.prepareForSleep(false));
    const auto again = waitForFeatureReports(32);
    ASSERT_EQ(again.size(), 32u);
    EXPECT_EQ(std::vector<std::string>(again.begin() + 17, again.end()), applied);

    ASSERT_TRUE(logind.sleepAndWakeUp(1000));
    ASSERT_EQ(waitForFeatureReports(47).size(), 47u);
    // Once the service has taken the burst (it answers the ping after it),
    // and the burst's one push would have come (its wait is half a second;
    // this is a bound for a second push to show, not a measurement).
    ASSERT_TRUE(impostor.prepareForSleepToEach(true));
    std::this_thread::sleep_for(std::chrono::seconds(2));

    ::kill(run, SIGTERM);
    EXPECT_EQ(WaitForExit(run), 0);
    const auto all = featureReports();
    ASSERT_EQ(all.size(), 48u) << "one push after the first wake-up and one after the burst, then the exit";
    EXPECT_EQ(all.back().substr(0, 11), "07 20 00 00");
}

// The mouse may still be waking up when logind says the system did: the
// service tries again until the mouse took all fifteen reports, and says so
// when the last try fell short.
TEST_F(CtlTest, RunTriesAgainAfterAWakeUpUntilTheMouseTookEveryReport) {
    test::PrivateBus bus(dir_);
    if (!bus.running()) GTEST_SKIP() << "dbus-daemon cannot be started";
    startServer();
    test::FakeLogind logind(bus.address());
    ASSERT_TRUE(logind.ok());
    const fs::path said = dir_ / "run.err";
    pid_t run = SpawnProgram({"/bin/sh", "-c",
                              "exec " + kCtl + " --dir " + prog_.string() + " --emulator " + socket_ +
                                  " --no-desktop run 2>" + said.string()},
                             {.env = {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address()}});
    ASSERT_GT(run, 0);
    // The start's push, then its release step.
    auto applied = waitForFeatureReports(17);
    ASSERT_EQ(applied.size(), 17u);
    applied.resize(15);

    struct Case {
        int refused;      // reports the mouse refuses after the wake-up
        std::size_t sent; // reports it has taken in all afterwards
        const char* says;
    };
    const Case cases[] = {
        {15, 32, "the mouse took its settings again"},
        {255, 32, "the mouse took only 0 of 15 settings reports"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        expectCtl("refuse " + std::to_string(c.refused));
        ASSERT_TRUE(logind.prepareForSleep(false));
        EXPECT_TRUE(WaitUntil([&] { return ReadAll(said).find(c.says) != std::string::npos; }))
            << ReadAll(said);
        EXPECT_EQ(featureReports().size(), c.sent);
    }
    expectCtl("refuse 0");
    const auto all = featureReports();
    EXPECT_EQ(std::vector<std::string>(all.begin() + 17, all.end()), applied);
    ::kill(run, SIGTERM);
    EXPECT_EQ(WaitForExit(run), 0);
}

TEST_F(CtlTest, ASettingsFileThatCannotBeReadIsSaidSo) {
    std::string stored = Config();
    fs::remove(prog_ / "config.ini");
    fs::create_directory(prog_ / "config.ini");
    auto [dirStatus, dirOut] = Ctl("show");
    EXPECT_EQ(dirStatus, 1) << dirOut;
    EXPECT_NE(dirOut.find("cannot read"), std::string::npos) << dirOut;
    fs::remove(prog_ / "config.ini");
    std::ofstream(prog_ / "config.ini", std::ios::trunc) << stored;
    auto [numStatus, numOut] = Ctl("set FIRE_TIME=0000000100");
    EXPECT_EQ(numStatus, 0) << numOut;
    EXPECT_EQ(Ini("Config1", "FIRE_TIME"), "100");
}

// A profile edited by hand without K0 is the user's all the same: shown and
// used with its own keys (the ones it lacks at their factory values), and a
// set adds the key it sets, nothing more.
TEST_F(CtlTest, AHandEditedProfileWithoutK0KeepsItsKeys) {
    for (const std::string k0 : {"", "K0=\n"}) {
        SCOPED_TRACE(k0);
        const std::string edited = "[Init]\nCurConfig=1\n[Config1]\n" + k0 + "K3=24\nFIRE_TIME=123\n";
        std::ofstream(prog_ / "config.ini", std::ios::trunc) << edited;
        auto [showStatus, shown] = Ctl("show");
        ASSERT_EQ(showStatus, 0) << shown;
        EXPECT_NE(shown.find(k0.empty() ? "K0=1\n" : "K0=0\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find("K3=24\n"), std::string::npos) << shown;
        EXPECT_NE(shown.find("FIRE_TIME=123\n"), std::string::npos) << shown;
        auto [setStatus, setOut] = Ctl("set DPI_SPEED=7");
        ASSERT_EQ(setStatus, 0) << setOut;
        EXPECT_EQ(Config(), edited + "DPI_SPEED=7\n");
    }
}

// A zero-filled tail (another program crashed while writing it) is read past
// and kept, as Windows does, instead of locking every command out.
TEST_F(CtlTest, ASettingsFileWithNulBytesIsReadAndKept) {
    const std::string tail(4096, '\0');
    std::string stored = Config();
    const auto fire = stored.find("FIRE_TIME=");
    stored.insert(stored.find('\n', fire), std::string("\0\0", 2));
    std::ofstream(prog_ / "config.ini", std::ios::trunc | std::ios::binary) << stored + tail;
    auto [showStatus, shown] = Ctl("show");
    EXPECT_EQ(showStatus, 0) << shown;
    EXPECT_NE(shown.find("FIRE_TIME=" + Ini("Config1", "FIRE_TIME") + "\n"), std::string::npos) << shown;
    auto [setStatus, setOut] = Ctl("set K3=16");
    ASSERT_EQ(setStatus, 0) << setOut;
    std::string expected = stored + tail;
    expected.replace(expected.find("K3="), 5, "K3=16");
    EXPECT_EQ(Config(), expected);
}

TEST_F(CtlTest, WithoutAValidCurConfigApplyPushesProfileOne) {
    startServer();
    const std::string config(kConfig);
    const std::string profiles = config.substr(config.find("[Config1]")) + FactorySection("CfgReset2", 2);
    struct Case {
        const char* name;
        std::string file;
    };
    const Case cases[] = {
        {"CurConfig 0", "[Init]\nCurConfig=0\nVER_SEL=1\n" + profiles},
        {"no CurConfig", "[Init]\nVER_SEL=1\n" + profiles},
        {"CurConfig 9", "[Init]\nCurConfig=9\nVER_SEL=1\n" + profiles},
        // No profile section either: profile 1's factory values, the same as [Config1] above.
        {"no profile sections", "[Init]\nVER_SEL=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(prog_ / "config.ini", std::ios::trunc) << c.file;
        const std::size_t before = featureReports().size();
        auto [status, out] = Ctl("apply");
        ASSERT_EQ(status, 0) << out;
        const auto all = featureReports();
        const std::vector<std::string> sent(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        EXPECT_EQ(Prefixes(sent, Hex(kFactoryApplyReports)), Hex(kFactoryApplyReports));
        EXPECT_EQ(Ini("Init", "CurConfig"), "1");
        EXPECT_EQ(Ini("Config1", "K1"), "2");
        EXPECT_EQ(Config().find("[Config0]"), std::string::npos);
    }
}

TEST_F(CtlTest, ResetWorksWithoutASelectedProfile) {
    startServer();
    EXPECT_TRUE(ini::WriteProfileString(prog_ / "config.ini", "Init", "CurConfig", "0"));
    auto [status, out] = Ctl("reset");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(Ini("Init", "CurConfig"), "1");
    EXPECT_EQ(featureReports().size(), 15u);
}

// A profile's name from the command line: kept in [ConfigN] Name, shown by
// show and status, refused when it cannot be one line of the file, given back
// its factory name by the reset; names written by hand are escaped.
TEST_F(CtlTest, ProfileNamesRoundTripThroughTheFileAndTheCommands) {
    startServer();
    auto [status, out] = Ctl("profile name 2 '  Office Work '");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(Ini("Config2", "Name"), "Office Work");
    EXPECT_EQ(Ctl("profile name 2"), (std::pair<int, std::string>{0, "Office Work\n"}));
    auto [showStatus, shown] = Ctl("show 2");
    ASSERT_EQ(showStatus, 0) << shown;
    EXPECT_NE(shown.find("[Config2]\nName=Office Work\nK0="), std::string::npos) << shown;
    ASSERT_EQ(Ctl("profile name 1 Desk").first, 0);
    auto [statusStatus, said] = Ctl("status");
    ASSERT_EQ(statusStatus, 0) << said;
    EXPECT_NE(said.find("profile 1 · Desk ([Init] CurConfig)"), std::string::npos) << said;

    const std::string before = Config();
    const std::string refused[] = {
        "profile name 2 \"$(printf 'two\\nlines')\"", "profile name 2 \"$(printf 'tab\\there')\"",
        "profile name 2 " + std::string(33, 'x'), "profile name 6 Six", "profile name 2 a b"};
    for (const auto& args : refused) {
        auto [refusedStatus, why] = Ctl(args);
        EXPECT_EQ(refusedStatus, 2) << args << ": " << why;
        EXPECT_FALSE(why.empty()) << args;
    }
    EXPECT_EQ(Config(), before);
    ASSERT_EQ(Ctl("profile name 2 ''").first, 0);
    EXPECT_EQ(Ctl("profile name 2"), (std::pair<int, std::string>{0, "\n"}));
    EXPECT_TRUE(Ini("Config2", "Name").empty());

    ASSERT_EQ(Ctl("reset").first, 0);
    const char* factory[] = {"Standard", "Office", "FPS", "MOBA", "Media"};
    for (int p = 1; p <= 5; ++p)
        EXPECT_EQ(Ini("Config" + std::to_string(p), "Name"), factory[p - 1]) << p;

    // A hand edit may hold what a terminal would obey.
    ASSERT_TRUE(ini::WriteProfileString(prog_ / "config.ini", "Config3", "Name", "red\x1B[31m"));
    auto [escapedStatus, escaped] = Ctl("show 3");
    ASSERT_EQ(escapedStatus, 0) << escaped;
    EXPECT_NE(escaped.find("Name=red\\x1B[31m\n"), std::string::npos) << escaped;
    EXPECT_EQ(escaped.find('\x1B'), std::string::npos);
}

// The whole setup in one file: backup, reset, restore gives back every file
// byte for byte and sends the mouse the same 15 reports as before; a damaged
// or foreign file changes nothing.
TEST_F(CtlTest, BackupResetRestoreGivesBackTheSameFilesAndReports) {
    startServer();
    ASSERT_EQ(Ctl("profile name 2 Work").first, 0);
    ASSERT_EQ(Ctl("apps set XCalc 2").first, 0);
    ASSERT_EQ(Ctl("set FIRE_TIME=120").first, 0);
    ASSERT_EQ(Ctl("profile 2").first, 0);
    const auto Last15 = [this] {
        const auto all = featureReports();
        return std::vector<std::string>(all.end() - std::min<std::size_t>(15, all.size()), all.end());
    };
    const auto applied = Last15();
    const auto Files = [this] {
        return std::vector<std::string>{Config(), ReadAll(prog_ / "Macro_EN.dat"),
                                        fs::exists(prog_ / "Macro_CN.dat") ? ReadAll(prog_ / "Macro_CN.dat")
                                                                           : "-"};
    };
    const auto before = Files();
    const std::string backup = (dir_ / "setup.tq580").string();
    auto [status, out] = Ctl("backup " + backup);
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(Ctl("reset").first, 0);
    ASSERT_NE(Files(), before);
    auto [restored, said] = Ctl("restore " + backup);
    ASSERT_EQ(restored, 0) << said;
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(Last15(), applied);
    EXPECT_EQ(Ini("Config2", "Name"), "Work");

    // Damaged, cut short, foreign: refused with the reason, nothing written or sent.
    ASSERT_EQ(Ctl("profile name 3 Changed").first, 0);
    const auto now = Files();
    const std::size_t sent = featureReports().size();
    const std::string text = ReadAll(backup);
    std::string damaged = text;
    damaged[damaged.find("FIRE_TIME=120") + 10] = '9';
    struct Case {
        std::string file;
        const char* says;
    };
    const Case cases[] = {
        {(dir_ / "damaged.tq580").string(), "checksum of config.ini"},
        {(dir_ / "short.tq580").string(), "cut short"},
        {(prog_ / "config.ini").string(), "not a tq580 backup"},
        {(dir_ / "missing.tq580").string(), "missing.tq580"},
    };
    std::ofstream(dir_ / "damaged.tq580", std::ios::binary) << damaged;
    std::ofstream(dir_ / "short.tq580", std::ios::binary) << text.substr(0, text.size() - 4);
    for (const auto& c : cases) {
        auto [refused, why] = Ctl("restore " + c.file);
        EXPECT_EQ(refused, 1) << c.file << ": " << why;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        EXPECT_EQ(Files(), now) << c.file;
    }
    EXPECT_EQ(featureReports().size(), sent);

    // A restore cut short (its mark left in config.ini) is finished by the next start.
    ASSERT_TRUE(ini::WriteProfileString(prog_ / "config.ini", "Init", "PendingRestore", backup));
    auto [shown, out2] = Ctl("show");
    ASSERT_EQ(shown, 0) << out2;
    EXPECT_EQ(Files(), before);
}

} // namespace
} // namespace tq580::test
