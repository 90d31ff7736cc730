#include "gui/main_window.h"

#include "app/identity.h"
#include "common/texts.h"
#include "gui/advanced_page_controls.h"
#include "gui/zep_menu.h"
#include "macros/recorder.h"
#include "skin/main_spots.h"
#include "skin/qt/mask_region.h"
#include "skin/qt/page_painter.h"
#include "skin/skin_files.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSocketNotifier>
#include <QStyleHints>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace tq580::gui {
namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Window size when the mask cannot be read: the size of the shipped skin.
constexpr SkinSize kFallbackSize{800, 640};

// What the user is told when a chosen file could not be used.
std::string FileProblemText(const FileResult& result, LanguageFlag language) {
    const std::string file = result.file.string();
    switch (result.outcome) {
    case FileResult::Outcome::CannotRead:
        return Fill(text::CannotRead.in(language), {file});
    case FileResult::Outcome::CannotWrite:
        return Fill(text::CannotWrite.in(language), {file});
    case FileResult::Outcome::NoContent:
        return Fill(text::NothingToImport.in(language), {file});
    case FileResult::Outcome::Done:
    case FileResult::Outcome::Cancelled:
        break;
    }
    return {};
}

// The recorder's captures in the order to try: the system-wide ones, then
// the window's own keys.
std::vector<KeyCapture*> CaptureOrder(const std::vector<std::unique_ptr<KeyCapture>>& system,
                                      KeyCapture& window) {
    std::vector<KeyCapture*> order;
    for (const auto& capture : system)
        order.push_back(capture.get());
    order.push_back(&window);
    return order;
}

} // namespace

CZEP_VIdedaDlg::CZEP_VIdedaDlg(Controller& controller, UserPrompts& prompts, const FunctionMenuFactory& menus,
                               std::vector<std::unique_ptr<KeyCapture>> keyCaptures, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), controller_(controller), prompts_(prompts),
      shell_(*this, controller), eventMenu_(new CZepMenu(this)), keyFilter_(this),
      systemCaptures_(std::move(keyCaptures)), focusCapture_(this),
      session_(controller.editorForRecording(), controller.macrosForRecording(),
               CaptureOrder(systemCaptures_, focusCapture_), [this] {
                   // A capture's thread: the keys are recorded on the window's.
                   QMetaObject::invokeMethod(
                       this, [this] { onKeysQueued(); }, Qt::QueuedConnection);
               }) {
    setObjectName(QStringLiteral("CZEP_VIdedaDlg"));
    systemMove_ = [](QWindow& window) { return window.startSystemMove(); };
    setMouseTracking(true);
    // Every pixel comes from the frame: no background erase before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // See-through outside the outline: on Wayland, where a mask shapes only
    // input, and on X11, where a compositor may ignore the shape (XWayland's
    // does). The mask stays: it shapes input, and the window on X servers
    // without a compositor.
    const QString platform = QGuiApplication::platformName();
    translucent_ = platform.startsWith(QLatin1String("wayland")) || platform == QLatin1String("xcb");
    if (translucent_) setAttribute(Qt::WA_TranslucentBackground);
    if (menus) menu_ = menus(this, [this] { return popupContext(); });
    previewTimer_.setSingleShot(true);
    connect(&previewTimer_, &QTimer::timeout, this, [this] { previewStep(); });
    // A skin picture replaced on disk shows at once, without a file read per paint.
    if (pictures_.changeDescriptor() >= 0) {
        auto* changed = new QSocketNotifier(pictures_.changeDescriptor(), QSocketNotifier::Read, this);
        connect(changed, &QSocketNotifier::activated, this, [this] {
            if (pictures_.forgetChanged()) update();
        });
    }
    // Keys must not go on into a recording nobody sees, nor the keyboard stay
    // grabbed after the program.
    shell_.setBeforeHide([this] {
        stopRecording();
        if (menu_) menu_->close();
    });
    shell_.setBeforeExit([this] {
        stopRecording();
        previewTimer_.stop();
    });
    eventMenu_->setObjectName(QStringLiteral("EventContextMenu"));
    connect(eventMenu_, &CZepMenu::commandTriggered, this, [this](int id) { runEventMenuCommand(id); });
    controller_.addListener(*this);
}

