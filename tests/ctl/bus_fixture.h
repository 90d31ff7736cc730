#pragma once
// The fixture of the tests of the program's session-bus service: a private
// dbus-daemon for the test and everything it starts, `tq580ctl run` against
// the test's tq580-emu, and a client of the service.
#include "app/controller_bus_port.h"
#include "app/identity.h"
#include "platform/dbus/bus_client.h"
#include "tests/common/private_bus.h"
#include "tests/ctl/ctl_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>

namespace tq580::test {

using platform::BusClient;

const std::string kName(kApplicationId);
const std::string kPath(kBusObjectPath);
const std::string kInterface(kBusInterface);

class BusTest : public CtlTest {
  protected:
    void SetUp() override {
        if (!PrivateBus::Installed()) GTEST_SKIP() << "dbus-daemon is not installed";
        CtlTest::SetUp();
        bus_ = std::make_unique<PrivateBus>(dir_);
        ASSERT_TRUE(bus_->running());
        // This process and every program it starts use the private bus.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    }
    void TearDown() override {
        stopService();
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // tq580ctl run against the emulator, once it owns the name and pushed its settings.
    void startService() {
        startServer();
        run_ = SpawnProgram({kCtl, "--dir", prog_.string(), "--emulator", socket_, "--no-desktop", "run"});
        ASSERT_GT(run_, 0);
        ASSERT_TRUE(WaitUntil([] { return BusClient::ConnectToRunning(ProgramBusAddress()) != nullptr; }))
            << "the service never appeared on the bus";
        ASSERT_EQ(waitForFeatureReports(17).size(), 17u); // the push and the release step
        client_ = BusClient::ConnectToRunning(ProgramBusAddress());
        ASSERT_NE(client_, nullptr);
    }
    // SIGTERM; the exit status.
    int stopService() {
        client_.reset();
        if (run_ <= 0) return -1;
        ::kill(run_, SIGTERM);
        const int status = WaitForExit(run_);
        run_ = -1;
        return status;
    }

    std::map<std::string, std::string> settings() {
        SettingPairs pairs;
        const BusError error = client_->getSettings(pairs);
        EXPECT_FALSE(error) << error.message;
        return {pairs.begin(), pairs.end()};
    }
    BusProperties properties() {
        BusProperties p;
        const BusError error = client_->properties(p);
        EXPECT_FALSE(error) << error.message;
        return p;
    }

    std::unique_ptr<PrivateBus> bus_;
    pid_t run_ = -1;
    std::unique_ptr<BusClient> client_;
};

} // namespace tq580::test
