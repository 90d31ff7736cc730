// The program's session-bus service, served by `tq580ctl run` on a private
// dbus-daemon against tq580-emu: the name comes and goes with the service,
// calls reach the mouse as tq580ctl's own commands do, bad arguments give
// named errors and change nothing, the mouse's own DPI button is told on the
// bus, and tq580ctl goes through the service while it runs.
#include "tests/common/bus_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <systemd/sd-bus.h>

namespace tq580::test {
namespace {

TEST_F(BusTest, TheServiceIsOnTheBusWhileRunRuns) {
    ASSERT_EQ(BusClient::ConnectToRunning(ProgramBusAddress()), nullptr);
    startService();
    const BusProperties p = properties();
    EXPECT_TRUE(p.connected);
    EXPECT_EQ(p.profile, 1);
    EXPECT_EQ(p.activeDpiStep, 0);
    EXPECT_EQ(p.language, "en");
    EXPECT_EQ(p.devicePath, "emu:" + socket_ + "/feature");
    EXPECT_EQ(p.program, "service");
    EXPECT_EQ(client_->ownerPid(), run_);
    EXPECT_EQ(settings()["FIRE_TIME"], "50");

    EXPECT_EQ(stopService(), 0);
    EXPECT_EQ(BusClient::ConnectToRunning(ProgramBusAddress()), nullptr) << "the name outlived the service";
}

TEST_F(BusTest, SetSettingAndApplySendWhatSetApplySends) {
    startService();
    ASSERT_FALSE(client_->setSettings({{"FIRE_TIME", "100"}, {"dpi_set1", "11"}}));
    EXPECT_EQ(Ini("Config1", "FIRE_TIME"), "100") << "saved as the window's Save";
    // The start's push and release step; nothing before Apply.
    EXPECT_EQ(featureReports().size(), 17u) << "nothing sent before Apply";
    ASSERT_FALSE(client_->apply());
    const auto viaBus = waitForFeatureReports(32);
    const std::string configViaBus = Config();
    ASSERT_EQ(stopService(), 0);

    // The same edit by tq580ctl alone, from the same file.
    ASSERT_EQ(Ctl("set FIRE_TIME=50 DPI_SET1=6").first, 0);
    auto [status, out] = Ctl("set --apply FIRE_TIME=100 DPI_SET1=11");
    ASSERT_EQ(status, 0) << out;
    const auto all = featureReports();
    ASSERT_GE(viaBus.size(), 32u);
    ASSERT_GE(all.size(), viaBus.size() + 15);
    const std::vector<std::string> bus(viaBus.begin() + 17, viaBus.begin() + 32);
    const std::vector<std::string> ctl(all.end() - 15, all.end());
    EXPECT_EQ(bus, ctl);
    EXPECT_EQ(Config(), configViaBus);
}

TEST_F(BusTest, BadArgumentsGiveNamedErrorsAndChangeNothing) {
    startService();
    const std::string before = Config();
    const auto settingsBefore = settings();
    struct Case {
        SettingPairs pairs;
        const std::string& error;
    };
    const Case cases[] = {
        {{{"K9", "2"}}, bus_errors::UnknownKey},
        {{{"FOO", "1"}}, bus_errors::UnknownKey},
        {{{"K0", "7"}}, bus_errors::InvalidValue},
        {{{"FIRE_TIME", "301"}}, bus_errors::InvalidValue},
        {{{"FIRE_TIME", "1e2"}}, bus_errors::InvalidValue},
        {{{"DPI_SET0", ""}}, bus_errors::InvalidValue},
        {{{"K5", "42"}}, bus_errors::NoSuchMacro},                     // there is no user macro 2
        {{{"K1", "3"}, {"DPI_LEVEL", "4"}}, bus_errors::InvalidValue}, // the first pair is not kept
        {{{"DPI_SET_EN0", "0"}, {"DPI_SET_EN1", "0"}, {"DPI_SET_EN2", "0"}, {"DPI_SET_EN3", "0"}},
         bus_errors::Refused},
        {{}, bus_errors::InvalidValue},
    };
    for (const auto& c : cases) {
        const std::string what = c.pairs.empty() ? "(none)" : c.pairs.front().first;
        const BusError error = client_->setSettings(c.pairs);
        EXPECT_EQ(error.name, c.error) << what << ": " << error.message;
        EXPECT_FALSE(error.message.empty()) << what;
    }
    for (const std::int32_t profile : {0, 6, -1})
        EXPECT_EQ(client_->selectProfile(profile).name, bus_errors::InvalidProfile) << profile;
    EXPECT_EQ(client_->playMacro(2).name, bus_errors::NoSuchMacro);
    EXPECT_EQ(client_->playMacro(0).name, bus_errors::NoSuchMacro);

    EXPECT_EQ(Config(), before);
    EXPECT_EQ(settings(), settingsBefore);
    EXPECT_EQ(featureReports().size(), 17u); // the start's push and release step
    EXPECT_EQ(properties().profile, 1);
}

TEST_F(BusTest, CtlCommandsGoThroughTheRunningService) {
    startService();
    // Selected in the service's memory only: what show prints can only come from the service.
    ASSERT_FALSE(client_->selectProfile(3));
    ASSERT_EQ(Ini("Init", "CurConfig"), "1");
    auto [showStatus, shown] = Ctl("show");
    ASSERT_EQ(showStatus, 0) << shown;
    EXPECT_NE(shown.find("CurConfig=3\n[Config3]\nK0=1\nK1=3\n"), std::string::npos) << shown;

    const std::size_t before = featureReports().size();
    auto [setStatus, setOut] = Ctl("set --apply FIRE_TIME=200");
    ASSERT_EQ(setStatus, 0) << setOut;
    EXPECT_EQ(settings()["FIRE_TIME"], "200") << "the service's own state changed";
    EXPECT_EQ(waitForFeatureReports(before + 15).size(), before + 15);
    EXPECT_EQ(Ini("Config3", "FIRE_TIME"), "200");
    EXPECT_EQ(Ini("Init", "CurConfig"), "3") << "the apply saves the profile it sent";

    // Refusals come from the service with its words and the command line's exit status.
    const std::string config = Config();
    struct Refused {
        const char* args;
        const char* says;
    };
    for (const auto& r :
         {Refused{"set FIRE_TIME=999", "FIRE_TIME must be 0-300"},
          Refused{"set K9=1", "unknown key K9 (see `tq580ctl set --help`)"}, Refused{"set K5=42", "macro"},
          Refused{"set --apply K1=2 DPI_LEVEL=9", "DPI_LEVEL"}}) {
        auto [status, out] = Ctl(r.args);
        EXPECT_EQ(status, 2) << r.args << ": " << out;
        EXPECT_NE(out.find(r.says), std::string::npos) << r.args << ": " << out;
    }
    EXPECT_EQ(Config(), config);
    EXPECT_EQ(settings()["K1"], "3");
    EXPECT_EQ(featureReports().size(), before + 15);

    auto [profileStatus, profileOut] = Ctl("profile 2");
    ASSERT_EQ(profileStatus, 0) << profileOut;
    EXPECT_EQ(properties().profile, 2);
    EXPECT_EQ(Ini("Init", "CurConfig"), "2");
    EXPECT_EQ(waitForFeatureReports(before + 30).size(), before + 30);
    auto [applyStatus, applyOut] = Ctl("apply");
    ASSERT_EQ(applyStatus, 0) << applyOut;
    EXPECT_EQ(waitForFeatureReports(before + 45).size(), before + 45);

    // Names go through the service as the file's numbers, and what its
    // left-click rule moved is said as well.
    auto [namedStatus, namedOut] = Ctl("set button1=right-click");
    ASSERT_EQ(namedStatus, 0) << namedOut;
    EXPECT_EQ(
        namedOut,
        "also changed: button 2 (K1): right-click -> left-click (the left click must stay on a button)\n");
    EXPECT_EQ(settings()["K0"], "2");
    EXPECT_EQ(settings()["K1"], "1");
    EXPECT_EQ(client_->ownerPid(), run_) << "the service stayed the mouse's one holder";
}

// Commands the service does not offer would change the files behind the
// program, which saves its own copy over them later.
TEST_F(BusTest, WholeFileChangesAreRefusedWhileTheProgramRuns) {
    ASSERT_EQ(Ctl("export " + (prog_ / "exported.ini").string()).first, 0);
    ASSERT_EQ(Ctl("macros export " + (prog_ / "macros.dat").string()).first, 0);
    startService();
    const std::string config = Config();
    const std::string macros = test::ReadAll(prog_ / "Macro_EN.dat");
    const std::size_t before = featureReports().size();
    const std::string refused[] = {"reset", "import " + (prog_ / "exported.ini").string(),
                                   "macros import " + (prog_ / "macros.dat").string()};
    for (const std::string& args : refused) {
        auto [status, out] = Ctl(args);
        EXPECT_EQ(status, 1) << args << ": " << out;
        EXPECT_NE(out.find("while tq580 runs"), std::string::npos) << args << ": " << out;
    }
    EXPECT_EQ(Config(), config);
    EXPECT_EQ(test::ReadAll(prog_ / "Macro_EN.dat"), macros);
    EXPECT_EQ(featureReports().size(), before) << "nothing sent behind the program";
    // What only reads the files still works.
    EXPECT_EQ(Ctl("export " + (prog_ / "again.ini").string()).first, 0);
}

TEST_F(BusTest, AProgramKeepingOtherFilesIsLeftAlone) {
    startService();
    const fs::path other = dir_ / "other";
    fs::copy(prog_, other, fs::copy_options::recursive);
    auto [status, out] = RunShell(kCtl + " --dir " + other.string() + " --no-desktop set FIRE_TIME=77");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(ini::GetProfileString(other / "config.ini", "Config1", "FIRE_TIME", 64), "77");
    EXPECT_EQ(Ini("Config1", "FIRE_TIME"), "50");
    EXPECT_EQ(settings()["FIRE_TIME"], "50");
    EXPECT_EQ(properties().settingsFile, fs::canonical(prog_ / "config.ini").string());
}

// PropertiesChanged of the service, recorded from a connection of the test.
class PropertyWatch {
  public:
    PropertyWatch() {
        if (::sd_bus_open_user(&bus_) < 0) return;
        ::sd_bus_match_signal(bus_, nullptr, kName.c_str(), kPath.c_str(), "org.freedesktop.DBus.Properties",
                              "PropertiesChanged", Changed, this);
    }
    ~PropertyWatch() { ::sd_bus_flush_close_unref(bus_); }

