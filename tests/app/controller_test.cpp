// The program controller end to end: against tq580-emu on its socket, with
// the scripted prompts, a recording desktop and a clock that notes the
// owner thread's waits.
#include "app/bus_choice.h"
#include "app/controller.h"
#include "ini/profile_strings.h"
#include "macros/macro_files.h"
#include "platform/file_io.h"
#include "settings/settings_file.h"
#include "tests/apply/fakes.h"
#include "tests/common/counting_file_store.h"
#include "tests/common/emulator_test.h"
#include "tests/common/scripted_prompts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>

namespace tq580::test {
namespace {

// Real time, noting every wait asked for on the thread that made the clock.
class NotingClock final : public Clock {
  public:
    // Passes straight through to the real steady clock, so deadlines and timeouts behave as in the
    // program.
    TimePoint now() override { return real_.now(); }
    // Records deadline minus now only on the thread that built the clock, which is the test thread
    // that called make(), so worker threads' sleeps stay out of `waits`; every caller still really
    // sleeps. Because now is taken just before sleeping, a 5 ms deadline is recorded as a little
    // under 5 ms.
    void sleepUntil(TimePoint deadline) override {
        if (std::this_thread::get_id() == owner_) waits.push_back(deadline - real_.now());
        real_.sleepUntil(deadline);
    }
    // Written only by the owner thread, so the test thread reads it without a lock.
    std::vector<Duration> waits;

  private:
    SteadyClock real_;
    // Captured at construction, which happens inside make() on the test thread.
    std::thread::id owner_ = std::this_thread::get_id();
};

// Refuses every launch, so no desktop program starts during these tests.
class NoLauncher final : public ProgramLauncher {
  public:
    bool launch(DesktopProgram) override { return false; }
};

// Counts what the controller tells its listeners. Arrivals and DPI steps sit behind the mutex
// because tests poll them while other threads may append; removals is atomic because WaitUntil
// reads it while a removal arrives from elsewhere.
class Heard final : public ControllerListener {
  public:
    void settingsChanged() override { ++settings; }
    void macrosChanged() override { ++macros; }
    void mouseArrived(bool connected) override {
        std::lock_guard lock(mutex);
        arrivals.push_back(connected);
    }
    void mouseRemoved() override { ++removals; }
    void languageSwitched(LanguageFlag l) override { language = l; }
    // The thread id is stored with the step so a test can check the call came from a thread other
    // than its own.
    void dpiStepChangedByMouse(std::size_t step) override {
        std::lock_guard lock(mutex);
        dpiSteps.push_back({step, std::this_thread::get_id()});
    }
    // Returns a copy taken under the lock, so a poll never reads the vector while mouseArrived
    // appends to it.
    std::vector<bool> heardArrivals() {
        std::lock_guard lock(mutex);
        return arrivals;
    }

    int settings = 0;
    int macros = 0;
    std::atomic<int> removals{0};
    // -1 means no language switch has been heard yet.
    int language = -1;
    std::mutex mutex;
    std::vector<bool> arrivals;
    std::vector<std::pair<std::size_t, std::thread::id>> dpiSteps;
};

// One profile's keys: eight button entries K0..K7, DPI_LEVEL 0, four DPI steps all enabled, and
// the speeds. Tests later expect fireTime 50 and usbSpeed 2 from it, and check K3=15 in sections
// the program writes itself.
constexpr const char* kProfile = "K0=1\nK1=2\nK2=3\nK3=15\nK4=16\nK5=5\nK6=4\nK7=13\nDPI_LEVEL=0\n"
                                 "DPI_SET0=4\nDPI_SET_EN0=1\nDPI_SET1=6\nDPI_SET_EN1=1\nDPI_SET2=8\n"
                                 "DPI_SET_EN2=1\nDPI_SET3=10\nDPI_SET_EN3=1\nDPI_SPEED=5\nWHEEL_SPEED=2\n"
                                 "USB_SPEED=2\nFIRE_TIME=50\n";

class ControllerTest : public EmulatorTest {
  protected:
    // Builds a portable program folder under dir_. Its config.ini selects profile 2 with VER_SEL=1
    // and holds two identical profiles. Each macro file's first macro is named after where it came
    // from (Macro_EN.dat "english"; Macro_CN.dat and constMacro.dat "chinese"), so tests can tell
    // which file was read from that name alone.
    void SetUp() override {
        prog_ = dir_ / "prog";
        // skins/INI_EN exists so that tests can drop a defMacro.dat into it.
        fs::create_directories(prog_ / "skins" / "INI_EN");
        std::ofstream(prog_ / "config.ini") << "[Init]\nCurConfig=2\nVER_SEL=1\n[Config1]\n"
                                            << kProfile << "[Config2]\n"
                                            << kProfile;
        MacroStore user;
        SetMacroName(user.userMacros[0], "english");
        user.userMacroCount = 1;
        ASSERT_TRUE(SaveUserMacros(user, prog_ / "Macro_EN.dat"));
        // The same store is reused; only the first macro's name changes before the next two saves.
        SetMacroName(user.userMacros[0], "chinese");
        ASSERT_TRUE(SaveUserMacros(user, prog_ / "Macro_CN.dat"));
        ASSERT_TRUE(SaveUserMacros(user, prog_ / "constMacro.dat"));
    }

