// The program's main window on a Wayland compositor, for a test that reads
// its frames off the compositor's screen: against a tq580-emu of its own over
// the program folder FOLDER, shown, hidden to the tray until it let go of its
// pictures and its backing store, then shown again. It talks with the test
// through files in STEP_FOLDER:
//   frame-1, frame-2  made right after the window's first frame of the start
//                     and of the show after the drop; it then waits there,
//                     handling no event (nothing else reaches the screen), for
//                     go-1 / go-2;
//   settled           every event handled after go-1; it waits for hide;
//   dropped           hidden, and the drop done; it waits for show;
//   after go-2 it waits for quit and ends, letting go of the mouse.
//
//   wayland_window_client PROGRAM_DIR FOLDER STEP_FOLDER
#include "app/controller.h"
#include "gui/after_first_frame.h"
#include "gui/main_window.h"
#include "gui/tray_icon.h"
#include "tests/common/silent_parts.h"
#include "tests/common/window_program.h"

#include <QApplication>
#include <QBackingStore>
#include <QPixmap>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace tq580;

int Fail(const char* why) {
    std::fprintf(stderr, "wayland_window_client: %s\n", why);
    return 1;
}

class Steps {
  public:
    explicit Steps(fs::path folder) : folder_(std::move(folder)) {}
    void say(const char* name) const { std::ofstream(folder_ / name).flush(); }
    bool told(const char* name) const { return fs::exists(folder_ / name); }
    // Waits without handling any event: the window's thread stands still.
    void hold(const char* name) const {
        while (!told(name))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Runs `then` once `ready` holds, handling events meanwhile.
    void when(std::function<bool()> ready, std::function<void()> then) {
        auto* poll = new QTimer(QCoreApplication::instance());
        QObject::connect(poll, &QTimer::timeout, poll,
                         [poll, ready = std::move(ready), then = std::move(then)] {
                             if (!ready()) return;
                             poll->stop();
                             poll->deleteLater();
                             then();
                         });
        poll->start(10);
    }

  private:
    fs::path folder_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) return Fail("usage: wayland_window_client PROGRAM_DIR FOLDER STEP_FOLDER");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const fs::path programDir = argv[1];
    Steps steps(argv[3]);

    emu::EmulatorProcess emu((programDir / "tq580-emu").string());
    test::NoPrompts prompts;
    Controller controller(ProgramFiles::Portable(argv[2]),
                          test::EmulatorParts(emu, std::make_unique<test::NoDesktop>()), prompts);
    QPixmap trayPicture(22, 22);
    trayPicture.fill(Qt::darkCyan);
    gui::TrayIcon tray{QIcon(trayPicture), gui::TrayClicks::DoubleClick};
    gui::CZEP_VIdedaDlg window(controller, prompts);
    window.useTray(tray);
    // The compositor may have no tray: the window hides into this one anyway.
    window.shell().setTrayAvailable([] { return true; });
    window.setHiddenDropDelay(std::chrono::milliseconds(50));
    window.setHiddenTrimDelay(std::chrono::hours(1));
    if (window.initialise()) return Fail("the window did not start");

    window.showMainWindow();
    gui::AfterFirstFrame(window, [&] {
        steps.say("frame-1");
        steps.hold("go-1");
        QTimer::singleShot(0, [&] {
            QCoreApplication::processEvents();
            QGuiApplication::sync();
            steps.say("settled");
            steps.when([&] { return steps.told("hide"); },
                       [&] {
                           window.shell().hideToTray();
                           steps.when(
                               [&] {
                                   const QBackingStore* store = window.backingStore();
                                   return window.page().pictures().size() == 0 && store != nullptr &&
                                          store->size() == QSize(1, 1);
                               },
                               [&] {
                                   steps.say("dropped");
                                   steps.when([&] { return steps.told("show"); },
                                              [&] {
                                                  window.showMainWindow();
                                                  gui::AfterFirstFrame(window, [&] {
                                                      steps.say("frame-2");
                                                      steps.hold("go-2");
                                                      steps.when([&] { return steps.told("quit"); },
                                                                 [] { QCoreApplication::quit(); });
                                                  });
                                              });
                               });
                       });
        });
    });
    return QApplication::exec();
}
