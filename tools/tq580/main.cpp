// tq580: the configuration utility of the TQ580 gaming mouse.
//
//   tq580 [--tray] [--dir FOLDER] [--emulator SOCKET] [--help] [--version]
//
// (tools/tq580/options.cpp says what each does.)
#include "app/controller.h"
#include "app/display_loss.h"
#include "app/program_files.h"
#include "app/single_instance.h"
#include "app/system_parts.h"
#include "common/identity.h"
#include "common/texts.h"
#include "gui/after_first_frame.h"
#include "gui/app_rules_dlg.h"
#include "gui/main_window.h"
#include "gui/modal_dialogs.h"
#include "gui/on_demand_icon.h"
#include "gui/qt_prompts.h"
#include "gui/tray_icon.h"
#include "platform/file_io.h"
#include "platform/fonts/font_warm_up.h"
#include "platform/free_memory.h"
#include "platform/input/key_capture_choice.h"
#include "platform/instance_lock.h"
#include "runtime/program_runtime.h"
#include "runtime/qt_loop.h"
#include "skin/warning_state.h"
#include "tools/tq580/options.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

// Without a display Qt would abort: say why instead, and what runs without one.
bool HasDisplay(const tq580::window::Options& options) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0') return true;
    return options.platformNamed;
}

} // namespace

