// The application rules on the program's session-bus interface, served by
// `tq580ctl run` on a private dbus-daemon: the methods' named errors, and
// `tq580ctl apps` going through them while the service runs, ending with the
// same file as without it.
#include "tests/common/bus_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace tq580::test {
namespace {

using AppsBusTest = BusTest;

// Edits that end as "XClock=4, default 5" from an empty rules section.
const char* const kEdits[] = {"set XClock 2", "set firefox 3", "default 5", "set xclock 4", "remove FIREFOX"};

TEST_F(AppsBusTest, CtlAppsGoesThroughTheServiceAndWritesWhatItWritesAlone) {
    startService();
    const std::string started = Config(); // as the service's start left it
    for (const char* edit : kEdits) {
        const auto [status, out] = Ctl(std::string("apps ") + edit);
        EXPECT_EQ(status, 0) << edit << ": " << out;
    }
    BusAppRules rules;
    ASSERT_FALSE(client_->listAppRules(rules));
    EXPECT_EQ(rules.rules, (std::vector<std::pair<std::string, std::int32_t>>{{"XClock", 4}}));
    EXPECT_EQ(rules.defaultProfile, 5);
    EXPECT_TRUE(rules.leftOut.empty());
    EXPECT_EQ(Ctl("apps list"), std::make_pair(0, std::string("XClock=4\ndefault=5\n")));

    // Refusals carry the service's words and leave the file alone.
    const std::string edited = Config();
    struct Refused {
        const char* args;
        const char* says;
    };
    for (const auto& r : {Refused{"set XClock 6", "profile must be 1-5, not 6"}, Refused{"set '*' 2", "*"},
                          Refused{"set 'a=b' 2", "cannot hold ="},
                          Refused{"remove nothing", "no rule for nothing"}, Refused{"default 9", "1-5"}}) {
        const auto [status, out] = Ctl(std::string("apps ") + r.args);
        EXPECT_EQ(status, 2) << r.args << ": " << out;
        EXPECT_NE(out.find(r.says), std::string::npos) << r.args << ": " << out;
        EXPECT_NE(out.find("said the running tq580"), std::string::npos) << r.args << ": " << out;
    }
    EXPECT_EQ(Config(), edited);
    ASSERT_EQ(stopService(), 0);

    // The same edits by tq580ctl alone, from the same file.
    std::ofstream(prog_ / "config.ini", std::ios::trunc) << started;
    for (const char* edit : kEdits)
        ASSERT_EQ(Ctl(std::string("apps ") + edit).first, 0) << edit;
    EXPECT_EQ(Config(), edited);
}

TEST_F(AppsBusTest, BadArgumentsGiveNamedErrorsAndChangeNothing) {
    std::ofstream(prog_ / "config.ini", std::ios::app) << "[AppProfiles]\nXClock=2\nxeyes=9\n";
    startService();
    const std::string before = Config();
    struct Case {
        const char* call;
        std::function<BusError(BusClient&)> make;
        const std::string& error;
    };
    const Case cases[] = {
        {"set empty", [](BusClient& c) { return c.setAppRule("", 2); }, bus_errors::InvalidAppName},
        {"set *", [](BusClient& c) { return c.setAppRule("*", 2); }, bus_errors::InvalidAppName},
        {"set a=b", [](BusClient& c) { return c.setAppRule("a=b", 2); }, bus_errors::InvalidAppName},
        {"set line", [](BusClient& c) { return c.setAppRule("a\nb", 2); }, bus_errors::InvalidAppName},
        {"set 0", [](BusClient& c) { return c.setAppRule("XEyes", 0); }, bus_errors::InvalidProfile},
        {"set 6", [](BusClient& c) { return c.setAppRule("XClock", 6); }, bus_errors::InvalidProfile},
        {"remove missing", [](BusClient& c) { return c.removeAppRule("firefox"); }, bus_errors::NoSuchRule},
        {"remove broken", [](BusClient& c) { return c.removeAppRule("xeyes"); }, bus_errors::NoSuchRule},
        {"remove *", [](BusClient& c) { return c.removeAppRule("*"); }, bus_errors::InvalidAppName},
        {"default -1", [](BusClient& c) { return c.setDefaultAppProfile(-1); }, bus_errors::InvalidProfile},
        {"default 6", [](BusClient& c) { return c.setDefaultAppProfile(6); }, bus_errors::InvalidProfile},
    };
    for (const auto& c : cases) {
        const BusError error = c.make(*client_);
        EXPECT_EQ(error.name, c.error) << c.call << ": " << error.message;
        EXPECT_FALSE(error.message.empty()) << c.call;
    }
    EXPECT_EQ(Config(), before);

    // The broken entry is listed as left out, the good rule kept.
    BusAppRules rules;
    ASSERT_FALSE(client_->listAppRules(rules));
    EXPECT_EQ(rules.rules, (std::vector<std::pair<std::string, std::int32_t>>{{"XClock", 2}}));
    EXPECT_EQ(rules.defaultProfile, 0);
    ASSERT_EQ(rules.leftOut.size(), 1u);
    EXPECT_NE(rules.leftOut[0].find("xeyes=9"), std::string::npos) << rules.leftOut[0];

    // A file the service cannot write is said so; the rules stay.
    fs::permissions(prog_ / "config.ini", fs::perms::owner_read | fs::perms::group_read);
    const BusError readOnly = client_->setAppRule("XEyes", 3);
    EXPECT_EQ(readOnly.name, bus_errors::FileError) << readOnly.message;
    const auto [status, out] = Ctl("apps set XEyes 3");
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("config.ini"), std::string::npos) << out;
    EXPECT_EQ(Config(), before);
}

} // namespace
} // namespace tq580::test