    // Assembles the controller's parts: bus opening through the emulator's socket, a fresh
    // NotingClock, a RecordingDesktop and a NoLauncher. clock_ and desktop_ keep raw pointers to
    // the parts handed over, and each call replaces them, so they always refer to the most
    // recently made controller.
    std::unique_ptr<Controller> make(const std::function<void(ControllerParts&)>& adjust = {}) {
        ControllerParts parts;
        parts.openBus = [this](std::string& error) { return OpenHidBus(socket_, error); };
        auto clock = std::make_unique<NotingClock>();
        clock_ = clock.get();
        parts.clock = std::move(clock);
        auto desktop = std::make_unique<RecordingDesktop>(std::make_shared<CallLog>(), 4, 1);
        desktop_ = desktop.get();
        parts.desktop = std::move(desktop);
        parts.launcher = std::make_unique<NoLauncher>();
        // Runs after the defaults are set, so a test can replace a part or add hooks.
        if (adjust) adjust(parts);
        auto controller =
            std::make_unique<Controller>(ProgramFiles::Portable(prog_), std::move(parts), prompts_);
        // Attached before any call, so the first start's notifications are counted too.
        controller->addListener(heard_);
        return controller;
    }

    // Reads straight from the file on disk (up to 64 characters), so a test sees what was written
    // rather than what is held in memory.
    std::string Ini(const std::string& section, const std::string& key) const {
        return ini::GetProfileString(prog_ / "config.ini", section, key, 64);
    }

    fs::path prog_;
    ScriptedPrompts prompts_;
    Heard heard_;
    NotingClock* clock_ = nullptr;
    RecordingDesktop* desktop_ = nullptr;
};

// No startServer here, so no mouse answers: the start must not finish, must show the plug-in
// prompt exactly once, must give the desktop its speed back and must leave config.ini byte for
// byte as it was.
TEST_F(ControllerTest, StartWithoutTheMouseShowsThePlugInPromptAndLetsGo) {
    const std::string before = ReadAll(prog_ / "config.ini");
    auto controller = make();
    const Outcome result = controller->session().startUp();
    EXPECT_FALSE(result.done());
    EXPECT_EQ(prompts_.messages, std::vector<std::string>{"Please plug-in【TQ580】USB Mouse"});
    EXPECT_EQ(desktop_->speed, 10); // released
    EXPECT_EQ(ReadAll(prog_ / "config.ini"), before);
}

// The threadStarted hook collects thread names from the worker threads themselves, hence the
// mutex; threadPriority returns fixed text. The test waits until two names arrive, then checks
// that they are the reader and the player and that the session reports the hook's text.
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
    // The session gives back the hook's text as it is.
    EXPECT_EQ(controller->session().threadPriority(), "nice -10 for both");
    controller->session().releaseMouse();
    std::lock_guard lock(mutex);
    EXPECT_EQ(started, (std::set<std::string>{"input reader", "player"}));
}

// constMacro.dat is removed so the start shows the missing-file message exactly once while still
// pushing the profile.
TEST_F(ControllerTest, StartWaitsThenPushesTheCurrentProfile) {
    startServer();
    fs::remove(prog_ / "constMacro.dat");
    auto controller = make();
    const Outcome result = controller->session().startUp();
    ASSERT_TRUE(result.done()) << result.message;
    // 15 reports for the push plus 2 for letting go of keys and buttons, so 17 feature reports in
    // all.
    EXPECT_EQ(result.applied.reportsSent, 15);
    EXPECT_EQ(featureReports().size(), 15u + 2u); // the push, then the release step
    EXPECT_EQ(prompts_.messages, std::vector<std::string>{std::string(kMissingFileMessage)});
    ASSERT_FALSE(clock_->waits.empty());
    EXPECT_GE(clock_->waits.front(), std::chrono::milliseconds(4)); // the 5 ms before the push
    EXPECT_EQ(controller->currentProfile(), 2);
    EXPECT_EQ(controller->macros().store().userMacros[0].name, "english");
    // SetUp wrote only Config1 and Config2, yet after the start Config6 exists and carries the
    // profile's K3.
    EXPECT_EQ(Ini("Config6", "K3"), "15");
    EXPECT_GT(heard_.settings, 0);

    // Unplugging reaches the listener; letting go gives the desktop its speed back.
    expectCtl("unplug");
    // The removal arrives on another thread, so the test polls the atomic counter.
    EXPECT_TRUE(WaitUntil([&] { return heard_.removals.load() > 0; }));
    EXPECT_FALSE(controller->session().connected());
    controller->session().releaseMouse();
    EXPECT_EQ(desktop_->speed, 10);
}

// A program killed while its macro held a key and a button left both down in
// the mouse: the next start lets go of them after its push.
TEST_F(ControllerTest, StartLetsGoOfKeysAndButtonsAnEarlierProgramLeftDown) {
    // The test itself opens the emulated mouse and plays a program killed mid-macro, sending two
    // reports directly before any controller exists.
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
    // Asks the emulator for its JSON state afresh on every call.
    const auto state = [&] { return RunShell(ctl("state")).second; };
    ASSERT_NE(state().find("\"key_slots\":[4,0,0,0,0,0]"), std::string::npos) << state();
    auto controller = make();
    ASSERT_TRUE(controller->session().startUp().done());
    const auto reports = featureReports();
    // 2 + 15 + 2: the two reports sent above, the 15 of the push, then the two release reports.
    // Index 17 is therefore the first report after the push and must release the buttons; index 18
    // releases the keys.
    ASSERT_EQ(reports.size(), 2u + 15u + 2u);
    EXPECT_EQ(reports[17].substr(0, 5), "07 16") << "all buttons up after the push";
    EXPECT_EQ(reports[18].substr(0, 5), "07 15") << "then every key";
    // After the start, every key slot is empty again and the button bits read 255.
    EXPECT_NE(state().find("\"key_slots\":[0,0,0,0,0,0]"), std::string::npos) << state();
    EXPECT_NE(state().find("\"mouse_button_bits\":255"), std::string::npos) << state();
    controller->session().releaseMouse();
}

// The start-up the window and `tq580ctl run` share: each step that fails
// ends it there, having let go of the mouse; a profile of the steps is
// selected before the push.
TEST_F(ControllerTest, StartUpEndsAtTheFailingStepAndRunsTheChosenProfile) {
    using Kind = Outcome::Kind;
    // config nullptr puts a folder where config.ini belongs, so reading fails. profile goes into
    // steps.profile, viewAccepts is what settingsLoaded returns, and viewCalls is how many times
    // the view is expected to be asked.
    struct Case {
        const char* name;
        const char* config; // written over config.ini; nullptr: a folder in its place
        std::optional<std::int32_t> profile;
        bool viewAccepts;
        bool unplugged;
        Kind outcome;
        int viewCalls;
    };
    // good is SetUp's file; noProfile selects profile 9, which no section holds.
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
    // The server starts once for all cases. The unplugging case comes last because nothing in the
    // loop plugs the emulator back in.
    startServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all is used because the previous case may have left a folder under that name.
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
        // With the prompt off, no case may show any message.
        steps.plugInPrompt = false;
        // Counts how often the view is asked; the unreadable-file case expects zero calls, because
        // the start ends before the view is consulted.
        steps.settingsLoaded = [&] {
            ++viewCalls;
            return c.viewAccepts;
        };
        const Outcome result = controller->session().startUp(steps);
        EXPECT_EQ(result.kind, c.outcome);
        EXPECT_EQ(viewCalls, c.viewCalls);
        EXPECT_TRUE(prompts_.messages.empty());
        // Done is reached both when profile 1 is chosen explicitly and when CurConfig names no
        // profile; either way CurConfig ends up written as 1.
        if (c.outcome == Kind::Done) {
            EXPECT_EQ(result.applied.reportsSent, 15);
            EXPECT_EQ(Ini("Init", "CurConfig"), "1");
            EXPECT_EQ(controller->macros().store().userMacros[0].name, "english");
            controller->session().releaseMouse();
        } else {
            // A start that fails sends nothing: the report count is unchanged.
            EXPECT_EQ(featureReports().size(), reportsBefore) << "nothing sent";
        }
        EXPECT_EQ(desktop_->speed, 10) << "let go of the mouse";
        // A refused view leaves the macros unloaded, so the count stays at 0.
        if (c.outcome == Kind::ViewRefused) {
            EXPECT_EQ(controller->macros().store().userMacroCount, 0);
        }
    }
}

