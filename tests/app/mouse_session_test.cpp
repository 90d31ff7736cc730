// The mouse session through the controller: start-up, one-shot connects, arrivals,
// and what mouse buttons change.
#include "tests/common/controller_fixture.h"
#include "tests/common/held_clock.h"

#include <gtest/gtest.h>

#include <deque>

namespace tq580::test {
namespace {

// Button 3 (hardware id 8) gets function 6, applied: the mouse cycles its DPI
// step and reports the new one with the press.
void BindDpiCycleAndApply(Controller& controller) {
    ASSERT_TRUE(controller.profiles().edit(assignButtonFunction, 3, kDpiLevelReportCode).changed);
    ASSERT_EQ(controller.profiles().applySettings().reportsSent, 15);
}
TEST_F(ControllerTest, StartWithoutTheMouseShowsThePlugInPromptAndLetsGo) {
    const std::string before = ReadAll(prog_ / "config.ini");
    auto controller = make();
    const Outcome result = controller->session().startUp();
    EXPECT_FALSE(result.done());
    EXPECT_EQ(prompts_.messages, std::vector<std::string>{"Please plug-in【TQ580】USB Mouse"});
    EXPECT_EQ(desktop_->speed, 10); // released
    EXPECT_EQ(ReadAll(prog_ / "config.ini"), before);
}

TEST_F(ControllerTest, WorkerThreadsStartThroughThePriorityHookAndSayWhatTheyGot) {
    std::mutex mutex;
    std::set<std::string> started;
    auto controller = make([&](ControllerParts& parts) {
        parts.threadStarted = [&](std::string_view thread) {
            std::lock_guard lock(mutex);
            started.emplace(thread);
        };
        parts.threadPriority = [] { return std::string("nice -10 for both"); };
    });
    controller->session().startService();
    WaitUntil([&] {
        std::lock_guard lock(mutex);
        return started.size() == 2;
    });
    EXPECT_EQ(controller->session().threadPriority(), "nice -10 for both");
    controller->session().releaseMouse();
    std::lock_guard lock(mutex);
    EXPECT_EQ(started, (std::set<std::string>{"input reader", "player"}));
}

TEST_F(ControllerTest, StartWaitsThenPushesTheCurrentProfile) {
    startServer();
    fs::remove(prog_ / "constMacro.dat");
    auto controller = make();
    const Outcome result = controller->session().startUp();
    ASSERT_TRUE(result.done()) << result.message;
    EXPECT_EQ(result.applied.reportsSent, 15);
    // The settle and the release step's pauses are the session thread's: the
    // caller waits for none of them.
    EXPECT_TRUE(clock_->waits.empty());
    EXPECT_TRUE(WaitUntil([&] { return featureReports().size() >= 15u + 2u; }));
    EXPECT_EQ(featureReports().size(), 15u + 2u); // the push, then the release step
    EXPECT_EQ(prompts_.messages, std::vector<std::string>{std::string(kMissingFileMessage)});
    const auto settle = clock_->otherWaits();
    ASSERT_FALSE(settle.empty());
    EXPECT_GE(settle.front(), std::chrono::milliseconds(4)); // the 5 ms before the push
    EXPECT_EQ(controller->currentProfile(), 2);
    EXPECT_EQ(controller->macros().store().userMacros[0].name, "english");
    EXPECT_EQ(Ini("Config6", "K3"), "15");
    EXPECT_GT(heard_.settings, 0);

    // Unplugging reaches the listener; letting go gives the desktop its speed back.
    expectCtl("unplug");
    EXPECT_TRUE(WaitUntil([&] { return heard_.removals.load() > 0; }));
    EXPECT_FALSE(controller->session().connected());
    controller->session().releaseMouse();
    EXPECT_EQ(desktop_->speed, 10);
}

// A program killed while its macro held a key and a button left both down in
// the mouse: the next start lets go of them after its push.
TEST_F(ControllerTest, StartLetsGoOfKeysAndButtonsAnEarlierProgramLeftDown) {
    auto bus = serveAndConnect();
    ASSERT_NE(bus, nullptr);
    {
        const auto collections = bus->enumerate();
        const auto* feature = find(collections, 0xFF01);
        ASSERT_NE(feature, nullptr);
        auto killed = bus->open(*feature, HidAccess::Write);
        ASSERT_NE(killed, nullptr);
        ASSERT_TRUE(killed->sendFeatureReport(Bytes{7, 0x15, 4, 0, 0, 0, 0, 0}));    // key 4 down
        ASSERT_TRUE(killed->sendFeatureReport(Bytes{7, 0x16, 0, 0xFE, 0, 0, 0, 0})); // left down
    }
    const auto state = [&] { return RunShell(ctl("state")).second; };
    ASSERT_NE(state().find("\"key_slots\":[4,0,0,0,0,0]"), std::string::npos) << state();
    auto controller = make();
    ASSERT_TRUE(controller->session().startUp().done());
    EXPECT_TRUE(
        WaitUntil([&] { return featureReports().size() >= 2u + 15u + 2u; })); // the release step follows
    const auto reports = featureReports();
    ASSERT_EQ(reports.size(), 2u + 15u + 2u);
    EXPECT_EQ(reports[17].substr(0, 5), "07 16") << "all buttons up after the push";
    EXPECT_EQ(reports[18].substr(0, 5), "07 15") << "then every key";
    EXPECT_NE(state().find("\"key_slots\":[0,0,0,0,0,0]"), std::string::npos) << state();
    EXPECT_NE(state().find("\"mouse_button_bits\":255"), std::string::npos) << state();
    controller->session().releaseMouse();
}

// The start-up the window and `tq580ctl run` share: each step that fails
// ends it there, having let go of the mouse; a profile of the steps is
// selected before the push.
TEST_F(ControllerTest, StartUpEndsAtTheFailingStepAndRunsTheChosenProfile) {
    using Kind = Outcome::Kind;
    struct Case {
        const char* name;
        const char* config; // written over config.ini; nullptr: a folder in its place
        std::optional<std::int32_t> profile;
        bool viewAccepts;
        bool unplugged;
        Kind outcome;
        int viewCalls;
    };
    const std::string good = ReadAll(prog_ / "config.ini");
    const std::string noProfile = "[Init]\nCurConfig=9\nVER_SEL=1\n";
    const Case cases[] = {
        {"runs the chosen profile", good.c_str(), 1, true, false, Kind::Done, 1},
        {"config.ini unreadable", nullptr, std::nullopt, true, false, Kind::CannotRead, 0},
        // One rule for every view: profile 1, here with its factory values (no section).
        {"CurConfig names no profile", noProfile.c_str(), std::nullopt, true, false, Kind::Done, 1},
        {"the view refuses the language", good.c_str(), std::nullopt, false, false, Kind::ViewRefused, 1},
        {"no mouse, nobody watching", good.c_str(), std::nullopt, true, true, Kind::NotFound, 1},
    };
    startServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(prog_ / "config.ini");
        if (c.config)
            std::ofstream(prog_ / "config.ini") << c.config;
        else
            fs::create_directory(prog_ / "config.ini");
        if (c.unplugged) expectCtl("unplug");
        prompts_.messages.clear();
        const std::size_t reportsBefore = featureReports().size();
        auto controller = make();
        int viewCalls = 0;
        StartUpSteps steps;
        steps.profile = c.profile;
        steps.plugInPrompt = false;
        steps.settingsLoaded = [&] {
            ++viewCalls;
            return c.viewAccepts;
        };
        const Outcome result = controller->session().startUp(steps);
        EXPECT_EQ(result.kind, c.outcome);
        EXPECT_EQ(viewCalls, c.viewCalls);
        EXPECT_TRUE(prompts_.messages.empty());
        if (c.outcome == Kind::Done) {
            EXPECT_EQ(result.applied.reportsSent, 15);
            EXPECT_EQ(Ini("Init", "CurConfig"), "1");
            EXPECT_EQ(controller->macros().store().userMacros[0].name, "english");
            controller->session().releaseMouse();
        } else {
            EXPECT_EQ(featureReports().size(), reportsBefore) << "nothing sent";
        }
        EXPECT_EQ(desktop_->speed, 10) << "let go of the mouse";
        if (c.outcome == Kind::ViewRefused) {
            EXPECT_EQ(controller->macros().store().userMacroCount, 0);
        }
    }
}

TEST_F(ControllerTest, StartReadsTheSettingsFileOnceForEverythingItTakesFromIt) {
    startServer();
    {
        test::CountingFileStore files;
        auto controller = make();
        ASSERT_TRUE(controller->session().startUp().done());
        EXPECT_EQ(files.reads("config.ini"), 1);
        EXPECT_EQ(controller->currentProfile(), 2);
        EXPECT_EQ(controller->language(), 1);
        EXPECT_EQ(controller->settings().fireTime, 50);
        // The start's write (the snapshot was missing) need not outlast a
        // power loss, since every start makes it again; an apply the user
        // asks for must.
        EXPECT_EQ(files.rewrites("config.ini"), 1);
        EXPECT_EQ(files.durableRewrites("config.ini"), 0);
        EXPECT_TRUE(controller->profiles().setSetting("FIRE_TIME", 100).changed);
        EXPECT_TRUE(controller->profiles().applySettings().fileSaved);
        EXPECT_EQ(files.durableRewrites("config.ini"), 1);
        controller->session().releaseMouse();
    }
    // The mouse's ids come from that one read too: other ids find no mouse.
    std::ofstream(prog_ / "config.ini", std::ios::app) << "[Device]\nVendorId=0x1234\nProductId=0x5678\n";
    test::CountingFileStore files;
    auto controller = make();
    EXPECT_EQ(controller->session().startUp().kind, Outcome::Kind::NotFound);
    EXPECT_EQ(files.reads("config.ini"), 1);
}

// A one-shot command's operations that send look for the mouse themselves
// and give it the settle time before their first report.
TEST_F(ControllerTest, OneShotOperationsFindTheMouseAndWaitBeforeTheFirstPush) {
    using Run = std::function<Outcome(Controller&)>;
    const std::pair<const char*, Run> cases[] = {
        {"apply", [](Controller& c) { return c.profiles().applyCurrentProfile(); }},
        {"profile 3", [](Controller& c) { return c.profiles().applyProfile(3); }},
        {"set and apply",
         [](Controller& c) {
             return c.profiles().setSettings({{"FIRE_TIME", 120}}, AfterEdits::Apply);
         }},
        {"reset", [](Controller& c) { return c.profiles().factoryReset(); }},
    };
    MacroStore defaults;
    SetMacroName(defaults.userMacros[0], "fire");
    defaults.userMacroCount = 1;
    ASSERT_TRUE(SaveUserMacros(defaults, prog_ / "skins" / "INI_EN" / "defMacro.dat"));
    startServer();
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        auto controller = make();
        ASSERT_TRUE(controller->session().startOneShot({.macros = true}).done());
        const std::size_t reports = featureReports().size();
        const Outcome result = run(*controller);
        EXPECT_TRUE(result.done()) << result.message;
        EXPECT_EQ(result.applied.reportsSent, 15);
        EXPECT_EQ(featureReports().size(), reports + 15);
        ASSERT_EQ(clock_->waits.size(), 1u);
        EXPECT_GE(clock_->waits.front(), std::chrono::milliseconds(4)); // the 5 ms before the push
    }
}