int main(int argc, char** argv) {
    const auto commandLine =
        tq580::window::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), TQ580_VERSION);
    if (!commandLine.run) {
        std::fputs(commandLine.text.c_str(), commandLine.status == 0 ? stdout : stderr);
        return commandLine.status;
    }
    const auto options = commandLine.run;
    if (!HasDisplay(*options)) {
        std::fputs("tq580: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); `tq580ctl run` is the "
                   "service without a window\n",
                   stderr);
        return 1;
    }
    // The first page's texts need the font configuration: loaded beside Qt's
    // own start and the window's construction, not before the first text.
    tq580::platform::FontConfigWarmUp fonts;
    tq580::platform::UseSystemFileStore();
    QApplication app(argc, argv);
    // The X11 class and the Wayland app id by which docks match the window
    // with its menu entry (the desktop file's StartupWMClass and name).
    QApplication::setApplicationName(
        QString::fromUtf8(tq580::kProgramName.data(), static_cast<qsizetype>(tq580::kProgramName.size())));
    QGuiApplication::setDesktopFileName(QString::fromUtf8(
        tq580::kApplicationId.data(), static_cast<qsizetype>(tq580::kApplicationId.size())));
    // Closing the window hides it; the program ends through Exit Driver or
    // the mouse's removal.
    QApplication::setQuitOnLastWindowClosed(false);

    const auto session = tq580::platform::FindSessionFolder();
    if (!session.notice.empty()) std::fprintf(stderr, "tq580: %s\n", session.notice.c_str());
    tq580::SingleInstance instance(QString::fromStdString(tq580::platform::InstanceLockFile()),
                                   QString::fromStdString(tq580::platform::InstanceSocketPath()));
    instance.setActivationToken(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"));
    auto role = instance.start();
    if (!role) {
        std::fprintf(stderr, "tq580: %s\n", qPrintable(instance.error()));
        return 1;
    }
    if (*role == tq580::SingleInstance::Role::HandedOver) {
        std::fprintf(stderr, "tq580: already running; its window was brought back\n");
        return 0;
    }
    if (instance.tookOver()) std::fprintf(stderr, "tq580: took the mouse over from `tq580ctl run`\n");
    // GNOME centres a dialog over the window only when told it is a modal one.
    const auto dialogMarks = tq580::gui::MarkModalDialogs();

    // Each size added is a PNG decoded: the tray's sizes now (kept: the tray
    // draws them again); every size for the window once its first frame is
    // drawn.
    const auto programIcon = [](std::initializer_list<int> sizes) {
        QIcon icon;
        for (int size : sizes)
            icon.addFile(QStringLiteral(":/icons/tq580-%1.png").arg(size));
        return icon;
    };
    const QIcon icon = programIcon({16, 22, 24, 32, 48});

    // --dir names a portable folder; otherwise the executable's layout decides.
    std::optional<tq580::ProgramFiles> files;
    if (!options->folder.empty()) {
        files = tq580::ProgramFiles::Portable(options->folder);
    } else {
        std::string filesError;
        files = tq580::StartProgramFiles(filesError);
        if (!files) {
            std::fprintf(stderr, "tq580: %s\n", filesError.c_str());
            return 1;
        }
    }
    tq580::gui::QtPrompts prompts;
    tq580::Controller controller(*files, tq580::MakeSystemParts({options->emulator, true}), prompts);
    // Made before the window, which hides into it, and gone after it.
    tq580::gui::TrayIcon tray(icon);
    // The recorder captures the keyboard the way the desktop session allows.
    tq580::gui::CZEP_VIdedaDlg window(
        controller, prompts, tq580::gui::SkinnedFunctionMenus(),
        tq580::platform::MakeSystemCaptures(tq580::platform::SessionFromEnvironment()));
    window.useTray(tray);
    prompts.setParentWindow(&window);
    prompts.setQuestionDialog(tq580::gui::LeftClickWarningDialog(window.popups()));
    QObject::connect(&instance, &tq580::SingleInstance::showRequested, &window,
                     [&window](const QString& token) { window.shell().showMainWindow(token); });

    // The running program's parts on Qt's loop: what the first frame needs
    // first, the rest once the window is up.
    tq580::QtLoop loop;
    tq580::RuntimeHooks hooks;
    hooks.say = [](const std::string& line) { std::fprintf(stderr, "tq580: %s\n", line.c_str()); };
    // A stop signal ends the program as Exit Driver does (the mouse's removal
    // does too, through the window's shell).
    hooks.stop = [&window](tq580::StopReason) { window.exitDriver(); };
    // After a wake-up the settings go again until the mouse took them all;
    // the window says when it never did.
    hooks.wokeUp = [&prompts, &controller](const tq580::WakeUpPush::Outcome& ended) {
        if (!ended.taken)
            prompts.showMessage(tq580::Fill(tq580::text::NotAllSentAfterWakeUp.in(controller.language()),
                                            {std::to_string(ended.last ? ended.last->reportsSent : 0),
                                             std::to_string(tq580::kApplyReportCount)}));
        else if (!ended.last->fileSaved)
            prompts.showMessage(ended.last->fileSaved.message);
    };
    tq580::ProgramRuntime runtime(loop, controller, std::move(hooks));
    runtime.add(runtime.stopSignals());
    runtime.add(runtime.wakeUps());
    // A lost display lets go of the mouse before Qt ends the process.
    const tq580::DisplayLossGuard displayLoss([&controller] { controller.session().releaseMouse(); });
    int status = 0;
    fonts.wait();
    runtime.add({"mouse session",
                 [&] {
                     window.setBackgroundStart(options->tray);
                     if (const auto ended = window.initialise(runtime.poster())) {
                         status = *ended;
                         return false;
                     }
                     // A stop signal during start-up: the program has already let go.
                     return !window.shell().exiting();
                 },
                 {}});
    if (!runtime.start()) return status;
    if (!options->tray) window.showMainWindow();
    // The window's icon goes to the window system in every size, each PNG
    // decoded first: it follows the window's first frame. Decoded again when
    // asked for, not kept all day (0.36 MiB).
    tq580::gui::AfterFirstFrame(window, [&window] {
        const QIcon everySize = tq580::gui::OnDemandIcon(QStringLiteral(":/icons/tq580-%1.png"),
                                                         {16, 22, 24, 32, 48, 64, 128, 256});
        QApplication::setWindowIcon(everySize);
        window.setWindowIcon(everySize);
        // The decoding's buffers were freed at the top of the heap, above
        // the window's: without a trim they would stay resident.
        tq580::platform::ReleaseFreeMemory();
    });
    // Profiles follow the application in front once the mouse has its settings.
    runtime.add(runtime.notices());
    runtime.add(runtime.focusFollowing());
    (void)runtime.start();
    window.shell().setApplicationRules([&runtime, &controller, &window] {
        tq580::gui::AppRulesDlg dialog(controller, *runtime.follower(), *runtime.feedback(),
                                       runtime.followNotice(), &window);
        dialog.exec();
    });
    instance.setWindowReady();
    // Desktop widgets, scripts and tq580ctl reach the window through the
    // session bus; it leaves the bus before the program lets go of the mouse.
    runtime.add(runtime.busService("window", [&window](const std::string& activationToken) {
        window.shell().showMainWindow(QString::fromStdString(activationToken));
    }));
    (void)runtime.start();
    QObject::connect(&window.shell(), &tq580::gui::ShellCommands::exitStarted, &window,
                     [&runtime] { runtime.leaveBus(); });
    return loop.run();
}