CZEP_VIdedaDlg::~CZEP_VIdedaDlg() {
    controller_.removeListener(*this);
}

std::optional<int> CZEP_VIdedaDlg::initialise() {
    StartUpSteps steps;
    // Once the language is known: the window's title, pictures and menus.
    steps.settingsLoaded = [this] {
        qtTranslations_.use(controller_.language());
        setWindowTitle(FromUtf8(text::WindowTitle.in(controller_.language())));
        if (!loadLayouts()) return false;
        fonts_ = MakeTextFonts();
        shapeWindow();
        shell_.loadLanguageMenus();
        loadEventMenu();
        return true;
    };
    // Nobody may be there to answer a prompt in a background start; the
    // session service tries again.
    steps.plugInPrompt = !backgroundStart_;
    const StartUpResult started = controller_.startUp(steps);
    using Outcome = StartUpResult::Outcome;
    switch (started.outcome) {
    case Outcome::Running:
        break;
    case Outcome::CannotRead:
        prompts_.showMessage(started.load.error);
        exitDriver();
        return 1;
    case Outcome::ViewRefused:
        exitDriver();
        return 1;
    case Outcome::NoMouse: {
        const ConnectResult& connected = started.connect;
        if (!connected.error.empty()) std::fprintf(stderr, "tq580: %s\n", connected.error.c_str());
        if (connected.outcome == ConnectResult::Outcome::CannotOpen)
            std::fprintf(
                stderr,
                "tq580: the mouse was found but cannot be opened (see the udev rule in the README)\n");
        exitDriver();
        if (!backgroundStart_) return 0;
        std::fprintf(stderr, "tq580: no TQ580 mouse found\n");
        return 3;
    }
    }
    reportApplied(started.applied);
    addTrayIcon();
    refresh();
    return std::nullopt;
}

bool CZEP_VIdedaDlg::loadLayouts() {
    bool missing = false;
    const LayoutHooks hooks{[this](std::string_view text) { prompts_.showMessage(text); },
                            [&missing] { missing = true; }};
    LoadAllLayouts(layout_, controller_.files().skinFolder(), controller_.language(), hooks);
    return !missing;
}

void CZEP_VIdedaDlg::shapeWindow() {
    const auto mask = LoadMaskOutline(controller_.files().skinFolder(), skin_pictures::MainMask);
    if (mask) {
        size_ = mask->size;
        outline_ = mask->region;
        if (!mask->notice.empty()) prompts_.showMessage(mask->notice);
    } else {
        size_ = kFallbackSize;
        outline_ = QRegion(0, 0, size_.width, size_.height);
    }
    setFixedSize(size_.width, size_.height);
    setMask(outline_);
    // Opens at the screen's top-left corner; only the user moves it.
    move(0, 0);
}

void CZEP_VIdedaDlg::useTray(TrayIcon& tray) {
    shell_.setTray(&tray);
}

void CZEP_VIdedaDlg::showMainWindow() {
    shell_.showMainWindow();
}

void CZEP_VIdedaDlg::hideToTray() {
    shell_.hideToTray();
}

void CZEP_VIdedaDlg::exitDriver() {
    shell_.exitDriver();
}

void CZEP_VIdedaDlg::addTrayIcon() {
    shell_.addTrayIcon();
}

void CZEP_VIdedaDlg::removeTrayIcon() {
    shell_.removeTrayIcon();
}

// ---------------------------------------------------------------------------
// Painting