// The start is expected to read config.ini exactly once and still take from it the current
// profile, the language and the fire time.
TEST_F(ControllerTest, StartReadsTheSettingsFileOnceForEverythingItTakesFromIt) {
    startServer();
    {
        test::CountingFileStore files;
        auto controller = make();
        ASSERT_TRUE(controller->session().startUp().done());
        // Together with the next checks, this pins the single read and the single rewrite the
        // start makes.
        EXPECT_EQ(files.reads("config.ini"), 1);
        EXPECT_EQ(controller->currentProfile(), 2);
        EXPECT_EQ(controller->language(), 1);
        EXPECT_EQ(controller->settings().fireTime, 50);
        // The start's write (the snapshot was missing) need not outlast a
        // power loss, since every start makes it again; an apply the user
        // asks for must.
        EXPECT_EQ(files.rewrites("config.ini"), 1);
        // The start's rewrite is not durable; the user's apply two lines below must be, raising
        // the durable count to 1.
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
    // With ids the emulator does not match, the start ends as NotFound.
    EXPECT_EQ(controller->session().startUp().kind, Outcome::Kind::NotFound);
    EXPECT_EQ(files.reads("config.ini"), 1);
}

// Each edit reports its own outcome. FIRE_TIME 100 is accepted; 301 is out of range; 44 names no
// macro for K1; NOPE is no known key.
TEST_F(ControllerTest, SelectSaveRevertAndEditsReportWhatTheyDid) {
    startServer();
    auto controller = make();
    ASSERT_TRUE(controller->session().startUp().done());
    EXPECT_TRUE(controller->profiles().setSetting("FIRE_TIME", 100).changed);
    EXPECT_EQ(controller->profiles().setSetting("FIRE_TIME", 301).refusal, EditRefusal::OutOfRange);
    EXPECT_EQ(controller->profiles().setSetting("K1", 44).refusal, EditRefusal::NoSuchMacro);
    EXPECT_EQ(controller->profiles().setSetting("NOPE", 1).refusal, EditRefusal::UnknownKey);
    // Button 0 holds the profile's only left click, so changing it needs the warning.
    EXPECT_TRUE(controller->profiles().needsLeftClickWarning(0));
    prompts_.answerYes(false);
    EXPECT_FALSE(controller->profiles().confirmButtonReassignment(0));
    ASSERT_EQ(prompts_.questions.size(), 1u);
    EXPECT_EQ(prompts_.questions[0].button, 0u);
    // Saving writes the edited fire time into Config2, the current profile's section.
    EXPECT_TRUE(controller->profiles().saveCurrentProfile());
    EXPECT_EQ(Ini("Config2", "FIRE_TIME"), "100");
    EXPECT_TRUE(controller->profiles().edit(setUsbSpeed, 3).changed);
    // The revert returns to what the start pushed, not to what was saved: usbSpeed is back at 2
    // and fireTime at 50 although the file says 100.
    EXPECT_TRUE(controller->profiles().revertToApplied()); // back to what the start pushed
    EXPECT_EQ(controller->settings().usbSpeed.load(), 2);
    EXPECT_EQ(controller->settings().fireTime, 50);
    // Profile 1 can be selected; profile 6 is refused.
    EXPECT_TRUE(controller->profiles().selectProfile(1));
    EXPECT_FALSE(controller->profiles().selectProfile(6));
    EXPECT_EQ(Ini("Init", "CurConfig"), "2"); // selection reaches the file with the next apply
}

// Without loading settings first, the first import finds no file queued and ends as Cancelled,
// while the export writes to mine.ini.
TEST_F(ControllerTest, ImportAndExportGoThroughTheFileChoices) {
    auto controller = make();
    ASSERT_TRUE(controller->profiles().loadSettings().done());
    EXPECT_EQ(controller->profiles().importSettings().kind, Outcome::Kind::Cancelled);
    const fs::path exported = dir_ / "mine.ini";
    prompts_.chooseNext(exported);
    ASSERT_TRUE(controller->profiles().exportSettings().done());
    // Both the cancelled import and the export record a file choice; the second one carries the
    // export's filter, extension, overwrite confirmation and start folder.
    ASSERT_EQ(prompts_.choices.size(), 2u);
    EXPECT_EQ(prompts_.choices[0].kind, FileChoice::Kind::Open);
    EXPECT_EQ(prompts_.choices[1].filterText, "All Files(*.ini)");
    EXPECT_EQ(prompts_.choices[1].defaultExtension, "ini");
    EXPECT_TRUE(prompts_.choices[1].confirmOverwrite);
    EXPECT_EQ(prompts_.choices[1].startFolder, prog_);
    EXPECT_EQ(ini::GetProfileString(exported, "Config7", "K3", 8), "15");

    // A damaged export: no left click, every DPI step off. Imported, it keeps
    // a left click and a step the mouse can run at.
    std::ofstream(dir_ / "bad.ini")
        << "[Config7]\nK0=2\nK1=2\nK2=2\nK3=2\nK4=2\nK5=2\nK6=2\nK7=2\nDPI_LEVEL=2\n";
    prompts_.chooseNext(dir_ / "bad.ini");
    ASSERT_TRUE(controller->profiles().importSettings().done());
    // Every button was set to 2 and no DPI_SET_EN key was given, yet the import restores a left
    // click on button 0 and enables step 2, the level the file selects.
    EXPECT_EQ(controller->settings().buttonFunction[0].load(), kLeftClickCode);
    EXPECT_EQ(controller->settings().dpiSetEnabled[2], 1);

    // Three raw bytes cannot be read as settings; a section other than Config7 gives NoContent.
    std::ofstream(dir_ / "binary.ini") << std::string("\0\1\2", 3);
    prompts_.chooseNext(dir_ / "binary.ini");
    EXPECT_EQ(controller->profiles().importSettings().kind, Outcome::Kind::CannotRead);
    prompts_.chooseNext(dir_ / "other.ini");
    std::ofstream(dir_ / "other.ini") << "[Something]\nK0=5\n";
    // other.ini is queued before it is written, which is fine because the file exists by the time
    // importSettings runs.
    EXPECT_EQ(controller->profiles().importSettings().kind, Outcome::Kind::NoContent);
}

// The whole-program operations the commands and the bus call: what each
// refused or missed is said, and what was refused reached neither memory,
// the files nor the mouse.
TEST_F(ControllerTest, OperationsSayWhatFailedAndWhatTheyRefuseChangesNothing) {
    using Kind = Outcome::Kind;
    // Each case runs on a fresh controller that has just started one-shot. The test snapshots
    // memory, the macro file, the listener count and the report count, runs the operation, and
    // compares afterwards.
    const fs::path config = prog_ / "config.ini";
    // The exported profile repeats kProfile and then adds a second FIRE_TIME line with 120.
    std::ofstream(dir_ / "exported.ini") << "[Config7]\n" << kProfile << "FIRE_TIME=120\n";
    MacroStore imported;
    SetMacroName(imported.userMacros[0], "imported");
    imported.userMacroCount = 1;
    ASSERT_TRUE(SaveUserMacros(imported, dir_ / "exported.dat"));
    // mouse picks the pass a case runs in; readOnly names a file under prog_ whose write
    // permission is removed for that case only.
    struct Case {
        const char* name;
        bool mouse;           // the emulator serves
        const char* readOnly; // a file of the program folder that may not be written
        std::function<Outcome(Controller&)> run;
        Kind expected;
    };
    const std::vector<Case> cases = {
        {"apply without the mouse", false, nullptr,
         [](Controller& c) { return c.profiles().applyCurrentProfile(); }, Kind::NoBus},
        {"profile 3 without the mouse", false, nullptr,
         [](Controller& c) { return c.profiles().applyProfile(3); }, Kind::NoBus},
        {"set and apply without the mouse", false, nullptr,
         [](Controller& c) {
             return c.profiles().setSettings({{"FIRE_TIME", 120}}, AfterEdits::Apply);
         },
         Kind::NoBus},
        {"reset without the mouse", false, nullptr, [](Controller& c) { return c.profiles().factoryReset(); },
         Kind::NoBus},
        {"a refused key after a good one", false, nullptr,
         [](Controller& c) {
             return c.profiles().setSettings({{"FIRE_TIME", 120}, {"K0", 7}}, AfterEdits::Save);
         },
         Kind::Refused},
        {"the last left click given away", false, nullptr,
         [](Controller& c) {
             // Each of the eight keys is set to 2 in turn, so no button is left with the left
             // click and the whole batch is refused.
             std::vector<SettingEdit> edits;
             for (const char* key : {"K0", "K1", "K2", "K3", "K4", "K5", "K6", "K7"})
                 edits.push_back({key, 2}); // each passes the left click on, the last cannot
             return c.profiles().setSettings(edits, AfterEdits::Save);
         },
         Kind::Refused},
        {"no keys", false, nullptr,
         [](Controller& c) { return c.profiles().setSettings({}, AfterEdits::Save); }, Kind::Refused},
        {"set into a read-only config.ini", false, "config.ini",
         [](Controller& c) {
             return c.profiles().setSettings({{"FIRE_TIME", 120}}, AfterEdits::Save);
         },
         Kind::CannotWrite},
        {"import into a read-only config.ini", false, "config.ini",
         [&](Controller& c) {
             prompts_.chooseNext(dir_ / "exported.ini");
             return c.profiles().importSettings(AfterImport::Save);
         },
         Kind::CannotWrite},
        {"macros imported into a read-only macro file", false, "Macro_EN.dat",
         [&](Controller& c) {
             prompts_.chooseNext(dir_ / "exported.dat");
             return c.macros().importMacros(AfterImport::Save);
         },
         Kind::CannotWrite},
        {"profile 6", true, nullptr, [](Controller& c) { return c.profiles().applyProfile(6); },
         Kind::NoProfile},
        {"a refused key before an apply", true, nullptr,
         [](Controller& c) {
             // A valid FIRE_TIME followed by a refused DPI_SET0 value: the batch is refused as a
             // whole, and nothing is applied.
             return c.profiles().setSettings({{"FIRE_TIME", 120}, {"DPI_SET0", 12}}, AfterEdits::Apply);
         },
         Kind::Refused},
        {"apply into a read-only config.ini", true, "config.ini",
         [](Controller& c) { return c.profiles().applyCurrentProfile(); }, Kind::CannotWrite},
        {"set and apply into a read-only config.ini", true, "config.ini",
         [](Controller& c) {
             return c.profiles().setSettings({{"FIRE_TIME", 120}}, AfterEdits::Apply);
         },
         Kind::CannotWrite},
        {"reset into a read-only config.ini", true, "config.ini",
         [](Controller& c) { return c.profiles().factoryReset(); }, Kind::CannotWrite},
    };
    // Serialises the settings in memory as key=value lines, so two states compare as strings.
    const auto inMemory = [](const Controller& c) {
        std::string text;
        for (const auto& kv : SettingsKeyValues(c.settings()))
            text += kv.key + "=" + kv.value + "\n";
        return text;
    };
    const std::string original = ReadAll(config);
    // Cases without the mouse run first, because the server, once started for the second pass,
    // keeps serving.
    for (const bool mouse : {false, true}) {
        if (mouse) startServer();
        for (const Case& c : cases) {
            if (c.mouse != mouse) continue;
            SCOPED_TRACE(c.name);
            std::ofstream(config, std::ios::trunc) << original;
            auto controller = make();
            // The one-shot start also loads the macros, so the macro import case has a store to
            // replace.
            ASSERT_TRUE(controller->session().startOneShot({.macros = true}).done());
            const std::string memory = inMemory(*controller);
            const std::string macros = ReadAll(prog_ / "Macro_EN.dat");
            const int heard = heard_.settings;
            const std::size_t reports = mouse ? featureReports().size() : 0;
            // Leaves read permission only, so writes to that file fail; it is restored below
            // before the next case rewrites config.ini.
            if (c.readOnly)
                fs::permissions(prog_ / c.readOnly, fs::perms::owner_read | fs::perms::group_read);

            const Outcome result = c.run(*controller);
            EXPECT_EQ(result.kind, c.expected);
            EXPECT_FALSE(result.message.empty());
            // Whatever the outcome, including CannotWrite, neither config.ini nor Macro_EN.dat may
            // change on disk.
            EXPECT_EQ(ReadAll(config), original);
            EXPECT_EQ(ReadAll(prog_ / "Macro_EN.dat"), macros);
            // A one-shot command looked for the mouse itself: the outcome says why it was not found.
            EXPECT_EQ(result.mouseMissing(), c.expected == Kind::NoBus);
            if (c.readOnly) {
                EXPECT_NE(result.message.find((prog_ / c.readOnly).string()), std::string::npos)
                    << result.message;
                fs::permissions(prog_ / c.readOnly, fs::perms::owner_read | fs::perms::owner_write);
            }
            // CannotWrite cases stop here; all the others must also leave memory, the current
            // profile, the listener count and the mouse's reports as they were.
            if (c.expected == Kind::CannotWrite) continue;
            EXPECT_EQ(inMemory(*controller), memory);
            EXPECT_EQ(controller->currentProfile(), 2);
            EXPECT_EQ(heard_.settings, heard);
            if (mouse) {
                EXPECT_EQ(featureReports().size(), reports);
            }
        }
    }
}

// A one-shot command's operations that send look for the mouse themselves
// and give it the settle time before their first report.
TEST_F(ControllerTest, OneShotOperationsFindTheMouseAndWaitBeforeTheFirstPush) {
    using Run = std::function<Outcome(Controller&)>;
    // The four operations that send to the mouse; each runs on a fresh controller that has started
    // one-shot.
    const std::pair<const char*, Run> cases[] = {
        {"apply", [](Controller& c) { return c.profiles().applyCurrentProfile(); }},
        {"profile 3", [](Controller& c) { return c.profiles().applyProfile(3); }},
        {"set and apply",
         [](Controller& c) {
             return c.profiles().setSettings({{"FIRE_TIME", 120}}, AfterEdits::Apply);
         }},
        {"reset", [](Controller& c) { return c.profiles().factoryReset(); }},
    };
    // Reset needs default macros, taken from skins/INI_EN/defMacro.dat.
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
        // Each make() builds a new clock, so exactly one recorded wait means only the settle wait
        // before the push happened on the test thread.
        ASSERT_EQ(clock_->waits.size(), 1u);
        EXPECT_GE(clock_->waits.front(), std::chrono::milliseconds(4)); // the 5 ms before the push
    }
}

