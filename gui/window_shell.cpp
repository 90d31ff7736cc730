#include "gui/window_shell.h"

#include "app/bus_choice.h"
#include "app/no_mouse_text.h"
#include "common/texts.h"
#include "skin/qt/mask_region.h"
#include "skin/qt/scaled_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace tq580::gui {
namespace {

// Window size when the mask cannot be read: the size of the shipped skin.
constexpr SkinSize kFallbackSize{800, 640};

} // namespace

WindowShell::WindowShell(QWidget& window, Controller& controller, UserPrompts& prompts)
    : window_(window), controller_(controller), prompts_(prompts), commands_(window, controller),
      keyFilter_(&window) {
    systemMove_ = [](QWindow& w) { return w.startSystemMove(); };
    // See-through outside the outline: on Wayland, where a mask shapes only
    // input, and on X11, where a compositor may ignore the shape (XWayland's
    // does). The mask stays: it shapes input, and the window on X servers
    // without a compositor.
    const QString platform = QGuiApplication::platformName();
    translucent_ = platform.startsWith(QLatin1String("wayland")) || platform == QLatin1String("xcb");
    if (translucent_) window_.setAttribute(Qt::WA_TranslucentBackground);
}

std::optional<int> WindowShell::startUp(const StartUpHooks& hooks) {
    StartUpSteps steps;
    // Once the language is known: the window's title, pictures and menus.
    steps.settingsLoaded = [this, &hooks] {
        qtTranslations_.use(controller_.language());
        const std::string_view title = text::WindowTitle.in(controller_.language());
        window_.setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
        if (!hooks.loadViews()) return false;
        shapeWindow();
        hooks.shaped(size_);
        commands_.loadLanguageMenus();
        return true;
    };
    // Nobody may be there to answer a prompt in a background start; the
    // session service tries again.
    steps.plugInPrompt = !backgroundStart_;
    steps.post = hooks.post;
    steps.pushed = hooks.applied;
    const Outcome started = controller_.session().startUp(steps);
    using Kind = Outcome::Kind;
    if (started.kind == Kind::CannotRead) prompts_.showMessage(started.message);
    if (started.mouseMissing()) {
        if (started.kind == Kind::NoBus && !started.message.empty()) {
            // The bus's own reason (no hidraw access, an emulator not answering).
            std::fprintf(stderr, "tq580: %s\n", started.message.c_str());
        } else {
            // Beside the window's plug-in box: is the mouse missing, or may this user not open it?
            const auto absence =
                started.kind == Kind::CannotOpen ? MouseAbsence::NotAccessible : MouseAbsence::NotFound;
            std::fprintf(stderr, "tq580: %s\n",
                         NoMouseText(absence, EmulatorSocketFromEnvironment()).c_str());
        }
        commands_.exitDriver();
        return backgroundStart_ ? 3 : 0;
    }
    if (!started.done()) { // config.ini unreadable (shown), or the view refused (it has said why)
        commands_.exitDriver();
        return 1;
    }
    return std::nullopt;
}

void WindowShell::shapeWindow() {
    const auto mask = LoadMaskOutline(controller_.files().skinFolder(), skin_pictures::MainMask);
    if (mask) {
        size_ = mask->size;
        skinOutline_ = mask->region;
        if (!mask->notice.empty()) prompts_.showMessage(mask->notice);
    } else {
        size_ = kFallbackSize;
        skinOutline_ = QRegion(0, 0, size_.width, size_.height);
    }
    applyScale(scale_);
    fitScreen();
    // Opens at the screen's top-left corner; only the user moves it.
    window_.move(0, 0);
}

void WindowShell::fitScreen() {
    const QScreen* screen = window_.screen();
    if (screen == nullptr) return;
    const QRect free = screen->availableGeometry();
    const WindowScale scale = ChooseWindowScale(size_, {free.width(), free.height()});
    if (scale == scale_) return;
    applyScale(scale);
    if (rescaled_) rescaled_(scale_);
}

void WindowShell::applyScale(WindowScale scale) {
    scale_ = scale;
    outline_ = ScaleRegion(scale_, skinOutline_);
    const SkinSize drawn = ScaleSize(scale_, size_);
    window_.setFixedSize(drawn.width, drawn.height);
    window_.setMask(outline_);
}

void WindowShell::watchScreen() {
    QWindow* handle = window_.windowHandle();
    if (watching_ || handle == nullptr) return;
    watching_ = true;
    // The free area of the screen the window is on, followed as the window
    // moves between screens.
    auto follow = std::make_shared<QMetaObject::Connection>();
    const auto track = [this, follow](QScreen* screen) {
        QObject::disconnect(*follow);
        if (screen != nullptr)
            *follow = QObject::connect(screen, &QScreen::availableGeometryChanged, &window_,
                                       [this] { fitScreen(); });
        fitScreen();
    };
    QObject::connect(handle, &QWindow::screenChanged, &window_, track);
    track(handle->screen());
}

QRegion WindowShell::clearOutside(QPainter& painter, const QRegion& area) const {
    if (!translucent_) return area;
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    for (const QRect& r : area.subtracted(outline_))
        painter.fillRect(r, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRegion inside = area.intersected(outline_);
    painter.setClipRegion(inside);
    return inside;
}

void WindowShell::pressed(QPoint global) {
    move_.reset();
    pressGlobal_ = global;
}

void WindowShell::startMove() {
    move_ = PendingMove{pressGlobal_, window_.pos()};
}

bool WindowShell::dragged(const QMouseEvent& event) {
    if (!move_ || !event.buttons().testFlag(Qt::LeftButton)) {
        move_.reset();
        return false;
    }
    const QPoint global = event.globalPosition().toPoint();
    if (!move_->manual) {
        if ((global - move_->pressGlobal).manhattanLength() <
            QGuiApplication::styleHints()->startDragDistance())
            return true;
        QWindow* handle = window_.windowHandle();
        if (handle != nullptr && systemMove_ && systemMove_(*handle)) {
            move_.reset(); // the window system drags it from here
            return true;
        }
        move_->manual = true;
    }
    window_.move(move_->windowPos + global - move_->pressGlobal);
    return true;
}

bool WindowShell::keyPressed(const QKeyEvent& event) {
    const auto modifiers = event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::AltModifier && event.key() == Qt::Key_F4) {
        // Alt+F4 where no window manager turns it into a close request.
        commands_.hideToTray();
        return true;
    }
    if (modifiers == Qt::AltModifier && event.key() == Qt::Key_Space) {
        openSystemMenu(window_.mapToGlobal(QPoint(0, 0)));
        return true;
    }
    return false;
}

void WindowShell::closeRequested(QCloseEvent& event) {
    event.ignore();
    if (!commands_.exiting()) commands_.hideToTray();
}

void WindowShell::openSystemMenu(QPoint global) {
    commands_.systemMenu().popup(global);
}

} // namespace tq580::gui