TEST_F(ControllerTest, AConfigThatCannotBeReadIsSaidSo) {
    fs::remove(prog_ / "config.ini");
    fs::create_directory(prog_ / "config.ini");
    auto controller = make();
    const Outcome result = controller->profiles().loadSettings();
    EXPECT_EQ(result.kind, Outcome::Kind::CannotRead);
    EXPECT_NE(result.message.find("cannot read"), std::string::npos);
}

TEST_F(ControllerTest, AMouseArrivingAgainIsDiscoveredOnceAndOnlyWhileAbsent) {
    startServer();
    auto controller = make();
    ASSERT_TRUE(controller->session().startUp().done());
    const std::string path = controller->session().devicePath();

    // Arrival of the interface while connected: no discovery, nothing heard.
    controller->session().handleDeviceEvent({HidDeviceEvent::Kind::Arrival, path});
    EXPECT_TRUE(heard_.heardArrivals().empty());
    EXPECT_TRUE(controller->session().connected());

    expectCtl("unplug");
    ASSERT_TRUE(WaitUntil([&] { return heard_.removals.load() > 0; }));
    EXPECT_FALSE(controller->session().connected());

    // Back again: the bus reports both collections; the first arrival finds
    // the mouse, the second comes while it is connected and does nothing.
    expectCtl("plug");
    ASSERT_TRUE(WaitUntil([&] { return !heard_.heardArrivals().empty(); }));
    EXPECT_EQ(heard_.heardArrivals(), std::vector<bool>{true});
    EXPECT_TRUE(controller->session().connected());
    EXPECT_EQ(controller->session().devicePath(), path);

    // Another interface's arrival is not the mouse's.
    expectCtl("unplug");
    ASSERT_TRUE(WaitUntil([&] { return heard_.removals.load() > 1; }));
    controller->session().handleDeviceEvent({HidDeviceEvent::Kind::Arrival, path + "-other"});
    EXPECT_FALSE(controller->session().connected());
    EXPECT_EQ(heard_.heardArrivals().size(), 1u);
    controller->session().releaseMouse();
}