// The config has no CurConfig, so nothing names a current profile before the reset.
TEST_F(ControllerTest, ResetWithoutASelectedProfileSelectsProfileOne) {
    startServer();
    std::ofstream(prog_ / "config.ini") << "[Init]\nVER_SEL=1\n";
    MacroStore defaults;
    SetMacroName(defaults.userMacros[0], "fire");
    defaults.userMacroCount = 1;
    ASSERT_TRUE(SaveUserMacros(defaults, prog_ / "skins" / "INI_EN" / "defMacro.dat"));
    auto controller = make();
    ASSERT_TRUE(controller->profiles().loadSettings().done());
    // Connecting without startUp means nothing has been pushed yet; the reset's 15 reports are its
    // own.
    ASSERT_TRUE(controller->session().connect().done());
    const FactoryResetResult result = controller->profiles().resetAllProfiles();
    EXPECT_TRUE(result.macrosReset);
    EXPECT_EQ(result.applied.reportsSent, 15);
    EXPECT_EQ(Ini("Init", "CurConfig"), "1");
    EXPECT_EQ(controller->macros().store().userMacros[0].name, "fire");
    EXPECT_GT(heard_.macros, 0);
}

// Switching to 0 writes VER_SEL=0 and loads Macro_CN.dat, whose first macro is "chinese".
TEST_F(ControllerTest, LanguageSwitchWritesTheFlagAndReadsThatMacroFile) {
    auto controller = make();
    ASSERT_TRUE(controller->profiles().loadSettings().done());
    controller->macros().loadMacros();
    EXPECT_TRUE(controller->profiles().switchLanguage(0));
    EXPECT_EQ(Ini("Init", "VER_SEL"), "0");
    EXPECT_EQ(controller->macros().store().userMacros[0].name, "chinese");
    EXPECT_EQ(heard_.language, 0);
    // With Macro_EN.dat gone, switching back still succeeds but shows the missing-file message.
    fs::remove(prog_ / "Macro_EN.dat");
    EXPECT_TRUE(controller->profiles().switchLanguage(1));
    EXPECT_EQ(prompts_.messages.back(), kMissingFileMessage);
}

