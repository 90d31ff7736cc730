#pragma once
// What the tests of profiles following the application in front share, on
// any desktop: a program folder with three profiles told apart on the wire by
// their fire time and rules of the test's applications, the program under
// test (`tq580ctl run` or the window) and the test's clients, ended with the
// test, and the applies read back from tq580-emu.
#include "tests/common/emulator_test.h"
#include "tests/common/follow_settings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

namespace tq580::test {

class AppFollowTest : public EmulatorTest {
  protected:
    // Profiles 1, 2 and 3 end every apply with fire-time byte 06, 14 and 1E
    // (48, 160 and 240 ms in units of 8 ms); `rules` are the [AppProfiles]
    // lines. Profile 1 is the current one.
    void writeSettings(const std::string& rules) {
        prog_ = dir_ / "prog";
        fs::create_directories(prog_ / "skins" / "INI_EN");
        WriteFollowSettings(prog_, rules);
    }

    void TearDown() override {
        if (run_ > 0) {
            ::kill(run_, SIGTERM);
            WaitForExit(run_);
        }
        for (pid_t client : clients_) {
            ::kill(client, SIGTERM);
            WaitForExit(client);
        }
    }

    void startRun() {
        run_ = SpawnProgram({kCtl, "--dir", prog_.string(), "--emulator", socket_, "--no-desktop", "run"},
                            {.env = env_});
        ASSERT_GT(run_, 0);
    }
    // The window instead of the service, in the same folder with the skin of
    // the build and its macros where the test wrote none.
    void startWindow(const std::vector<std::string>& extraEnv = {}) {
        const fs::path build = TQ580_PROGRAM_DIR;
        fs::copy(build / "skins", prog_ / "skins",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        for (const auto& [from, to] : {std::pair{"skins/INI_CN/defMacro.dat", "Macro_CN.dat"},
                                       std::pair{"skins/INI_EN/defMacro.dat", "Macro_EN.dat"},
                                       std::pair{"constMacro.dat", "constMacro.dat"}})
            fs::copy_file(build / from, prog_ / to, fs::copy_options::skip_existing);
        auto env = env_;
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        run_ = SpawnProgram({(build / "tq580").string(), "--dir", prog_.string(), "--emulator", socket_},
                            {.env = env});
        ASSERT_GT(run_, 0);
    }
    // Stops the program under test as a session's end would; its exit status.
    int stopProgram() {
        ::kill(run_, SIGTERM);
        const int status = WaitForExit(run_);
        run_ = -1;
        return status;
    }

    // The fire-time byte of every apply so far (its last report), once there
    // are at least `count`.
    std::vector<std::string> firePerApply(std::size_t count) {
        std::vector<std::string> fire;
        WaitUntil([&] {
            fire.clear();
            for (const auto& hex : featureReports())
                if (hex.starts_with("07 12 ")) fire.push_back(hex.substr(9, 2));
            return fire.size() >= count;
        });
        return fire;
    }
    // The feature reports so far that start with `prefix`.
    std::size_t count(std::string_view prefix) {
        std::size_t n = 0;
        for (const auto& hex : featureReports())
            n += hex.starts_with(prefix) ? 1 : 0;
        return n;
    }

    inline static const std::string kCtl = std::string(TQ580_PROGRAM_DIR) + "/tq580ctl";

    fs::path prog_;
    std::vector<std::string> env_; // of the program under test and the clients
    pid_t run_ = -1;
    std::vector<pid_t> clients_;

  private:
};

} // namespace tq580::test