void CZEP_VIdedaDlg::refresh() {
    const MacroEditor& editor = controller_.macroEditor();
    const LanguageFlag language = controller_.language();
    const PaintInputs in{layout_,
                         ui_,
                         controller_.settings(),
                         controller_.macros(),
                         size_,
                         language,
                         editor.recorder.isRecording,
                         editor.pressCount,
                         editor.releaseCount,
                         session_.reach() == CaptureReach::FocusedWindow};
    std::vector<PaintStep> plan = BuildPaintPlan(in, MeasureWith(LanguageFont(fonts_, language)));
    if (ui_.currentPage != planPage_ || language != planLanguage_) {
        // Another set of pictures or another font: everything changes.
        update();
    } else {
        update(RepaintArea(ChangedAreas(plan_, plan)));
    }
    plan_ = std::move(plan);
    planPage_ = ui_.currentPage;
    planLanguage_ = language;
}

void CZEP_VIdedaDlg::refreshLater() {
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void CZEP_VIdedaDlg::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QRegion area = event->region();
    if (translucent_) {
        // Outside the outline the window is see-through.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        for (const QRect& r : area.subtracted(outline_))
            painter.fillRect(r, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        area = area.intersected(outline_);
        painter.setClipRegion(area);
    }
    // Above one device pixel per layout pixel the pictures of twice the
    // density are drawn, scaled smoothly where the ratio is not 2.
    const qreal ratio = devicePixelRatioF();
    if (ratio > 1 && ratio != 2) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    std::array<std::optional<SkinPicture>, 5> loaded;
    for (PaintPicture role : PicturesUsed(plan_, area))
        loaded[static_cast<std::size_t>(role)] = picture(PictureName(planPage_, role), ratio);
    const auto source = [&loaded](PaintPicture role) -> const SkinPicture* {
        const auto& picture = loaded[static_cast<std::size_t>(role)];
        return picture ? &*picture : nullptr;
    };
    PaintSteps(painter, plan_, area, source, LanguageFont(fonts_, planLanguage_));
}

std::optional<SkinPicture> CZEP_VIdedaDlg::picture(std::string_view name, qreal ratio) {
    const auto& folder = controller_.files().skinFolder();
    if (ratio > 1) {
        // Used only when it is exactly twice the frame, so every hot spot
        // covers the same layout pixels; else the plain picture is scaled.
        auto dense = pictures_.load(folder, ScaledPictureName(name, 2), 2);
        if (dense && dense->width() == 2 * size_.width && dense->height() == 2 * size_.height) return dense;
    }
    return pictures_.load(folder, name);
}

// ---------------------------------------------------------------------------
// Mouse

void CZEP_VIdedaDlg::mouseMoveEvent(QMouseEvent* event) {
    if (move_ && event->buttons().testFlag(Qt::LeftButton)) {
        const QPoint global = event->globalPosition().toPoint();
        if (!move_->manual) {
            if ((global - move_->pressGlobal).manhattanLength() <
                QGuiApplication::styleHints()->startDragDistance())
                return;
            QWindow* window = windowHandle();
            if (window != nullptr && systemMove_ && systemMove_(*window)) {
                move_.reset(); // the window system drags it from here
                return;
            }
            move_->manual = true;
        }
        move(move_->windowPos + global - move_->pressGlobal);
        return;
    }
    move_.reset();
    const QPoint p = event->position().toPoint();
    if (TrackHover(ui_, layout_, p.x(), p.y())) refresh();
    const Qt::CursorShape shape =
        SpotActsAt(ui_, layout_, p.x(), p.y()) ? Qt::PointingHandCursor : Qt::ArrowCursor;
    if (cursor().shape() != shape) setCursor(shape);
}

void CZEP_VIdedaDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // A press on the window ends a delay edit as a loss of focus would, before
    // any action rebuilds the lines.
    if (controls_) controls_->endDelayEdit();
    move_.reset();
    warningAfterRelease_.reset();
    pressGlobal_ = event->globalPosition().toPoint();
    const QPoint p = event->position().toPoint();
    const PressResult result = Press(ui_, layout_, p.x(), p.y());
    if (result.closePopup && menu_ && menu_->isOpen()) menu_->close();
    applyPageSwitch(result.page);
    refresh();
    run(result.action);
}