TEST_F(ControllerTest, ADpiButtonPressIsSavedByAWorkerThreadAndHeard) {
    startServer();
    auto controller = make();
    ASSERT_TRUE(controller->session().startUp().done());
    ASSERT_NO_FATAL_FAILURE(BindDpiCycleAndApply(*controller));
    ASSERT_EQ(Ini("Config2", "DPI_LEVEL"), "0");

    expectCtl("click 4");
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(heard_.mutex);
        return !heard_.dpiSteps.empty();
    }));
    {
        std::lock_guard lock(heard_.mutex);
        EXPECT_EQ(heard_.dpiSteps.front().first, 1u);
        EXPECT_NE(heard_.dpiSteps.front().second, std::this_thread::get_id()) << "heard on the reader thread";
    }
    EXPECT_EQ(controller->settings().dpiLevel.load(), 1);
    EXPECT_TRUE(WaitUntil([&] { return Ini("Config2", "DPI_LEVEL") == "1"; }))
        << "saved by the writer thread";
    EXPECT_FALSE(controller->profiles().hasUnsavedChanges()) << "the window marks nothing unsaved for it";
    const auto [status, state] = emu_.ctlOutput({"state"});
    EXPECT_NE(state.find("\"dpi_step\":2"), std::string::npos) << state; // steps count 1-4
    controller->session().releaseMouse();
}

