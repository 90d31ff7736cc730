// Preloaded into the real program (LD_PRELOAD) by a test that must see when
// and how its window gets its icon and its tray icon: stands in for
// QWidget::setWindowIcon and QSystemTrayIcon::setVisible, passes each call
// on, and appends to the file named by TQ580_ICON_WATCH
//   icon CLASS visible=0|1 exposed=0|1 sizes=16,22,...
// (the window's icon sizes after the call),
//   tray shown=0|1 window visible=0|1 exposed=0|1
// (the program's main window at the tray icon's show or hide), then, for
// the main window, a line
//   paint
// at each paint it gets after its first icon. With TQ580_ICON_GO set, the
// first of these calls holds the caller's thread (no event handled, so
// nothing else reaches the screen) until that file exists, for the test to
// read the screen then.
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QSystemTrayIcon>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <thread>

namespace {

void Append(const QByteArray& line) {
    const char* log = std::getenv("TQ580_ICON_WATCH");
    if (log == nullptr) return;
    QFile file(QString::fromLocal8Bit(log));
    if (file.open(QIODevice::Append)) file.write(line + '\n');
}

class PaintLog final : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) Append("paint");
        return false;
    }
};

// The first watched call waits for the test's go.
void HoldTheFirstTime() {
    static bool held = false;
    if (held) return;
    held = true;
    if (const char* go = std::getenv("TQ580_ICON_GO"))
        while (!std::filesystem::exists(go))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

QByteArray WindowState(const QWidget& window) {
    return QByteArray("visible=") + (window.isVisible() ? "1" : "0") +
           " exposed=" + (window.windowHandle() != nullptr && window.windowHandle()->isExposed() ? "1" : "0");
}

} // namespace

void QSystemTrayIcon::setVisible(bool visible) {
    using Real = void (*)(QSystemTrayIcon*, bool);
    static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "_ZN15QSystemTrayIcon10setVisibleEb"));
    real(this, visible);
    QByteArray line = QByteArray("tray shown=") + (visible ? "1" : "0") + " window";
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("tq580::gui::CZEP_VIdedaDlg")) line += " " + WindowState(*w);
    Append(line);
    HoldTheFirstTime();
}

void QWidget::setWindowIcon(const QIcon& icon) {
    using Real = void (*)(QWidget*, const QIcon&);
    static const auto real =
        reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "_ZN7QWidget13setWindowIconERK5QIcon"));
    real(this, icon);
    if (!isWindow()) return;
    QByteArray line = QByteArray("icon ") + metaObject()->className() + " " + WindowState(*this) + " sizes=";
    const auto sizes = windowIcon().availableSizes();
    for (qsizetype i = 0; i < sizes.size(); ++i)
        line += (i == 0 ? "" : ",") + QByteArray::number(sizes[i].width());
    Append(line);
    static bool watched = false;
    if (watched || !inherits("tq580::gui::CZEP_VIdedaDlg")) return;
    watched = true;
    installEventFilter(new PaintLog(this));
    HoldTheFirstTime();
}