void CZEP_VIdedaDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    move_.reset();
    const QPoint p = event->position().toPoint();
    // A release outside the window hits no spot: it only ends the held look.
    const SpotAction action = Release(ui_, layout_, p.x(), p.y());
    refresh();
    run(action);
    if (const auto button = std::exchange(warningAfterRelease_, std::nullopt)) {
        // Queued: the release is handled whole before the dialog's loop runs.
        QPointer<CZEP_VIdedaDlg> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, b = *button] {
                if (self) self->askLeftClickWarning(b);
            },
            Qt::QueuedConnection);
    }
}

void CZEP_VIdedaDlg::leaveEvent(QEvent* event) {
    if (LeaveWindow(ui_)) refresh();
    QWidget::leaveEvent(event);
}

void CZEP_VIdedaDlg::closeEvent(QCloseEvent* event) {
    // Closing only hides; the program ends through exitDriver.
    event->ignore();
    if (!shell_.exiting()) hideToTray();
}

// Frameless windows have no system menu of the window manager's: a right
// click on the window's free area (no hot spot under it) opens the program's.
void CZEP_VIdedaDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (ui_.mainHover != NoHotSpot || ui_.advancedHover != NoHotSpot || ui_.colorHover != NoHotSpot) return;
    shell_.systemMenu().popup(event->globalPos());
}

void CZEP_VIdedaDlg::keyPressEvent(QKeyEvent* event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::AltModifier && event->key() == Qt::Key_F4) {
        // Alt+F4 where no window manager turns it into a close request.
        hideToTray();
        return;
    }
    if (modifiers == Qt::AltModifier && event->key() == Qt::Key_Space) {
        shell_.systemMenu().popup(mapToGlobal(QPoint(0, 0)));
        return;
    }
    // Enter and Escape, like every other key, never end the program: a
    // plain window has no default or cancel action.
    QWidget::keyPressEvent(event);
}

void CZEP_VIdedaDlg::applyPageSwitch(const PageSwitch& page) {
    if (!page.switched) return;
    if (page.destroyControls) {
        // The keyboard is given back when the page is left.
        stopRecording();
        eventMenu_->hide();
        controls_.reset();
    }
    if (page.createControls) {
        controls_ = std::make_unique<AdvancedPageControls>(this, layout_,
                                                           LanguageFont(fonts_, controller_.language()));
        controls_->setDelayRule(FromUtf8(DelayRuleText(controller_.language())));
        connect(controls_.get(), &AdvancedPageControls::macroSelected, this, [this](int index) {
            controller_.selectMacro(index);
            mirrorControls();
            refresh();
        });
        connect(controls_.get(), &AdvancedPageControls::delayEditEnded, this,
                [this](int line, bool keep, const QString& text) {
                    controller_.endDelayEdit(line, keep, text.toStdString());
                });
        connect(controls_.get(), &AdvancedPageControls::eventListRightReleased, this,
                [this](QPoint global) { openEventMenu(global); });
        controller_.refreshMacroList();
        mirrorControls();
    }
    if (page.startPreview) {
        preview_.start(ui_, controller_.settings().dpiLevel.load());
        previewTimer_.start(0);
    }
}

void CZEP_VIdedaDlg::previewStep() {
    const MouseSettings& s = controller_.settings();
    const auto step = preview_.advance(ui_, s.dpiLevel.load(), s.appliedLedStatus.load());
    if (step.finished) return;
    if (step.repaint) refresh();
    previewTimer_.start(step.delayMs);
}

QPoint CZEP_VIdedaDlg::functionMenuPoint(int button) const {
    const QRect r = spotRect(main_spot::FirstButton + std::clamp(button, 0, 7));
    return mapToGlobal(QPoint(r.left(), r.top() + r.height()));
}