TEST_F(ControllerTest, EnglishChosenInChineseIsWhatTheNextStartComesUpIn) {
    std::string config = ReadAll(prog_ / "config.ini");
    // 9 is the length of "VER_SEL=1", so only the flag's value changes.
    config.replace(config.find("VER_SEL=1"), 9, "VER_SEL=0");
    std::ofstream(prog_ / "config.ini", std::ios::trunc) << config;
    {
        auto controller = make();
        ASSERT_TRUE(controller->profiles().loadSettings().done());
        ASSERT_EQ(controller->language(), 0);
        controller->macros().loadMacros();
        ASSERT_EQ(controller->macros().store().userMacros[0].name, "chinese");
        EXPECT_TRUE(controller->profiles().switchLanguage(1));
        EXPECT_EQ(Ini("Init", "VER_SEL"), "1");
        EXPECT_EQ(controller->macros().store().userMacros[0].name, "english");
        EXPECT_EQ(heard_.language, 1);
    }
    // A new controller on the same folder must come up in English with the English macros, which
    // shows that the switch was written to disk.
    auto restarted = make();
    ASSERT_TRUE(restarted->profiles().loadSettings().done());
    EXPECT_EQ(restarted->language(), 1);
    (void)restarted->macros().loadMacros();
    EXPECT_EQ(restarted->macros().store().userMacros[0].name, "english");
}

