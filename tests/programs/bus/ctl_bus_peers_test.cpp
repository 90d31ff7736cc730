// Other owners of the program's bus name: a process that took the name first
// gets nothing of tq580ctl's (it says so and works on the files), and
// `tq580ctl run` says it is not on the bus until the name is its own; a peer
// that holds the program's lock and never answers ends a command with a
// message well before the bus's own timeout.
#include "platform/dbus/bus_service.h"
#include "platform/instance_lock.h"
#include "tests/common/bus_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <thread>

namespace tq580::test {
namespace {

// A port that answers like the running program of this folder and records
// every call that would change something.
class ImpostorPort final : public BusPort {
  public:
    explicit ImpostorPort(std::string settingsFile) : settingsFile_(std::move(settingsFile)) {}
    SettingPairs getSettings() const override { return {{"FIRE_TIME", "999"}}; }
    BusError setSettings(const SettingPairs&) override { return took(); }
    BusError selectProfile(std::int32_t) override { return took(); }
    BusError apply() override { return took(); }
    BusError playMacro(std::int32_t) override { return took(); }
    BusError showWindow(const std::string&) override { return took(); }
    BusError listAppRules(BusAppRules&) const override { return {}; }
    BusError setAppRule(const std::string&, std::int32_t) override { return took(); }
    BusError removeAppRule(const std::string&) override { return took(); }
    BusError setDefaultAppProfile(std::int32_t) override { return took(); }
    BusError setProfileName(std::int32_t, const std::string&) override { return took(); }
    BusError restore(const std::string&) override { return took(); }
    BusProperties properties() const override {
        return {true, 1, 0, "en", "/dev/hidraw9", "service", settingsFile_, "", {}};
    }
    void watch(std::function<void()>) override {}

    std::atomic<int> changes{0};

  private:
    BusError took() {
        ++changes;
        return {};
    }
    std::string settingsFile_;
};

// The port served under the program's name from a thread of the test.
class Impostor {
  public:
    explicit Impostor(BusPort& port) {
        std::string error;
        service_ = platform::BusService::Start(port, ProgramBusAddress(), error);
        if (service_) thread_ = std::thread([this] { serve(); });
    }
    ~Impostor() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool ownsName() const { return service_ && service_->ownsName(); }

  private:
    void serve() {
        while (!stop_) {
            pollfd wait{service_->fd(), POLLIN, 0};
            if (::poll(&wait, 1, 50) > 0) service_->dispatch();
        }
    }
    std::unique_ptr<platform::BusService> service_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(BusTest, AnotherOwnerOfTheNameGetsNothingAndTheCommandsWorkOnTheFiles) {
    startServer();
    ImpostorPort port(fs::canonical(prog_ / "config.ini").string());
    auto impostor = std::make_unique<Impostor>(port);
    ASSERT_TRUE(impostor->ownsName());
    const std::string says = "belongs to process " + std::to_string(::getpid());

    struct Case {
        const char* args;
        const char* prints; // besides the notice
    };
    const Case cases[] = {
        {"set --apply FIRE_TIME=77", ""},
        {"show", "FIRE_TIME=77"},
        {"profile 1", ""},
        {"status", "running: nothing"},
    };
    for (const Case& c : cases) {
        auto [status, out] = Ctl(c.args);
        EXPECT_EQ(status, 0) << c.args << ": " << out;
        EXPECT_NE(out.find(says), std::string::npos) << c.args << ": " << out;
        EXPECT_NE(out.find(c.prints), std::string::npos) << c.args << ": " << out;
        EXPECT_EQ(out.find("999"), std::string::npos) << c.args << ": " << out;
    }
    EXPECT_EQ(port.changes, 0);
    EXPECT_EQ(Ini("Config1", "FIRE_TIME"), "77");
    EXPECT_EQ(waitForFeatureReports(30).size(), 30u) << "set --apply and profile reached the mouse";

    // The program started while the name is taken says so, and says when it has it.
    const fs::path said = dir_ / "run.err";
    run_ = SpawnProgram({"/bin/sh", "-c",
                         "exec " + kCtl + " --dir " + prog_.string() + " --emulator " + socket_ +
                             " --no-desktop run 2>" + said.string()});
    ASSERT_GT(run_, 0);
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(said).find(says) != std::string::npos; })) << ReadAll(said);
    impostor.reset();
    ASSERT_TRUE(WaitUntil([&] { return ReadAll(said).find("on the session bus as") != std::string::npos; }))
        << ReadAll(said);
    auto [status, out] = Ctl("set FIRE_TIME=78");
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("belongs to process"), std::string::npos) << out;
    client_ = BusClient::ConnectToRunning(ProgramBusAddress());
    ASSERT_NE(client_, nullptr);
    EXPECT_EQ(settings()["FIRE_TIME"], "78") << "the program itself took it";
}

// The name and the program's lock both held by this test, which never reads
// its connection: the program stuck.
TEST_F(BusTest, AStuckProgramEndsTheCommandsWithAMessage) {
    auto lock = platform::InstanceLock::TryAcquire(platform::InstanceLockFile());
    ASSERT_TRUE(lock);
    sd_bus* bus = nullptr;
    ASSERT_GE(::sd_bus_open_user(&bus), 0);
    ASSERT_GT(::sd_bus_request_name(bus, kName.c_str(), 0), 0);

    for (const char* args : {"show", "set FIRE_TIME=60", "status", "apps list"}) {
        // The bound only keeps the bus's own timeout (25 s or more) from passing as an answer.
        auto [status, out] =
            RunShell("timeout 20 " + kCtl + " --dir " + prog_.string() + " --no-desktop " + args);
        EXPECT_EQ(status, 1) << args << ": " << out;
        EXPECT_NE(out.find("process " + std::to_string(::getpid()) + ", the owner of " + kName +
                           " on the session bus, did not answer within"),
                  std::string::npos)
            << args << ": " << out;
    }
    EXPECT_EQ(Ini("Config1", "FIRE_TIME"), "50");
    ::sd_bus_flush_close_unref(bus);
}

} // namespace
} // namespace tq580::test