void CZEP_VIdedaDlg::openFunctionMenu(int button) {
    if (!menu_) return;
    if (controller_.needsLeftClickWarning(static_cast<std::size_t>(button))) {
        warningAfterRelease_ = button;
        return;
    }
    menu_->open(button, spotRect(main_spot::FirstButton + button));
}

void CZEP_VIdedaDlg::askLeftClickWarning(int button) {
    QPointer<CZEP_VIdedaDlg> self(this);
    const bool confirmed = controller_.confirmButtonReassignment(static_cast<std::size_t>(button));
    // The program may have ended the window while the dialog ran.
    if (!self || !isVisible()) return;
    // The window saw no moves while the dialog ran.
    hoverFromCursor();
    if (confirmed && menu_) menu_->open(button, spotRect(main_spot::FirstButton + button));
}

void CZEP_VIdedaDlg::hoverFromCursor() {
    const QPoint p = mapFromGlobal(QCursor::pos());
    if (rect().contains(p) ? TrackHover(ui_, layout_, p.x(), p.y()) : LeaveWindow(ui_)) refresh();
}

QRect CZEP_VIdedaDlg::spotRect(int mainSpot) const {
    const HotSpot& s = layout_.mainSpots[static_cast<std::size_t>(mainSpot)];
    return {s.x, s.y, s.width, s.height};
}

PopupContext CZEP_VIdedaDlg::popupContext() {
    PopupContext context;
    context.skinFolder = controller_.files().skinFolder();
    context.pictures = &pictures_;
    context.layout = &layout_;
    context.languageFlag = controller_.language();
    context.userMacroCount = controller_.macros().userMacroCount;
    const MacroStore& macros = controller_.macros();
    for (int m = 0; m < macros.userMacroCount && m < kUserMacroSlots; ++m)
        context.userMacroNames.push_back(macros.userMacros[static_cast<std::size_t>(m)].name);
    context.fonts = &fonts_;
    context.assign = [this](int button, int code) {
        edit(controller_.assignButtonFunction(static_cast<std::size_t>(button), code));
    };
    return context;
}

// ---------------------------------------------------------------------------
// Actions

void CZEP_VIdedaDlg::reportFile(const FileResult& result) {
    std::string text = FileProblemText(result, controller_.language());
    if (text.empty()) return;
    // The reason names the file and what went wrong ("the file is read-only").
    if (!result.reason.empty()) text += "\n" + result.reason;
    prompts_.showMessage(text);
}

void CZEP_VIdedaDlg::reportSettingsFile(const FileStatus& status) {
    if (!status)
        reportFile({FileResult::Outcome::CannotWrite, controller_.files().settingsFile(), status.message});
}

void CZEP_VIdedaDlg::reportApplied(const ApplyResult& applied) {
    // The reports that did not reach the mouse need no box: a mouse that
    // went away ends the program.
    reportSettingsFile(applied.fileSaved);
}

void CZEP_VIdedaDlg::reportReset(const FactoryResetResult& reset) {
    // The profiles and the apply share one rewrite of config.ini.
    reportSettingsFile(reset.profilesSaved);
    // A missing default macro file has been shown as "找不到配置文件".
    if (!reset.macrosReset && reset.macrosReset.error != FileError::Missing)
        reportFile({FileResult::Outcome::CannotWrite,
                    controller_.files().userMacroFile(controller_.language()), reset.macrosReset.message});
}

void CZEP_VIdedaDlg::edit(EditResult) {
    // A change the rules refuse (the last left click, the last DPI step)
    // leaves the page as it was, which is what the user sees.
}

