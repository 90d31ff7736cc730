#pragma once
// The main window's frame: frameless, shaped by the skin's mask, moved by a
// drag on its free area, closed and hidden through the window commands, and
// brought up through the controller's start-up flow. What the pages show is
// not its business (gui/page_view.h).
#include "app/controller.h"
#include "gui/qt_translations.h"
#include "gui/shell_commands.h"
#include "gui/window_key_filter.h"
#include "skin/skin_files.h"
#include "skin/window_fit.h"

#include <QPoint>
#include <QRegion>

#include <functional>
#include <optional>

class QCloseEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QWidget;
class QWindow;

namespace tq580::gui {

class WindowShell {
  public:
    // `window` and `controller` must outlive the shell; `prompts` shows the
    // start-up's messages.
    WindowShell(QWidget& window, Controller& controller, UserPrompts& prompts);

    // A start in the background (--tray, the session service): no mouse ends
    // the program with status 3 and a line on stderr instead of the plug-in
    // prompt, which nobody may be there to answer; the service tries again.
    void setBackgroundStart(bool background) { backgroundStart_ = background; }

    // What the start-up asks of the window's other parts.
    struct StartUpHooks {
        // Loads what the pages need once the language is known (false: a
        // file is missing, the start ends).
        std::function<bool()> loadViews;
        // The window took its outline: the frame the pages fill.
        std::function<void(SkinSize)> shaped;
        // The result of the first push of the settings, on the window's
        // thread (StartUpSteps::pushed).
        std::function<void(const ApplyResult&)> applied;
        // Queues a call on the window's thread (StartUpSteps::post): the
        // start then returns before its push. Empty: it waits for it.
        std::function<void(std::function<void()>)> post;
    };
    // Brings the program up through Controller::startUp. Once the language
    // is known: Qt's translations and the title follow it, the views load,
    // the window takes its outline and the tray menu its language. The first
    // push is reported when it ends (with `post`, after this returns). The
    // window is not shown, and the tray icon not added: the program adds it
    // after the first frame. Returns the exit status when the program is to end instead (0:
    // no mouse; 1: a file it needs cannot be read; 3: no mouse in a
    // background start).
    std::optional<int> startUp(const StartUpHooks& hooks);
    // Qt's own dialogs follow a language switch.
    void languageSwitched(LanguageFlag language) { qtTranslations_.use(language); }

    // The size read from the mask (the shipped skin's size when it cannot be
    // read), and the window's outline in window pixels (a rectangle then).
    SkinSize size() const { return size_; }
    const QRegion& outline() const { return outline_; }

    // The window is drawn at the largest scale up to 1 at which it fits the
    // free area of its screen; decided again when it moves to another
    // screen or that screen's free area changes. `rescaled` hears of every
    // change (the pages, controls and popups follow).
    WindowScale scale() const { return scale_; }
    void setRescaled(std::function<void(WindowScale)> rescaled) { rescaled_ = std::move(rescaled); }
    // Decides the scale for the screen the window is on now.
    void fitScreen();
    // Follows the window's screen from now on (the window has its native
    // window: it was shown).
    void watchScreen();
    // Where the window is see-through (Wayland, X11), clears the part of
    // `area` outside the outline and clips `painter` to the rest; returns
    // the area left to paint.
    QRegion clearOutside(QPainter& painter, const QRegion& area) const;

    // How a drag hands the window to the window system
    // (QWindow::startSystemMove; tests count the calls). When it answers
    // false (no window manager) the window follows the pointer itself.
    void setSystemMove(std::function<bool(QWindow&)> systemMove) { systemMove_ = std::move(systemMove); }
    // A left press at `global`: any earlier drag is over.
    void pressed(QPoint global);
    // The press was on the free area: a drag from there moves the window.
    void startMove();
    // A move with the left button held: true when it dragged the window
    // (the page sees no hover then).
    bool dragged(const QMouseEvent& event);
    // A release or a move without the button: the drag is over.
    void endMove() { move_.reset(); }

    // The window commands (show, hide to the tray, minimise, exit).
    ShellCommands& commands() { return commands_; }
    // Alt+F4 hides, Alt+Space opens the system menu; true when the key was one of them.
    bool keyPressed(const QKeyEvent& event);
    // The window's keyboard navigation (see WindowKeyFilter::setNavigation).
    void setNavigation(std::function<bool(const QKeyEvent&)> navigate) {
        keyFilter_.setNavigation(std::move(navigate));
    }
    // Closing only hides; the program ends through Exit Driver.
    void closeRequested(QCloseEvent& event);
    void openSystemMenu(QPoint global);

  private:
    void shapeWindow();
    void applyScale(WindowScale scale);

    QWidget& window_;
    Controller& controller_;
    UserPrompts& prompts_;
    ShellCommands commands_;
    QtTranslations qtTranslations_;
    WindowKeyFilter keyFilter_;
    bool backgroundStart_ = false;
    bool translucent_ = false; // Wayland and X11: outside the outline is painted transparent
    SkinSize size_{800, 640};
    QRegion skinOutline_; // in skin pixels
    QRegion outline_;     // in window pixels
    WindowScale scale_;
    std::function<void(WindowScale)> rescaled_;
    bool watching_ = false;

    // A press on the free area: the window moves once the pointer has gone a
    // few pixels with the button held, so a click in place (as touchpads
    // send them, press and release back to back) never starts a system move
    // that could stay glued to the pointer.
    struct PendingMove {
        QPoint pressGlobal;
        QPoint windowPos;
        bool manual = false; // the window system refused: the window follows the pointer itself
    };
    std::optional<PendingMove> move_;
    QPoint pressGlobal_;
    std::function<bool(QWindow&)> systemMove_;
};

} // namespace tq580::gui
