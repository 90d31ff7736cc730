// The real tq580 program on a headless weston (scale 1 and 2) against
// tq580-emu: outside its outline the window lets the desktop show through, a
// stop signal ends it as Exit Driver does, and a compositor that dies takes
// it with it only after it let go of the mouse. Skipped when weston or Qt's
// Wayland plugin is not installed.
#include "tests/common/temp_folder.h"
#include "tests/common/tied_child.h"
#include "tests/common/weston_server.h"
#include "tests/player/emu_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace tq580 {
namespace {

namespace fs = std::filesystem;
using test::WestonServer;

const fs::path kProgramDir = TQ580_PROGRAM_DIR;
const QColor kDesktop(0, 255, 0); // no colour of the skin
constexpr const char* kHostExit = "\"hex\":\"07 20 00 00";

// The exit status once the child ended (-1: by a signal), nothing while it runs.
std::optional<int> Ended(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ProgramWaylandTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        if (!weston_.skipReason().empty()) GTEST_SKIP() << weston_.skipReason();
        const fs::path program = folder_.path() / "program";
        fs::create_directories(program);
        for (const char* file : {"config.ini", "constMacro.dat"})
            fs::copy_file(kProgramDir / file, program / file);
        fs::copy(kProgramDir / "skins", program / "skins", fs::copy_options::recursive);
        fs::copy_file(kProgramDir / "skins/INI_EN/defMacro.dat", program / "Macro_EN.dat");
        fs::copy_file(kProgramDir / "skins/INI_CN/defMacro.dat", program / "Macro_CN.dat");
        emu_ = std::make_unique<test::EmulatorProcess>((kProgramDir / "tq580-emu").string());
        ASSERT_NE(emu_->connect(), nullptr);
        program_ = test::SpawnTiedChild(
            {(kProgramDir / "tq580").string(), "--dir", program.string(), "--emulator", emu_->socket()},
            weston_.clientEnvironment(), {});
        ASSERT_GT(program_, 0);
        // Shown once the window covers part of the desktop.
        const QSize full = QSize(800, 640) * GetParam();
        ASSERT_TRUE(WestonServer::WaitUntil([&] {
            screen_ = weston_.screen();
            return WestonServer::BoxOf(screen_, kDesktop, true).size() == full;
        })) << "no window of 800 x 640 on the screen";
    }
    void TearDown() override {
        WestonServer::Stop(program_);
        emu_.reset();
    }

    // Waits for the program to end; its exit status, -1 when killed or still running.
    int programEnds() {
        std::optional<int> status;
        WestonServer::WaitUntil([&] { return (status = Ended(program_)).has_value(); });
        if (status) program_ = -1;
        return status.value_or(-1);
    }
    std::string emuLog() const { return test::ReadAll(emu_->logFile()); }

    test::TempFolder folder_;
    WestonServer weston_{folder_.path(), GetParam(), kDesktop};
    std::unique_ptr<test::EmulatorProcess> emu_;
    pid_t program_ = -1;
    QImage screen_;
};

TEST_P(ProgramWaylandTest, TheDesktopShowsThroughOutsideTheOutline) {
    const QRect window = WestonServer::BoxOf(screen_, kDesktop, true);
    for (const QPoint corner :
         {window.topLeft(), window.topRight(), window.bottomLeft(), window.bottomRight()})
        EXPECT_TRUE(WestonServer::Shows(screen_.pixel(corner), kDesktop)) << corner.x() << "," << corner.y();
    EXPECT_FALSE(WestonServer::Shows(screen_.pixel(window.center()), kDesktop));
}

TEST_P(ProgramWaylandTest, AStopSignalEndsItAsExitDriverDoes) {
    ASSERT_EQ(::kill(program_, SIGTERM), 0);
    EXPECT_EQ(programEnds(), 0);
    EXPECT_NE(emuLog().find(kHostExit), std::string::npos);
}

TEST_P(ProgramWaylandTest, ADeadCompositorLetsGoOfTheMouseBeforeTheProgramEnds) {
    weston_.kill();
    EXPECT_NE(programEnds(), -1) << "the program was killed or still runs";
    EXPECT_NE(emuLog().find(kHostExit), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Scales, ProgramWaylandTest, ::testing::Values(1, 2),
                         [](const auto& p) { return "x" + std::to_string(p.param); });

} // namespace
} // namespace tq580