void CZEP_VIdedaDlg::run(const SpotAction& action) {
    if (EndsRecording(action.command)) stopRecording();
    const auto step = static_cast<std::size_t>(action.arg0);
    const auto small = static_cast<std::uint8_t>(action.arg0);
    switch (action.command) {
    case SpotCommand::None:
        break;
    case SpotCommand::StartMove:
        move_ = PendingMove{pressGlobal_, pos()};
        break;
    case SpotCommand::SaveCurrentProfile:
        reportSettingsFile(controller_.saveCurrentProfile());
        break;
    case SpotCommand::ImportSettings:
        reportFile(controller_.importSettings());
        break;
    case SpotCommand::ExportSettings:
        reportFile(controller_.exportSettings());
        break;
    case SpotCommand::OpenFunctionMenu:
        openFunctionMenu(action.arg0);
        break;
    case SpotCommand::SetWheelStatus:
        edit(controller_.setWheelStatus(action.arg0));
        break;
    case SpotCommand::ToggleDpiStep:
        edit(controller_.toggleDpiStep(step));
        break;
    case SpotCommand::SelectDpiStep:
        edit(controller_.selectDpiStep(step));
        break;
    case SpotCommand::SetDpiSet:
        edit(controller_.setDpiSet(step, static_cast<std::uint8_t>(action.arg1)));
        break;
    case SpotCommand::ImportMacros:
        reportFile(controller_.importMacros());
        break;
    case SpotCommand::ExportMacros:
        reportFile(controller_.exportMacros());
        break;
    case SpotCommand::AddMacro:
        if (controls_) controller_.addMacro(controls_->macroNameText());
        break;
    case SpotCommand::DeleteMacro:
        controller_.deleteMacro();
        break;
    case SpotCommand::ToggleRecording:
        toggleRecording();
        break;
    case SpotCommand::SaveMacroSettings:
        if (!controls_) break;
        if (auto saved = controller_.saveMacroSettings(controls_->loopCountText()); !saved)
            reportFile({FileResult::Outcome::CannotWrite,
                        controller_.files().userMacroFile(controller_.language()), saved.message});
        break;
    case SpotCommand::ToggleLooping:
        controller_.toggleLooping();
        break;
    case SpotCommand::ToggleMacroMode:
        edit(controller_.toggleMacroMode());
        break;
    case SpotCommand::SetDpiSpeed:
        edit(controller_.setDpiSpeed(small));
        break;
    case SpotCommand::SetWheelSpeed:
        edit(controller_.setWheelSpeed(small));
        break;
    case SpotCommand::SetFireTimeFromSlider:
        edit(controller_.setFireTimeFromSlider(static_cast<std::uint32_t>(std::max(action.arg0, 0)),
                                               static_cast<std::uint32_t>(std::max(action.arg1, 0))));
        break;
    case SpotCommand::IncreaseFireTime:
        edit(controller_.increaseFireTime());
        break;
    case SpotCommand::DecreaseFireTime:
        edit(controller_.decreaseFireTime());
        break;
    case SpotCommand::SetLedStatus:
        edit(controller_.setLedStatus(small));
        break;
    case SpotCommand::HideToTray:
        reportSettingsFile(shell_.revertAndHideToTray().dpiLevelKept);
        break;
    case SpotCommand::ApplySettings:
        reportApplied(controller_.applyCurrentProfile().applied);
        break;
    case SpotCommand::SelectProfile:
        controller_.selectProfile(action.arg0);
        break;
    case SpotCommand::Minimise:
        shell_.minimise();
        break;
    case SpotCommand::Close:
        close();
        break;
    case SpotCommand::ResetAllProfiles:
        reportReset(controller_.factoryReset().reset);
        break;
    case SpotCommand::SwitchLanguage:
        reportSettingsFile(controller_.switchLanguage(small));
        break;
    }
    refresh();
}

// ---------------------------------------------------------------------------
// Controller events

void CZEP_VIdedaDlg::settingsChanged() {
    refresh();
}

void CZEP_VIdedaDlg::dpiStepChangedByMouse(std::size_t) {
    refreshLater();
}

void CZEP_VIdedaDlg::usbSpeedChangedByMouse(std::uint8_t) {
    refreshLater();
}

void CZEP_VIdedaDlg::mouseChangeNotSaved(const std::string& reason) {
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            reportFile({FileResult::Outcome::CannotWrite, controller_.files().settingsFile(), reason});
        },
        Qt::QueuedConnection);
}