// Choosing the language already in use is not a no-op: it rereads the macro file and drops edits
// that were never saved.
TEST_F(ControllerTest, SwitchingToTheCurrentLanguageRereadsTheMacroFile) {
    auto controller = make();
    ASSERT_TRUE(controller->profiles().loadSettings().done());
    controller->macros().loadMacros();
    ASSERT_EQ(controller->language(), 1);
    // An unsaved edit in memory, and a file changed behind the program's back.
    controller->macros().addMacro("unsaved"); // an unsaved edit in memory
    MacroStore onDisk;
    SetMacroName(onDisk.userMacros[0], "on disk");
    onDisk.userMacroCount = 1;
    ASSERT_TRUE(SaveUserMacros(onDisk, prog_ / "Macro_EN.dat"));
    const int macrosHeard = heard_.macros;
    // Reports success, notifies macro listeners and rewrites VER_SEL even though the language is
    // unchanged.
    EXPECT_TRUE(controller->profiles().switchLanguage(1));
    EXPECT_EQ(controller->macros().store().userMacros[0].name, "on disk");
    EXPECT_EQ(controller->macros().store().userMacroCount, 1) << "the unsaved macro is gone";
    EXPECT_GT(heard_.macros, macrosHeard);
    EXPECT_EQ(heard_.language, 1);
    EXPECT_EQ(Ini("Init", "VER_SEL"), "1");
}

