#pragma once
// The real main window on the offscreen platform, driven at hot-spot centres
// read from the shipped layout files, against tq580-emu, a copy of the
// program folder and the scripted prompts: the fixture of its tests.
#include "app/controller.h"
#include "gui/advanced_page_controls.h"
#include "gui/main_window.h"
#include "gui/menu_dlg.h"
#include "gui/popup_host.h"
#include "gui/qt_prompts.h"
#include "gui/tray_icon.h"
#include "gui/zep_menu.h"
#include "ini/profile_strings.h"
#include "macros/macro_files.h"
#include "settings/settings_file.h"
#include "skin/main_spots.h"
#include "skin/qt/skin_picture.h"
#include "skin/skin_files.h"
#include "tests/common/emu_process.h"
#include "tests/common/factory_wire.h"
#include "tests/common/fakes.h"
#include "tests/common/paint_counter.h"
#include "tests/common/scripted_prompts.h"
#include "tests/common/temp_folder.h"
#include "tests/common/window_rig.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

namespace tq580 {
namespace {

namespace fs = std::filesystem;
using test::ScriptedPrompts;

const fs::path kProgramDir = TQ580_PROGRAM_DIR;

// Records what the window asks of the function popups.
class RecordingMenus {
  public:
    struct Port final : gui::FunctionMenuPort {
        RecordingMenus* owner = nullptr;
        std::function<gui::PopupContext()> context;
        void open(int button, QRect rect) override {
            owner->opened.push_back({button, rect});
            owner->lastContext = context();
            owner->open = true;
        }
        void close() override { owner->open = false; }
        bool isOpen() const override { return owner->open; }
    };
    gui::FunctionMenuFactory factory() {
        return [this](QWidget*, const std::function<gui::PopupContext()>& context) {
            auto port = std::make_unique<Port>();
            port->owner = this;
            port->context = context;
            return port;
        };
    }
    std::vector<std::pair<int, QRect>> opened;
    gui::PopupContext lastContext;
    bool open = false;
};

// Every regular file of a folder with its bytes.
inline std::map<fs::path, std::string> Snapshot(const fs::path& folder) {
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder)] = test::ReadAll(entry.path());
    return files;
}

// The pixel of the window at p after the pending repaints.
inline QRgb PixelAt(QWidget& window, QPoint p) {
    return window.grab().toImage().pixel(p);
}

using test::FeatureReports;
using test::Hex;
using test::Prefixes;
using test::WaitForReports;

QIcon TrayTestIcon() {
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkCyan);
    return QIcon(pixmap);
}

// Answers the next modal dialog (the real warning, a message box) with `act`
// once it shows.
class ModalAnswer {
  public:
    explicit ModalAnswer(std::function<void(QWidget& dialog)> act) {
        QObject::connect(&timer_, &QTimer::timeout, [this, act = std::move(act)] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr || !dialog->isVisible()) return;
            timer_.stop();
            shown = true;
            act(*dialog);
        });
        timer_.start(10);
    }
    bool shown = false;

  private:
    QTimer timer_;
};

class MainWindowTest : public test::WindowRig {
  protected:
    // The window goes before the tray and the recording menus it uses.
    void TearDown() override {
        window.reset();
        controller.reset();
    }

    void makeWindow() {
        WindowRig::makeWindow(skinnedMenus ? gui::SkinnedFunctionMenus() : menus.factory(), {});
        // The offscreen platform has no tray: the window hides into this one.
        tray = std::make_unique<gui::TrayIcon>(TrayTestIcon(), gui::TrayClicks::DoubleClick);
        window->useTray(*tray);
        window->shell().setTrayAvailable([] { return true; });
    }

    // Starts the program and shows the window; then adds the tray icon, as
    // the program does after the first frame.
    void start() {
        makeWindow();
        initialiseAndShow();
        window->shell().addTrayIcon();
    }

    // start() with the program's own popups and its questions asked through
    // `qtPrompts`, the real left-click warning among them. The test resets
    // the window and the controller before `qtPrompts` goes.
    void startWithTheWarning(gui::QtPrompts& qtPrompts) {
        promptsInUse = &qtPrompts;
        skinnedMenus = true;
        start();
        qtPrompts.setParentWindow(window.get());
        qtPrompts.setQuestionDialog(gui::LeftClickWarningDialog(window->popups()));
    }

    // The skinned function popup shown, or null.
    static gui::CMenuDlg* openMenu() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<gui::CMenuDlg*>(w); menu != nullptr && menu->isVisible())
                return menu;
        return nullptr;
    }

    void pressMoveRelease(const HotSpot& from, const HotSpot& to) {
        QTest::mouseMove(window.get(), centre(from));
        QTest::mousePress(window.get(), Qt::LeftButton, {}, centre(from));
        QTest::mouseMove(window.get(), centre(to));
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, centre(to));
    }

    // A point inside `spot`, clear of its label, and the pixel there in two
    // page pictures, which must differ there for the window's pixel to tell
    // which of them it shows.
    struct SpotProbe {
        QPoint at;
        QRgb first = 0;
        QRgb second = 0;
    };
    void probeSpot(const HotSpot& spot, std::string_view first, std::string_view second, SpotProbe& probe) {
        const auto a = LoadSkinPicture(MakeSkinFolder(folder.path()), first);
        const auto b = LoadSkinPicture(MakeSkinFolder(folder.path()), second);
        ASSERT_TRUE(a && b);
        probe.at = QPoint(spot.x + 2, spot.y + 2);
        probe.first = a->pixel(probe.at);
        probe.second = b->pixel(probe.at);
        ASSERT_NE(probe.first, probe.second);
    }

    MouseSettings savedProfile(std::int32_t section) {
        MouseSettings s;
        LoadSettings(folder.path() / "config.ini", s, section, false, 1);
        return s;
    }

    RecordingMenus menus;
    bool skinnedMenus = false; // the program's popups instead of the recorder
    std::unique_ptr<gui::TrayIcon> tray;
};

} // namespace
} // namespace tq580
