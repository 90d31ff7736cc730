// tq580: the configuration utility of the TQ580 gaming mouse.
#include "app/identity.h"
#include "app/program_files.h"
#include "app/single_instance.h"
#include "platform/instance_lock.h"
#include "settings/settings_file.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace {

// Brings the window back for a later launch: it shows the window, clears the minimized bit while
// keeping the other state bits and adding active, then raises and activates it.
void ShowMainWindow(QWidget& window) {
    window.show();
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.raise();
    window.activateWindow();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(
        tq580::kApplicationName.data(), static_cast<qsizetype>(tq580::kApplicationName.size())));

    // The lock file and socket decide the role. start returns nothing on error (exit 1), or
    // HandedOver when another instance already runs and was asked to show its window (exit 0);
    // otherwise this process goes on as the first.
    tq580::SingleInstance instance(QString::fromStdString(tq580::platform::InstanceLockFile()),
                                   QString::fromStdString(tq580::platform::InstanceSocketPath()));
    auto role = instance.start();
    if (!role) {
        std::fprintf(stderr, "tq580: %s\n", qPrintable(instance.error()));
        return 1;
    }
    if (*role == tq580::SingleInstance::Role::HandedOver) {
        std::fprintf(stderr, "tq580: already running; its window was brought back\n");
        return 0;
    }

    std::string filesError;
    // The program files are set up before the language is read, because the settings file path
    // comes from them; a failure exits 1 with the reason.
    const auto files = tq580::StartProgramFiles(filesError);
    if (!files) {
        std::fprintf(stderr, "tq580: %s\n", filesError.c_str());
        return 1;
    }
    const auto language = tq580::ReadLanguageSetting(files->settingsFile());
    const auto title = tq580::WindowTitle(language);

    QIcon icon;
    // One PNG from the Qt resources for each listed size, so the desktop can pick a fitting one.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tq580-%1.png").arg(size));
    QApplication::setWindowIcon(icon);

    QWidget window;
    window.setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(window.windowTitle(), &window));
    // Until the skinned window exists, point the user at what works today.
    auto* hint = new QLabel(QStringLiteral("The settings window is not built yet.\n"
                                           "Use tq580ctl from a terminal: tq580ctl --help"),
                            &window);
    layout->addWidget(hint);
    window.resize(800, 640);
    // The show request is connected before the event loop starts, so a later launch's request
    // reaches ShowMainWindow.
    QObject::connect(&instance, &tq580::SingleInstance::showRequested, &window,
                     [&window] { ShowMainWindow(window); });
    window.show();
    return QApplication::exec();
}
