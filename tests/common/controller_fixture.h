/*
 * Shared fixture for end-to-end controller tests. It writes a program folder whose config.ini has
 * two identical profiles with profile 2 current, plus three macro files. make() assembles a
 * Controller whose bus opens tq580-emu's socket, with a NotingClock, a RecordingDesktop, a
 * launcher that never launches, and `heard_` registered as listener. The optional `adjust` runs
 * last, so it can replace any part, as makeWithHeldClock does with the clock. `clock_` and
 * `desktop_` are raw pointers into parts owned by the latest controller, valid only while it
 * lives.
 */
#pragma once
// The program controller end to end: against tq580-emu on its socket, with
// the scripted prompts, a recording desktop and a clock that notes the
// owner thread's waits. Shared by the tests of the controller's services.
#include "app/bus_choice.h"
#include "app/controller.h"
#include "ini/profile_strings.h"
#include "macros/macro_files.h"
#include "platform/file_io.h"
#include "settings/settings_file.h"
#include "tests/common/counting_file_store.h"
#include "tests/common/emulator_test.h"
#include "tests/common/fakes.h"
#include "tests/common/held_clock.h"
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

// Real time, noting every wait asked for on the thread that made the clock
// (`waits`), and on the others (otherWaits()).
class NotingClock final : public Clock {
  public:
    TimePoint now() override { return real_.now(); }
    // Notes the time left until the deadline, then really sleeps. A deadline 30 ms ahead is noted
    // as about 30 ms. Waits on the owner thread go to `waits` without a lock; other threads' waits
    // go to `others_` under the mutex.
    void sleepUntil(TimePoint deadline) override {
        if (std::this_thread::get_id() == owner_) {
            waits.push_back(deadline - real_.now());
        } else {
            std::lock_guard lock(mutex_);
            others_.push_back(deadline - real_.now());
        }
        real_.sleepUntil(deadline);
    }
    std::vector<Duration> otherWaits() const {
        std::lock_guard lock(mutex_);
        return others_;
    }
    std::vector<Duration> waits;

  private:
    SteadyClock real_;
    // The thread that constructed the clock, which is the one calling make().
    std::thread::id owner_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    std::vector<Duration> others_;
};

class NoLauncher final : public ProgramLauncher {
  public:
    // Always reports failure.
    bool launch(DesktopProgram) override { return false; }
};

// Records listener callbacks for checks. Arrivals and DPI steps are kept under `mutex`, and
// removals are atomic, since these can come from other threads. Each DPI step records its calling
// thread's id so tests can check which thread delivered it.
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
    void dpiStepChangedByMouse(std::size_t step) override {
        std::lock_guard lock(mutex);
        dpiSteps.push_back({step, std::this_thread::get_id()});
    }
    std::vector<bool> heardArrivals() {
        std::lock_guard lock(mutex);
        return arrivals;
    }

    int settings = 0;
    int macros = 0;
    std::atomic<int> removals{0};
    int language = -1;
    std::mutex mutex;
    std::vector<bool> arrivals;
    std::vector<std::pair<std::size_t, std::thread::id>> dpiSteps;
};

// The same profile text is written to both Config1 and Config2.
inline constexpr const char* kProfile =
    "K0=1\nK1=2\nK2=3\nK3=15\nK4=16\nK5=5\nK6=4\nK7=13\nDPI_LEVEL=0\n"
    "DPI_SET0=4\nDPI_SET_EN0=1\nDPI_SET1=6\nDPI_SET_EN1=1\nDPI_SET2=8\n"
    "DPI_SET_EN2=1\nDPI_SET3=10\nDPI_SET_EN3=1\nDPI_SPEED=5\nWHEEL_SPEED=2\n"
    "USB_SPEED=2\nFIRE_TIME=50\n";

class ControllerTest : public EmulatorTest {
  protected:
    void SetUp() override {
        prog_ = dir_ / "prog";
        fs::create_directories(prog_ / "skins" / "INI_EN");
        std::ofstream(prog_ / "config.ini") << "[Init]\nCurConfig=2\nVER_SEL=1\n[Config1]\n"
                                            << kProfile << "[Config2]\n"
                                            << kProfile;
        MacroStore user;
        // The same store is saved three times: as "english" to Macro_EN.dat, then renamed
        // "chinese" for Macro_CN.dat and constMacro.dat.
        SetMacroName(user.userMacros[0], "english");
        user.userMacroCount = 1;
        ASSERT_TRUE(SaveUserMacros(user, prog_ / "Macro_EN.dat"));
        SetMacroName(user.userMacros[0], "chinese");
        ASSERT_TRUE(SaveUserMacros(user, prog_ / "Macro_CN.dat"));
        ASSERT_TRUE(SaveUserMacros(user, prog_ / "constMacro.dat"));
    }

    std::unique_ptr<Controller> make(const std::function<void(ControllerParts&)>& adjust = {}) {
        ControllerParts parts;
        parts.openBus = [this](std::string& error) { return OpenHidBus(socket_, error); };
        auto clock = std::make_unique<NotingClock>();
        // Kept before ownership moves into the parts.
        clock_ = clock.get();
        parts.clock = std::move(clock);
        // The desktop starts with values 4 and 1.
        auto desktop = std::make_unique<RecordingDesktop>(std::make_shared<CallLog>(), 4, 1);
        desktop_ = desktop.get();
        parts.desktop = std::move(desktop);
        parts.launcher = std::make_unique<NoLauncher>();
        if (adjust) adjust(parts);
        auto controller =
            std::make_unique<Controller>(ProgramFiles::Portable(prog_), std::move(parts), prompts_);
        controller->addListener(heard_);
        return controller;
    }

    // A controller whose clock holds each wait until the test lets it go
    // (`clock` points at it).
    std::unique_ptr<Controller> makeWithHeldClock(HeldClock*& clock) {
        // `clock` is captured by reference; this is valid because the lambda runs inside make(),
        // before this call returns.
        return make([&clock](ControllerParts& parts) {
            auto held = std::make_unique<HeldClock>();
            clock = held.get();
            parts.clock = std::move(held);
        });
    }

    std::string Ini(const std::string& section, const std::string& key) const {
        return ini::GetProfileString(prog_ / "config.ini", section, key, 64);
    }

    fs::path prog_;
    ScriptedPrompts prompts_;
    Heard heard_;
    NotingClock* clock_ = nullptr;
    RecordingDesktop* desktop_ = nullptr;
};

} // namespace tq580::test