// An edit not saved yet goes with its language when the other one is chosen
// and comes back with it; neither file changes, and the other language shows
// its own file.
TEST_F(ControllerTest, UnsavedMacroEditsSurviveALanguageSwitchAndBack) {
    auto controller = make();
    ASSERT_TRUE(controller->profiles().loadSettings().done());
    controller->macros().loadMacros();
    ASSERT_EQ(controller->language(), 1);
    const std::string englishFile = ReadAll(prog_ / "Macro_EN.dat");
    const std::string chineseFile = ReadAll(prog_ / "Macro_CN.dat");
    auto& macros = controller->macros();
    macros.addMacro("added in English");
    ASSERT_EQ(macros.store().userMacroCount, 2);
    // A copy of the English macros, compared after the round trips.
    const auto english = macros.store().userMacros;

    // Chinese shows its own file, without the English addition.
    EXPECT_TRUE(controller->profiles().switchLanguage(0));
    EXPECT_EQ(macros.store().userMacros[0].name, "chinese");
    EXPECT_EQ(macros.store().userMacroCount, 1);
    macros.addMacro("中文新宏");

    // Back in English, the macro added earlier before the switch is there again, exactly as
    // copied.
    EXPECT_TRUE(controller->profiles().switchLanguage(1));
    EXPECT_EQ(macros.store().userMacroCount, 2);
    EXPECT_EQ(macros.store().userMacros, english);
    EXPECT_TRUE(controller->profiles().switchLanguage(0));
    EXPECT_EQ(macros.store().userMacros[1].name, "中文新宏");
    EXPECT_EQ(ReadAll(prog_ / "Macro_EN.dat"), englishFile);
    EXPECT_EQ(ReadAll(prog_ / "Macro_CN.dat"), chineseFile);

    // Saved, an edit is the file's; the other language's is still kept.
    ASSERT_TRUE(macros.saveUserMacros());
    EXPECT_NE(ReadAll(prog_ / "Macro_CN.dat"), chineseFile);
    EXPECT_TRUE(controller->profiles().switchLanguage(1));
    EXPECT_EQ(macros.store().userMacros, english);
    EXPECT_TRUE(controller->profiles().switchLanguage(0));
    EXPECT_EQ(macros.store().userMacros[1].name, "中文新宏");
}

// A folder in config.ini's place cannot be read, and the message says so.
TEST_F(ControllerTest, AConfigThatCannotBeReadIsSaidSo) {
    fs::remove(prog_ / "config.ini");
    fs::create_directory(prog_ / "config.ini");
    auto controller = make();
    const Outcome result = controller->profiles().loadSettings();
    EXPECT_EQ(result.kind, Outcome::Kind::CannotRead);
    EXPECT_NE(result.message.find("cannot read"), std::string::npos);
}

// Checks that device arrivals connect only while the mouse is absent, and only for the mouse's own
// path.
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
    // While the mouse is absent, a different path neither connects nor adds an arrival; the one
    // heard earlier stays the only one.
    controller->session().handleDeviceEvent({HidDeviceEvent::Kind::Arrival, path + "-other"});
    EXPECT_FALSE(controller->session().connected());
    EXPECT_EQ(heard_.heardArrivals().size(), 1u);
    controller->session().releaseMouse();
}

// Editor operations change memory and notify listeners, but only saveMacroSettings and the export
// write any file.
TEST_F(ControllerTest, MacroEditorOperationsWriteTheMacroFileOnlyWhenSaved) {
    auto controller = make();
    ASSERT_TRUE(controller->profiles().loadSettings().done());
    ASSERT_TRUE(controller->macros().loadMacros());
    controller->macros().refreshMacroList();
    const fs::path macroFile = prog_ / "Macro_EN.dat";
    const std::string stored = ReadAll(macroFile);
    const int heardBefore = heard_.macros;

    controller->macros().addMacro("copy");
    controller->macros().addMacro("paste");
    EXPECT_EQ(controller->macros().editor().macroList,
              (std::vector<std::string>{"english", "copy", "paste"}));
    controller->macros().addMacro("english"); // a name already there selects that macro
    EXPECT_EQ(controller->macros().store().userMacroCount, 3);
    EXPECT_EQ(controller->macros().editor().macroListSelection, 0);
    controller->macros().selectMacro(1);
    EXPECT_EQ(controller->macros().editor().macroNameText, "copy");
    controller->macros().deleteMacro();
    EXPECT_EQ(controller->macros().editor().macroList, (std::vector<std::string>{"english", "paste"}));
    // At least four macro notifications for the adds, the select and the delete.
    EXPECT_GE(heard_.macros - heardBefore, 4);
    EXPECT_EQ(ReadAll(macroFile), stored) << "editing alone writes nothing";

    controller->macros().selectMacro(1);
    ASSERT_TRUE(controller->macros().saveMacroSettings("70000")); // corrected to 65535
    EXPECT_EQ(controller->macros().editor().loopCountText, "65535");
    MacroStore saved;
    // The save wrote both remaining macros, with the corrected loop count on the second.
    ASSERT_EQ(LoadUserMacros(saved, macroFile, {}), 2);
    EXPECT_EQ(saved.userMacros[1].name, "paste");
    EXPECT_EQ(saved.userMacros[1].loopCount, 65535);

    // Export and import go through the file choices; a cancelled choice does nothing.
    const fs::path exported = dir_ / "mine.dat";
    prompts_.chooseNext(exported);
    ASSERT_TRUE(controller->macros().exportMacros().done());
    EXPECT_EQ(ReadAll(exported), ReadAll(macroFile));
    // No file is queued, so the second export is cancelled; it still records its choice, which
    // makes two.
    EXPECT_EQ(controller->macros().exportMacros().kind, Outcome::Kind::Cancelled);
    ASSERT_EQ(prompts_.choices.size(), 2u);
    EXPECT_EQ(prompts_.choices[0].kind, FileChoice::Kind::Save);
    EXPECT_EQ(prompts_.choices[0].defaultExtension, "dat");

    // Both remaining macros are deleted from memory only, leaving the store empty before the
    // imports.
    controller->macros().deleteMacro();
    controller->macros().deleteMacro();
    EXPECT_EQ(controller->macros().store().userMacroCount, 0);
    std::ofstream(dir_ / "empty.dat") << "[Something]\n";
    prompts_.chooseNext(dir_ / "empty.dat");
    EXPECT_EQ(controller->macros().importMacros().kind, Outcome::Kind::NoContent);
    prompts_.chooseNext(exported);
    ASSERT_TRUE(controller->macros().importMacros().done());
    EXPECT_EQ(controller->macros().editor().macroList, (std::vector<std::string>{"english", "paste"}));
    EXPECT_EQ(prompts_.choices.back().kind, FileChoice::Kind::Open);
    MacroStore onDisk;
    // The file still holds the two macros saved earlier: neither the deletions nor the import
    // wrote it.
    ASSERT_EQ(LoadUserMacros(onDisk, macroFile, {}), 2) << "an import does not write the user's file";
}

