// The real tq580 as a screen reader sees it: on a private Xvfb and session
// bus with the accessibility bus of at-spi2-core, against tq580-emu, an
// AT-SPI client (tests/common/atspi_client.py) reads the tree, finds the
// eight button fields by name, opens button 4's popup with the field's
// action, picks "Back" through the popup's menu item and presses Apply; the
// mouse gets the settings and the profile keeps the function. Skipped when
// Xvfb, at-spi2-core or python3's AT-SPI bindings are missing.
#include "tests/common/emu_process.h"
#include "tests/common/private_bus.h"
#include "tests/common/program_folder_copy.h"
#include "tests/common/temp_folder.h"
#include "tests/common/x_display.h"

#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace tq580 {
namespace {

namespace fs = std::filesystem;
using test::PrivateXDisplay;

const fs::path kProgramDir = TQ580_PROGRAM_DIR;
constexpr const char* kBusLauncher = "/usr/libexec/at-spi-bus-launcher";
constexpr auto kLimit = std::chrono::seconds(30); // bounds a broken build, not a timing check
constexpr std::size_t kStartReports = 17;         // a start's push: an apply and the release step
constexpr std::size_t kApplyReports = 15;

// The feature reports the emulated mouse got so far.
std::size_t FeatureReports(const test::EmulatorProcess& emu) {
    std::ifstream in(emu.logFile());
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);)
        if (test::JsonField(line, "event") == std::optional<std::string>("feature")) ++count;
    return count;
}

bool PythonHasAtspi() {
    return PrivateXDisplay::waitExit(PrivateXDisplay::spawn({"/bin/sh", "-c",
                                                             "exec /usr/bin/python3 -c \"import gi; "
                                                             "gi.require_version('Atspi', '2.0'); "
                                                             "from gi.repository import Atspi\" "
                                                             ">/dev/null 2>&1"},
                                                            test::CurrentEnvironment()),
                                     std::chrono::seconds(20)) == std::optional<int>(0);
}

class AccessibilityX11Test : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(kBusLauncher)) GTEST_SKIP() << "at-spi2-core is not installed";
        if (!test::PrivateBus::Installed()) GTEST_SKIP() << "dbus-daemon is not installed";
        if (!PythonHasAtspi()) GTEST_SKIP() << "python3-gi with gir1.2-atspi-2.0 is not installed";
        x_ = std::make_unique<PrivateXDisplay>(false);
        if (!x_->ok()) GTEST_SKIP() << x_->skipReason();
        bus_ = std::make_unique<test::PrivateBus>(session_.path());
        ASSERT_TRUE(bus_->running());
        test::CopyProgramFolder(kProgramDir, folder_.path());
        emu_ = std::make_unique<test::EmulatorProcess>((kProgramDir / "tq580-emu").string());
        ASSERT_NE(emu_->connect(), nullptr);

        env_ = x_->childEnvironment();
        std::erase_if(env_, [](const std::string& e) {
            return e.starts_with("XDG_RUNTIME_DIR=") || e.starts_with("QT_ACCESSIBILITY=") ||
                   e.starts_with("NO_AT_BRIDGE=");
        });
        env_.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_->address());
        // The single-instance lock and socket of a session of its own.
        env_.push_back("XDG_RUNTIME_DIR=" + session_.path().string());
        // The accessibility bus, with the registry, on the private session.
        launcher_ = PrivateXDisplay::spawn({kBusLauncher, "--launch-immediately", "--a11y=1"}, env_);
        ASSERT_GT(launcher_, 0);
    }
    void TearDown() override {
        PrivateXDisplay::stop(program_);
        PrivateXDisplay::stop(launcher_);
        emu_.reset();
        bus_.reset();
        x_.reset();
    }

    // The client's JSON line, and its exit status.
    std::pair<std::string, std::optional<int>> runClient(const std::string& field,
                                                         const std::string& function) {
        const fs::path out = session_.path() / "atspi.json";
        const std::string script = std::string(TQ580_SOURCE_DIR) + "/tests/common/atspi_client.py";
        pid_t client = PrivateXDisplay::spawn(
            {"/bin/sh", "-c", "exec /usr/bin/python3 \"$0\" tq580 \"$1\" \"$2\" >\"$3\" 2>&1", script, field,
             function, out.string()},
            env_);
        const auto status = PrivateXDisplay::waitExit(client, kLimit * 2);
        if (!status) PrivateXDisplay::stop(client);
        return {test::ReadAll(out), status};
    }

    std::unique_ptr<PrivateXDisplay> x_;
    test::TempFolder session_;
    test::TempFolder folder_;
    std::unique_ptr<test::PrivateBus> bus_;
    std::unique_ptr<test::EmulatorProcess> emu_;
    std::vector<std::string> env_;
    pid_t launcher_ = -1;
    pid_t program_ = -1;
};

TEST_F(AccessibilityX11Test, AScreenReaderFindsTheFieldsAndChangesOneThroughItsPopup) {
    auto env = env_;
    env.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    program_ = PrivateXDisplay::spawn(
        {(kProgramDir / "tq580").string(), "--dir", folder_.path().string(), "--emulator", emu_->socket()},
        env);
    ASSERT_GT(program_, 0);
    // Up and running once its start-up push (17 reports) reached the mouse.
    ASSERT_TRUE(PrivateXDisplay::waitUntil([&] { return FeatureReports(*emu_) >= kStartReports; }, kLimit));
    const std::size_t before = FeatureReports(*emu_);

    const auto [seen, status] = runClient("Button 4", "Back");
    ASSERT_EQ(status, std::optional<int>(0)) << seen;
    for (int b = 1; b <= 8; ++b)
        EXPECT_NE(seen.find("\"Button " + std::to_string(b) + "\""), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"field_value\": \"DPI Up\""), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"field_value_after\": \"Back\""), std::string::npos) << seen;
    EXPECT_NE(seen.find("\"item_role\": \"menu item\""), std::string::npos) << seen;

    // Apply sent the settings and saved them: button 4 (K3) gives Back (4).
    EXPECT_TRUE(
        PrivateXDisplay::waitUntil([&] { return FeatureReports(*emu_) >= before + kApplyReports; }, kLimit))
        << FeatureReports(*emu_) << " reports, " << before << " before; " << seen;
    ASSERT_TRUE(PrivateXDisplay::waitUntil(
        [&] {
            const fs::path config = folder_.path() / "config.ini";
            MouseSettings saved;
            LoadSettings(config, saved, ReadCurrentProfile(config), false, 1);
            return saved.buttonFunction[3].load() == 4;
        },
        kLimit))
        << test::ReadAll(folder_.path() / "config.ini");
}

} // namespace
} // namespace tq580