// Another holder keeps the settings file's lock (a tq580ctl saving, say): a
// DPI press and the press after it still play at once, and the new step is
// saved once the lock is free.
TEST_F(ControllerTest, APressUnderAHeldFileLockPlaysAtOnceAndIsSavedOnceTheLockIsFree) {
    startServer();
    auto controller = make();
    ASSERT_TRUE(controller->session().startUp().done());
    ASSERT_TRUE(controller->profiles().edit(assignButtonFunction, 3, kDpiLevelReportCode).changed);
    ASSERT_TRUE(
        controller->profiles().edit(assignButtonFunction, 4, 24).changed); // Volume Up, performed by the host
    ASSERT_EQ(controller->profiles().applySettings().reportsSent, 15);
    const fs::path config = prog_ / "config.ini";

    std::promise<void> held;
    std::promise<void> letGo;
    std::thread holder([&] {
        const FileStatus kept = platform::UpdateFile(config, [&](const std::optional<std::string>&) {
            held.set_value();
            letGo.get_future().wait();
            return std::optional<std::string>(); // the file stays as it is
        });
        EXPECT_TRUE(kept) << kept.message;
    });
    held.get_future().wait();

    expectCtl("click 4");
    expectCtl("click 5");
    const bool played = WaitUntil([&] {
        for (const auto& line : emu_.log())
            if (line.event == "host" && line.what == "consumer") return true;
        return false;
    });
    const std::string whileHeld = Ini("Config2", "DPI_LEVEL");
    letGo.set_value();
    holder.join();
    EXPECT_TRUE(played) << "the press after the DPI press played while the lock was held";
    EXPECT_EQ(whileHeld, "0") << "nothing was written under the other holder's lock";
    EXPECT_EQ(controller->settings().dpiLevel.load(), 1);
    EXPECT_TRUE(WaitUntil([&] { return Ini("Config2", "DPI_LEVEL") == "1"; }));
    EXPECT_TRUE(prompts_.messages.empty());
    controller->session().releaseMouse();
}