TEST_F(ControllerTest, ADpiButtonPressIsSavedByAWorkerThreadAndHeard) {
    startServer();
    auto controller = make();
    ASSERT_TRUE(controller->session().startUp().done());
    // Button 3 (hardware id 8) gets function 6: the mouse cycles its DPI step
    // and reports the new one with the press.
    ASSERT_TRUE(controller->profiles().edit(assignButtonFunction, 3, kDpiLevelReportCode).changed);
    ASSERT_EQ(controller->profiles().applySettings().reportsSent, 15);
    // The apply pushes the new assignment but leaves the saved level at 0.
    ASSERT_EQ(Ini("Config2", "DPI_LEVEL"), "0");

    // Button 3 is clicked as emulator button 4.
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
    // The new level is in memory at once, while the file catches up on another thread.
    EXPECT_EQ(controller->settings().dpiLevel.load(), 1);
    EXPECT_TRUE(WaitUntil([&] { return Ini("Config2", "DPI_LEVEL") == "1"; }))
        << "saved by the writer thread";
    const auto [status, state] = emu_.ctlOutput({"state"});
    EXPECT_NE(state.find("\"dpi_step\":2"), std::string::npos) << state; // steps count 1-4
    controller->session().releaseMouse();
}

// Another holder keeps the settings file's lock (a tq580ctl saving, say): a
// DPI press and the press after it still play at once, and the new step is
// saved once the lock is free.
TEST_F(ControllerTest, APressUnderAHeldFileLockPlaysAtOnceAndIsSavedOnceTheLockIsFree) {
    // A second button gets function 24, which the host performs, so its press shows up in the
    // emulator's log as a host consumer event.
    startServer();
    auto controller = make();
    ASSERT_TRUE(controller->session().startUp().done());
    ASSERT_TRUE(controller->profiles().edit(assignButtonFunction, 3, kDpiLevelReportCode).changed);
    ASSERT_TRUE(
        controller->profiles().edit(assignButtonFunction, 4, 24).changed); // Volume Up, performed by the host
    ASSERT_EQ(controller->profiles().applySettings().reportsSent, 15);
    const fs::path config = prog_ / "config.ini";

    // held signals that the other holder has the lock; letGo tells it to return.
    std::promise<void> held;
    std::promise<void> letGo;
    std::thread holder([&] {
        // UpdateFile's callback blocks inside the file lock until letGo; returning an empty
        // optional leaves the file unchanged.
        const FileStatus kept = platform::UpdateFile(config, [&](const std::optional<std::string>&) {
            held.set_value();
            letGo.get_future().wait();
            return std::optional<std::string>(); // the file stays as it is
        });
        EXPECT_TRUE(kept) << kept.message;
    });
    // The clicks wait until the lock is really held, so both presses happen under it.
    held.get_future().wait();

    expectCtl("click 4");
    expectCtl("click 5");
    // Polls the emulator log for the second press being played by the host.
    const bool played = WaitUntil([&] {
        for (const auto& line : emu_.log())
            if (line.event == "host" && line.what == "consumer") return true;
        return false;
    });
    // Read while the lock is still held; it must still show the old level.
    const std::string whileHeld = Ini("Config2", "DPI_LEVEL");
    letGo.set_value();
    // Joined before the checks, so the holder's own expectation has run.
    holder.join();
    EXPECT_TRUE(played) << "the press after the DPI press played while the lock was held";
    EXPECT_EQ(whileHeld, "0") << "nothing was written under the other holder's lock";
    EXPECT_EQ(controller->settings().dpiLevel.load(), 1);
    EXPECT_TRUE(WaitUntil([&] { return Ini("Config2", "DPI_LEVEL") == "1"; }));
    EXPECT_TRUE(prompts_.messages.empty());
    controller->session().releaseMouse();
}

} // namespace
} // namespace tq580::test
