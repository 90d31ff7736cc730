#pragma once
// The real main window on the offscreen platform against tq580-emu, over a
// copy of the built program folder (English settings, the shipped default
// macros as the user's), with the scripted prompts.
#include "app/controller.h"
#include "gui/main_window.h"
#include "skin/skin_files.h"
#include "tests/common/emu_process.h"
#include "tests/common/fakes.h"
#include "tests/common/scripted_prompts.h"
#include "tests/common/temp_folder.h"
#include "tests/common/window_program.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tq580::test {

inline std::vector<std::string> FeatureReports(const EmulatorProcess& emu) {
    std::vector<std::string> hex;
    std::ifstream in(emu.logFile());
    std::string line;
    while (std::getline(in, line)) {
        if (JsonField(line, "event") == std::optional<std::string>("feature"))
            hex.push_back(JsonField(line, "hex").value_or(""));
    }
    return hex;
}

// The log is written by the emulator process: wait (bounded) until it holds
// `count` feature reports, then a moment more to see that no others follow.
inline std::vector<std::string> WaitForReports(const EmulatorProcess& emu, std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (FeatureReports(emu).size() < count && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return FeatureReports(emu);
}

// The emulator's bus with a switch: while `refuse` is set, the mouse (still
// plugged in) refuses every feature report, as a device in trouble does.
class RefusingBus final : public HidBus {
  public:
    RefusingBus(std::unique_ptr<HidBus> bus, const std::atomic<bool>& refuse)
        : bus_(std::move(bus)), refuse_(refuse) {}
    std::vector<HidCollectionInfo> enumerate() override { return bus_->enumerate(); }
    std::unique_ptr<HidHandle> open(const HidCollectionInfo& collection, HidAccess access) override {
        auto handle = bus_->open(collection, access);
        return handle ? std::make_unique<Handle>(std::move(handle), refuse_) : nullptr;
    }
    void setEventHandler(EventHandler handler) override { bus_->setEventHandler(std::move(handler)); }

  private:
    class Handle final : public HidHandle {
      public:
        Handle(std::unique_ptr<HidHandle> handle, const std::atomic<bool>& refuse)
            : handle_(std::move(handle)), refuse_(refuse) {}
        bool sendFeatureReport(std::span<const std::uint8_t> report) override {
            return !refuse_ && handle_->sendFeatureReport(report);
        }
        int readInputReport(std::span<std::uint8_t> buffer) override {
            return handle_->readInputReport(buffer);
        }
        void cancel() override { handle_->cancel(); }

      private:
        std::unique_ptr<HidHandle> handle_;
        const std::atomic<bool>& refuse_;
    };
    std::unique_ptr<HidBus> bus_;
    const std::atomic<bool>& refuse_;
};

class WindowRig : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (QApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "gui_tests";
            static char* argv[] = {name, nullptr};
            // Never destroyed: QTest's pointing device outlives the test
            // cases and is deleted at exit, which needs the application.
            new QApplication(argc, argv);
            QApplication::setQuitOnLastWindowClosed(false);
        }
    }

    void SetUp() override {
        // An earlier test's Exit Driver asked the application to quit, which
        // would end any nested event loop (a modal dialog) at once; a run of
        // the application's own loop clears that.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QApplication::exec();
        CopyProgramFolder(programDir(), folder.path());
        ASSERT_TRUE(LoadAllLayouts(layout, MakeSkinFolder(folder.path()), 1, {}));
    }

    static std::filesystem::path programDir() { return TQ580_PROGRAM_DIR; }

    void makeWindow(const gui::FunctionMenuFactory& menus,
                    std::vector<std::unique_ptr<KeyCapture>> captures) {
        UserPrompts& asked = promptsInUse != nullptr ? *promptsInUse : prompts;
        ControllerParts parts =
            EmulatorParts(emu, std::make_unique<RecordingDesktop>(std::make_shared<CallLog>(), 10, 3));
        parts.openBus = [open = std::move(parts.openBus),
                         this](std::string& error) -> std::unique_ptr<HidBus> {
            auto bus = open(error);
            return bus ? std::make_unique<RefusingBus>(std::move(bus), refuseReports) : nullptr;
        };
        if (adjustParts) adjustParts(parts);
        controller =
            std::make_unique<Controller>(ProgramFiles::Portable(folder.path()), std::move(parts), asked);
        window = std::make_unique<gui::CZEP_VIdedaDlg>(*controller, asked, menus, std::move(captures));
    }

    // Starts the program (the fifteen reports pushed) and shows the window.
    void start(const gui::FunctionMenuFactory& menus = {},
               std::vector<std::unique_ptr<KeyCapture>> captures = {}) {
        makeWindow(menus, std::move(captures));
        initialiseAndShow();
    }

    // Starts the window made by makeWindow: the fifteen reports and the release step, then shown.
    void initialiseAndShow() {
        ASSERT_EQ(window->initialise(), std::nullopt);
        ASSERT_EQ(WaitForReports(emu, 17).size(), 17u);
        window->showMainWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    static QPoint centre(const HotSpot& spot) { return {spot.x + spot.width / 2, spot.y + spot.height / 2}; }
    const HotSpot& main(int i) const { return layout.mainSpots[static_cast<std::size_t>(i)]; }
    const HotSpot& advanced(int i) const { return layout.advancedSpots[static_cast<std::size_t>(i)]; }

    void click(const HotSpot& spot) {
        QTest::mouseMove(window.get(), centre(spot));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre(spot));
    }

    TempFolder folder;
    EmulatorProcess emu{(programDir() / "tq580-emu").string()};
    SkinLayout layout;
    ScriptedPrompts prompts;
    UserPrompts* promptsInUse = nullptr;    // set before makeWindow: the program's own instead of `prompts`
    std::atomic<bool> refuseReports{false}; // the plugged-in mouse refuses feature reports
    std::function<void(ControllerParts&)> adjustParts; // set before makeWindow: other parts
    std::unique_ptr<Controller> controller;
    std::unique_ptr<gui::CZEP_VIdedaDlg> window;
};

} // namespace tq580::test