void CZEP_VIdedaDlg::macrosChanged() {
    // During a recording the list is the recorder's: a refresh would rebuild
    // it from the slot's event count, which stays 0 until the stop.
    if (session_.recording()) {
        mirrorControls();
        refresh();
        return;
    }
    if (controls_ && !refreshingMacros_) {
        refreshingMacros_ = true;
        controller_.refreshMacroList();
        refreshingMacros_ = false;
        mirrorControls();
    }
    refresh();
}

void CZEP_VIdedaDlg::mirrorControls() {
    if (controls_) controls_->show(controller_.macroEditor());
}

// The title and the tray menu follow through the shell commands.
void CZEP_VIdedaDlg::languageSwitched(LanguageFlag language) {
    if (!loadLayouts()) {
        exitDriver();
        return;
    }
    loadEventMenu();
    qtTranslations_.use(language);
    if (controls_) {
        controls_->setFont(LanguageFont(fonts_, language));
        controls_->setDelayRule(FromUtf8(DelayRuleText(language)));
    }
    refresh();
}

// ---------------------------------------------------------------------------
// Recorder and the event list's context menu

void CZEP_VIdedaDlg::toggleRecording() {
    if (!controls_) return;
    controls_->endDelayEdit();
    // Keys typed into the window go to the event list, never into a field.
    controls_->eventList()->setFocus(Qt::OtherFocusReason);
    const bool wasRecording = session_.recording();
    const bool recording = session_.toggle();
    if (recording) {
        for (const std::string& error : session_.captureErrors())
            std::fprintf(stderr, "tq580: %s\n", error.c_str());
    }
    mirrorControls();
    refresh();
    // The count is stored now: the list and the labels follow the macro.
    if (wasRecording && !recording) controller_.macrosEdited();
}

void CZEP_VIdedaDlg::stopRecording() {
    if (!session_.recording()) return;
    session_.stop();
    controller_.macrosEdited();
}

void CZEP_VIdedaDlg::onKeysQueued() {
    const bool wasRecording = session_.recording();
    const int recorded = session_.drain();
    if (wasRecording && !session_.recording()) {
        // The capture ended by itself (its X connection broke): so did the recording.
        std::fprintf(stderr, "tq580: %s\n", session_.endError().c_str());
        controller_.macrosEdited();
    } else if (recorded == 0) {
        return;
    }
    mirrorControls();
    refresh();
}

void CZEP_VIdedaDlg::changeEvent(QEvent* event) {
    // Minimised (the hot spot or the window manager) as hidden: keys typed for
    // other programs must not go into a recording nobody sees.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) stopRecording();
    QWidget::changeEvent(event);
}

void CZEP_VIdedaDlg::openEventMenu(QPoint global) {
    if (!controls_ || session_.recording()) return;
    controls_->endDelayEdit();
    const auto g = controls_->eventListGeometry();
    const EventListClick click{g.clientArea.left(),
                               g.clientArea.top(),
                               g.clientArea.right() + 1,
                               g.clientArea.bottom() + 1,
                               g.topLine,
                               global.x(),
                               global.y(),
                               g.lineHeight};
    const bool show = controller_.openEventMenu(click);
    mirrorControls();
    if (show) eventMenu_->popup(global);
}

void CZEP_VIdedaDlg::runEventMenuCommand(int id) {
    const auto line = controller_.runEventMenuCommand(id);
    mirrorControls();
    refresh();
    if (line && controls_) controls_->eventList()->beginEdit(*line);
}

void CZEP_VIdedaDlg::loadEventMenu() {
    eventMenu_->loadResource(MenusOfLanguage(controller_.language()).editor);
}

std::function<bool(const Question&)> LeftClickWarningDialog(CZEP_VIdedaDlg& window) {
    return [&window](const Question& question) {
        const int button = static_cast<int>(question.button);
        return ConfirmLeftClickWarning(&window, window.popupContext(), window.functionMenuPoint(button));
    };
}

} // namespace tq580::gui