// The owner thread's loop as a test holds it: what the push's thread queued
// runs when the test says.
class OwnerQueue {
  public:
    std::function<void(std::function<void()>)> post() {
        return [this](std::function<void()> call) {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        };
    }
    // Runs what was queued; how many calls ran.
    int run() {
        int ran = 0;
        for (;;) {
            std::function<void()> call;
            {
                std::lock_guard lock(mutex_);
                if (calls_.empty()) return ran;
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
            ++ran;
        }
    }

  private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

// What the owner thread heard, in order: the start's push told, and every
// settingsChanged.
class HeardInOrder final : public ControllerListener {
  public:
    void settingsChanged() override { log.push_back("settings"); }
    std::vector<std::string> log;
};

// An operation made while the start's push is held in its settle: the start
// has returned, nothing was sent yet; the operation waits for the push and
// its release step, then runs, and the view hears the push first, once.
// Exit during the push lets go after it, HostExit last.
TEST_F(ControllerTest, WhatComesDuringTheStartPushWaitsForItAndFollowsInOrder) {
    struct Case {
        const char* name;
        std::function<void(Controller&)> operation;
        std::size_t reports;  // the operation's own
        const char* fireTime; // [Config2] FIRE_TIME afterwards
        bool told;            // the push reaches the view
        std::vector<std::string> heard;
    };
    // The settings read; the push taken in and told; then the operation's,
    // and its return.
    const std::vector<std::string> none{"settings", "settings", "pushed 15", "returned"};
    const std::vector<std::string> once{"settings", "settings", "pushed 15", "settings", "returned"};
    const std::vector<std::string> twice{"settings", "settings", "pushed 15",
                                         "settings", "settings", "returned"};
    const Case cases[] = {
        {"a click on the page (an edit, not saved)",
         [](Controller& c) { EXPECT_TRUE(c.profiles().setSetting("FIRE_TIME", 200).changed); }, 0, "50", true,
         once},
        {"Apply (the bus's SetSettings, tq580ctl set --apply)",
         [](Controller& c) {
             EXPECT_TRUE(c.profiles().setSettings({{"FIRE_TIME", 200}}, AfterEdits::Apply).done());
         },
         15, "200", true, twice},
        {"the focus follower's profile switch",
         [](Controller& c) { EXPECT_EQ(c.profiles().switchProfile(1)->reportsSent, 15); }, 15, "50", true,
         twice},
        {"the wake-up push", [](Controller& c) { EXPECT_EQ(c.session().pushAfterWakeUp()->reportsSent, 15); },
         15, "50", true, once},
        {"an application rule (the bus's SetAppRule)",
         [](Controller& c) { EXPECT_TRUE(c.appRules().set("foot", 3).done()); }, 0, "50", true, none},
        {"exit", [](Controller& c) { c.session().releaseMouse(); }, 1, "50", false, {"settings", "returned"}},
    };
    const std::string config = ReadAll(prog_ / "config.ini");
    startServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(prog_ / "config.ini", std::ios::trunc) << config;
        test::HeldClock* clock = nullptr;
        auto controller = makeWithHeldClock(clock);
        HeardInOrder heard;
        controller->addListener(heard);
        OwnerQueue queue;
        StartUpSteps steps;
        steps.post = queue.post();
        steps.pushed = [&](const ApplyResult& pushed) {
            heard.log.push_back("pushed " + std::to_string(pushed.reportsSent));
        };
        const std::size_t before = featureReports().size();
        ASSERT_TRUE(controller->session().startUp(steps).done());
        ASSERT_TRUE(clock->waitHeld()) << "the push's settle";
        EXPECT_EQ(featureReports().size(), before) << "the start returned before its push";
        EXPECT_EQ(heard.log, std::vector<std::string>{"settings"}); // the settings read

        clock->releaseAfter(std::chrono::milliseconds(100));
        c.operation(*controller);
        heard.log.push_back("returned");
        const auto reports = featureReports();
        ASSERT_EQ(reports.size(), before + 15 + 2 + c.reports);
        EXPECT_EQ(reports[before + 15].substr(0, 5), "07 16") << "the push's release step came first";
        EXPECT_EQ(reports[before + 16].substr(0, 5), "07 15");
        if (!c.told) {
            EXPECT_EQ(reports.back().substr(0, 5), "07 20") << "HostExit last";
        }
        EXPECT_EQ(Ini("Config2", "FIRE_TIME"), c.fireTime);
        EXPECT_EQ(queue.run(), 1);
        EXPECT_EQ(heard.log, c.heard) << "told once, before the operation";
        controller->session().releaseMouse();
        controller->removeListener(heard);
    }
}

// A DPI press of the mouse while the start's push is held in its settle: the
// view hears it, it is saved, and the push that follows carries the new step.
TEST_F(ControllerTest, ADpiPressDuringTheStartPushIsHeardAndThePushCarriesIt) {
    startServer();
    {
        auto controller = make();
        ASSERT_TRUE(controller->session().startUp().done());
        ASSERT_NO_FATAL_FAILURE(BindDpiCycleAndApply(*controller));
        controller->session().releaseMouse();
    }
    ASSERT_EQ(Ini("Config2", "DPI_LEVEL"), "0");
    test::HeldClock* clock = nullptr;
    auto controller = makeWithHeldClock(clock);
    OwnerQueue queue;
    std::optional<ApplyResult> told;
    StartUpSteps steps;
    steps.post = queue.post();
    steps.pushed = [&](const ApplyResult& pushed) { told = pushed; };
    const std::size_t before = featureReports().size();
    ASSERT_TRUE(controller->session().startUp(steps).done());
    ASSERT_TRUE(clock->waitHeld());

    expectCtl("click 4");
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(heard_.mutex);
        return !heard_.dpiSteps.empty();
    })) << "heard while the push waits";
    EXPECT_TRUE(WaitUntil([&] { return Ini("Config2", "DPI_LEVEL") == "1"; }));
    EXPECT_EQ(featureReports().size(), before);

    clock->release();
    controller->session().awaitStartPush();
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->reportsSent, 15);
    EXPECT_EQ(queue.run(), 1);
    const auto [status, state] = emu_.ctlOutput({"state"});
    EXPECT_NE(state.find("\"dpi_step\":2"), std::string::npos) << "the push kept the pressed step: " << state;
    EXPECT_EQ(Ini("Config2", "DPI_LEVEL"), "1");
    EXPECT_EQ(controller->settings().dpiLevel.load(), 1);
    {
        std::lock_guard lock(heard_.mutex);
        EXPECT_EQ(heard_.dpiSteps.size(), 1u);
    }
    controller->session().releaseMouse();
}

} // namespace
} // namespace tq580::test