    // The value of `property` in the first PropertiesChanged that carried it.
    std::optional<std::int32_t> waitForInt(const std::string& property) {
        WaitUntil([&] {
            while (::sd_bus_process(bus_, nullptr) > 0) {
            }
            return ints_.contains(property);
        });
        auto found = ints_.find(property);
        return found == ints_.end() ? std::nullopt : std::optional(found->second);
    }
    // Whether a PropertiesChanged carried `property`, of any type.
    bool waitForChange(const std::string& property) {
        return WaitUntil([&] {
            while (::sd_bus_process(bus_, nullptr) > 0) {
            }
            return changed_.contains(property);
        });
    }

  private:
    static int Changed(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* self = static_cast<PropertyWatch*>(data);
        const char* interface = nullptr;
        if (::sd_bus_message_read(m, "s", &interface) < 0) return 0;
        ::sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
        while (::sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv") > 0) {
            const char* name = nullptr;
            ::sd_bus_message_read(m, "s", &name);
            if (name != nullptr) self->changed_.insert(name);
            std::int32_t value = 0;
            if (::sd_bus_message_read(m, "v", "i", &value) > 0) {
                self->ints_.emplace(name, value);
            } else {
                ::sd_bus_message_skip(m, "v");
            }
            ::sd_bus_message_exit_container(m);
        }
        return 0;
    }

    sd_bus* bus_ = nullptr;
    std::map<std::string, std::int32_t> ints_;
    std::set<std::string> changed_;
};

TEST_F(BusTest, TheMouseDpiButtonAndProfileChangesAreSignalled) {
    startService();
    PropertyWatch watch;
    expectCtl("click 4"); // K3=15: the mouse's DPI up, step 0 -> 1
    EXPECT_EQ(watch.waitForInt("ActiveDpiStep"), 1);
    EXPECT_EQ(properties().activeDpiStep, 1);

    ASSERT_FALSE(client_->selectProfile(2)); // no [Config2]: its factory values
    EXPECT_EQ(watch.waitForInt("Profile"), 2);
}

// Names given through the bus or through tq580ctl while the service runs are
// kept by the service, written to the file, told as a property and shown by
// status; a name that cannot be kept is refused with a named error.
TEST_F(BusTest, ProfileNamesGoThroughTheService) {
    startService();
    EXPECT_EQ(properties().profileNames, (std::vector<std::string>(5)));
    PropertyWatch watch;
    ASSERT_FALSE(client_->setProfileName(2, "Office"));
    EXPECT_TRUE(watch.waitForChange("ProfileNames"));
    EXPECT_EQ(Ini("Config2", "Name"), "Office");
    auto [status, out] = Ctl("profile name 1 'Desk & Co'");
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(properties().profileNames, (std::vector<std::string>{"Desk & Co", "Office", "", "", ""}));
    EXPECT_EQ(Ini("Config1", "Name"), "Desk & Co");
    EXPECT_EQ(Ctl("profile name 2"), (std::pair<int, std::string>{0, "Office\n"}));
    auto [statusStatus, said] = Ctl("status");
    EXPECT_NE(said.find("profile 1 · Desk & Co, DPI step 1"), std::string::npos) << said;
    auto [jsonStatus, json] = Ctl("--json status");
    EXPECT_NE(json.find("\"profileName\":\"Desk & Co\""), std::string::npos) << json;
    auto [showStatus, shown] = Ctl("show");
    EXPECT_NE(shown.find("[Config1]\nName=Desk & Co\nK0="), std::string::npos) << shown;

    const std::string before = Config();
    EXPECT_EQ(client_->setProfileName(2, "two\nlines").name, bus_errors::InvalidName);
    EXPECT_EQ(client_->setProfileName(2, std::string(33, 'x')).name, bus_errors::InvalidName);
    EXPECT_EQ(client_->setProfileName(6, "Six").name, bus_errors::InvalidProfile);
    auto [refused, why] = Ctl("profile name 2 \"$(printf 'tab\\there')\"");
    EXPECT_EQ(refused, 2) << why;
    EXPECT_NE(why.find("control characters"), std::string::npos) << why;
    EXPECT_EQ(Config(), before);
    EXPECT_EQ(properties().profileNames[1], "Office");
}

// While the service runs, restore goes through it: it puts the files back,
// holds and tells what they hold, and pushes; a damaged backup is refused by it.
TEST_F(BusTest, RestoreGoesThroughTheService) {
    startService();
    ASSERT_FALSE(client_->setProfileName(2, "Work"));
    const std::string config = Config();
    const std::string backup = (dir_ / "setup.tq580").string();
    auto [status, out] = Ctl("backup " + backup);
    ASSERT_EQ(status, 0) << out;
    ASSERT_FALSE(client_->setProfileName(2, "Changed"));
    ASSERT_FALSE(client_->setSettings({{"FIRE_TIME", "200"}}));
    ASSERT_NE(Config(), config);
    const std::size_t sent = featureReports().size();

    std::ofstream(dir_ / "damaged.tq580", std::ios::binary) << ReadAll(backup).substr(0, 200);
    auto [refused, why] = Ctl("restore " + (dir_ / "damaged.tq580").string());
    EXPECT_EQ(refused, 1) << why;
    EXPECT_NE(why.find("said the running tq580"), std::string::npos) << why;
    EXPECT_EQ(properties().profileNames[1], "Changed");

    auto [restored, said] = Ctl("restore " + backup);
    ASSERT_EQ(restored, 0) << said;
    EXPECT_EQ(properties().profileNames[1], "Work");
    EXPECT_EQ(settings()["FIRE_TIME"], "50");
    EXPECT_EQ(Config(), config);
    EXPECT_EQ(waitForFeatureReports(sent + 15).size(), sent + 15);
    EXPECT_EQ(client_->ownerPid(), run_) << "the service stayed the mouse's one holder";
}

TEST_F(BusTest, PlayMacroPlaysItAsABoundButton) {
    startService();
    ASSERT_FALSE(client_->playMacro(1)); // "ab"
    EXPECT_EQ(waitForKeyEvents(4),
              (std::vector<std::string>{"key_down 4", "key_up 4", "key_down 5", "key_up 5"}));
    EXPECT_EQ(client_->ownerPid(), run_);
}

// A call of the service's object outside the client's methods; the reply's
// single string, or the error's message.
std::pair<bool, std::string> CallForText(const std::string& interface, const std::string& method) {
    sd_bus* bus = nullptr;
    if (::sd_bus_open_user(&bus) < 0) return {false, "no bus"};
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int r = ::sd_bus_call_method(bus, kName.c_str(), kPath.c_str(), interface.c_str(), method.c_str(), &error,
                                 &reply, "");
    std::pair<bool, std::string> result{r >= 0, error.message != nullptr ? error.message : ""};
    const char* text = nullptr;
    if (r >= 0 && ::sd_bus_message_peek_type(reply, nullptr, nullptr) > 0 &&
        ::sd_bus_message_read(reply, "s", &text) > 0)
        result.second = text;
    ::sd_bus_error_free(&error);
    ::sd_bus_message_unref(reply);
    ::sd_bus_flush_close_unref(bus);
    return result;
}

TEST_F(BusTest, ShowWindowIsRefusedByTheHeadlessService) {
    startService();
    const auto [ok, message] = CallForText(kInterface, "ShowWindow");
    EXPECT_FALSE(ok);
    EXPECT_NE(message.find("no window"), std::string::npos) << message;
    const BusError withToken = client_->showWindow("a-launcher-token");
    EXPECT_EQ(withToken.name, bus_errors::NotSupported) << withToken.message;
}

// The members of an interface as "tag attr=value ..." lines, whatever the
// attribute order: the service's introspection and the installed file are
// compared through this.
std::vector<std::string> Members(const std::string& xml) {
    const auto start = xml.find("<interface name=\"" + kInterface + "\"");
    if (start == std::string::npos) return {};
    const std::string body = xml.substr(start, xml.find("</interface>", start) - start);
    std::vector<std::string> members;
    const std::regex element(R"(<(method|signal|property|arg|annotation)\s([^>]*)>)");
    const std::regex attribute(R"re((\w+)="([^"]*)")re");
    for (std::sregex_iterator e(body.begin(), body.end(), element), end; e != end; ++e) {
        const std::string attributes = (*e)[2];
        std::map<std::string, std::string> sorted;
        for (std::sregex_iterator a(attributes.begin(), attributes.end(), attribute); a != end; ++a)
            sorted[(*a)[1]] = (*a)[2];
        std::string line = (*e)[1];
        for (const auto& [k, v] : sorted)
            line += " " + k + "=" + v;
        members.push_back(line);
    }
    return members;
}

TEST_F(BusTest, TheInstalledInterfaceFileDescribesWhatIsServed) {
    startService();
    const auto [ok, served] = CallForText("org.freedesktop.DBus.Introspectable", "Introspect");
    ASSERT_TRUE(ok) << served;
    const std::string file =
        ReadAll(fs::path(TQ580_SOURCE_DIR) / "packaging" / "dbus" / (kInterface + ".xml"));
    const auto members = Members(served);
    ASSERT_FALSE(members.empty()) << served;
    EXPECT_EQ(Members(file), members) << served;
}

} // namespace
} // namespace tq580::test
