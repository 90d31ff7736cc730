#include "gui/main_window.h"

#include "app/outcome_text.h"
#include "common/texts.h"
#include "gui/nav_key_event.h"
#include "platform/free_memory.h"
#include "skin/main_spots.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QToolTip>

#include <algorithm>

namespace tq580::gui {

CZEP_VIdedaDlg::CZEP_VIdedaDlg(Controller& controller, UserPrompts& prompts, const FunctionMenuFactory& menus,
                               std::vector<std::unique_ptr<KeyCapture>> keyCaptures, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), controller_(controller), prompts_(prompts),
      shell_(*this, controller, prompts),
      page_(*this, controller, [this] { return advanced_.windowKeysOnly(); }),
      advanced_(
          *this, controller, [this] { page_.refresh(); }, std::move(keyCaptures)),
      popups_(*this, controller, page_, menus) {
    setObjectName(QStringLiteral("CZEP_VIdedaDlg"));
    setMouseTracking(true);
    // The keyboard reaches the painted spots through the window itself; a
    // click leaves the focus where it is (a control of the advanced page
    // keeps its text edit going).
    setFocusPolicy(Qt::TabFocus);
    InstallSpotAccessibility();
    shell_.setNavigation([this](const QKeyEvent& event) { return navigate(event); });
    // Every pixel comes from the frame: no background erase before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Keys must not go on into a recording nobody sees, nor the keyboard stay
    // grabbed after the program.
    shell_.commands().setBeforeHide([this] {
        advanced_.stopRecording();
        popups_.close();
    });
    // Drawn smaller to fit the screen: everything follows the one scale.
    shell_.setRescaled([this](WindowScale scale) {
        popups_.close();
        page_.setScale(scale);
        advanced_.setScale(scale, page_.layout(), page_.font());
    });
    shell_.commands().setBeforeExit([this] {
        advanced_.stopRecording();
        page_.stopPreview();
    });
    hiddenDrop_.setSingleShot(true);
    hiddenDrop_.setInterval(kHiddenDropDelay);
    connect(&hiddenDrop_, &QTimer::timeout, this, [this] {
        if (!isVisible()) dropWhileHidden();
    });
    hiddenTrim_.setSingleShot(true);
    hiddenTrim_.setInterval(kHiddenTrimDelay);
    connect(&hiddenTrim_, &QTimer::timeout, this, [this] {
        if (!isVisible()) platform::TrimFilePages();
    });
    controller_.addListener(*this);
}

CZEP_VIdedaDlg::~CZEP_VIdedaDlg() {
    controller_.removeListener(*this);
}

std::optional<int> CZEP_VIdedaDlg::initialise(std::function<void(std::function<void()>)> post) {
    WindowShell::StartUpHooks hooks;
    hooks.loadViews = [this] {
        if (!page_.loadLayouts(prompts_)) return false;
        page_.loadFonts();
        advanced_.languageChanged(page_.font());
        return true;
    };
    hooks.shaped = [this](SkinSize size) { page_.setFrameSize(size); };
    hooks.applied = [this](const ApplyResult& applied) { reportApplied(applied); };
    hooks.post = std::move(post);
    // The start's reads (settings, macros) each tell the listeners; the page
    // is built once, from all of them, when they are done.
    starting_ = true;
    const auto status = shell_.startUp(hooks);
    starting_ = false;
    if (!status) page_.refresh();
    return status;
}

void CZEP_VIdedaDlg::useTray(TrayIcon& tray) {
    shell_.commands().setTray(&tray);
}

// ---------------------------------------------------------------------------
// Qt events, handed to the parts

void CZEP_VIdedaDlg::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    page_.paint(painter, shell_.clearOutside(painter, event->region()));
}

void CZEP_VIdedaDlg::mouseMoveEvent(QMouseEvent* event) {
    if (shell_.dragged(*event)) return;
    page_.hover(event->position().toPoint());
}

void CZEP_VIdedaDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    advanced_.windowPressed();
    shell_.pressed(event->globalPosition().toPoint());
    const PressResult result = page_.press(event->position().toPoint());
    page_.focusFollowsPress();
    popups_.pressed(result.closePopup);
    if (result.page.switched) {
        advanced_.pageSwitched(result.page, page_.layout(), page_.font());
        if (result.page.startPreview) page_.startPreview();
        NotifySpotsChanged(*this);
    }
    page_.refresh();
    run(result.action);
}

void CZEP_VIdedaDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    shell_.endMove();
    const SpotAction action = page_.release(event->position().toPoint());
    page_.refresh();
    run(action);
    popups_.released();
}

QString CZEP_VIdedaDlg::toolTipAt(QPoint p) const {
    const std::string tip = page_.tipAt(p);
    if (tip.empty()) return {};
    // Rich text always, so a name that looks like markup shows as written.
    return QStringLiteral("<qt>") +
           QString::fromUtf8(tip.data(), static_cast<qsizetype>(tip.size())).toHtmlEscaped() +
           QStringLiteral("</qt>");
}

bool CZEP_VIdedaDlg::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = toolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

void CZEP_VIdedaDlg::leaveEvent(QEvent* event) {
    page_.leave();
    QWidget::leaveEvent(event);
}

void CZEP_VIdedaDlg::closeEvent(QCloseEvent* event) {
    shell_.closeRequested(*event);
}

// Frameless windows have no system menu of the window manager's: a right
// click on the window's free area (no hot spot under it) opens the program's.
void CZEP_VIdedaDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (!page_.hovered()) shell_.openSystemMenu(event->globalPos());
}

void CZEP_VIdedaDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape, like every other key, never end the program: a
    // plain window has no default or cancel action.
    if (!shell_.keyPressed(*event)) QWidget::keyPressEvent(event);
}

// Reached by Tab from a child control: the mark shows where the keyboard is.
void CZEP_VIdedaDlg::focusInEvent(QFocusEvent* event) {
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        page_.enterByTab(event->reason() == Qt::TabFocusReason);
    QWidget::focusInEvent(event);
}

bool CZEP_VIdedaDlg::navigate(const QKeyEvent& event) {
    const auto key = NavKeyOf(event);
    if (!key) return false;
    // The popups and their rows first while they show.
    if (popups_.key(*key)) return true;
    const auto before = page_.uiState().keyFocus;
    const KeyResult result = page_.key(*key);
    if (!result.handled) return false;
    // Past the last stop (or before the first) Tab goes on to the page's
    // controls, when it has some, as Qt's focus chain has them.
    if (result.wrapped && advanced_.controls() != nullptr) {
        page_.hideFocusMark();
        QWidget::focusNextPrevChild(*key == NavKey::Tab);
        return true;
    }
    runKey(result);
    if (const auto after = page_.uiState().keyFocus; after && after != before) NotifySpotFocus(*this, *after);
    return true;
}

void CZEP_VIdedaDlg::runKey(const KeyResult& result) {
    if (result.page.switched) {
        popups_.close();
        advanced_.pageSwitched(result.page, page_.layout(), page_.font());
        if (result.page.startPreview) page_.startPreview();
        NotifySpotsChanged(*this);
    }
    page_.refresh();
    run(result.action);
    if (const auto focused = focusedSpot()) NotifySpotChanged(*this, *focused);
    // A button that keeps the last left click asks the warning first; a key
    // has no release to wait for.
    if (result.action.command == SpotCommand::OpenFunctionMenu) popups_.released();
}

// ---------------------------------------------------------------------------
// The spots for assistive technologies

std::vector<SpotRef> CZEP_VIdedaDlg::accessibleSpots() const {
    std::vector<SpotRef> spots;
    for (const FocusStop& stop : FocusChain(page_.uiState().currentPage))
        spots.push_back(stop.spot);
    return spots;
}

std::optional<SpotDescription> CZEP_VIdedaDlg::describeSpot(SpotRef spot) const {
    return page_.describe(spot);
}

QRect CZEP_VIdedaDlg::accessibleSpotRect(SpotRef spot) const {
    return page_.spotRect(spot);
}

std::optional<SpotRef> CZEP_VIdedaDlg::focusedSpot() const {
    const UiState& ui = page_.uiState();
    if (ui.keyFocus && InFocusChain(ui.currentPage, *ui.keyFocus)) return ui.keyFocus;
    return std::nullopt;
}

void CZEP_VIdedaDlg::activateSpot(SpotRef spot) {
    if (!InFocusChain(page_.uiState().currentPage, spot)) return;
    page_.focusSpot(spot);
    popups_.close();
    runKey(page_.key(NavKey::Activate));
}

void CZEP_VIdedaDlg::focusSpot(SpotRef spot) {
    page_.focusSpot(spot);
    NotifySpotFocus(*this, spot);
}

void CZEP_VIdedaDlg::setSpotValue(SpotRef spot, int value) {
    if (spot == SpotRef{SpotTable::Advanced, advanced_spot::FireTimeBar} &&
        page_.uiState().currentPage == SkinPage::Advanced)
        edit(controller_.profiles().edit(setFireTime, std::clamp(value, 0, kMaxFireTimeMs)));
}

void CZEP_VIdedaDlg::showEvent(QShowEvent* event) {
    hiddenDrop_.stop();
    hiddenTrim_.stop();
    shell_.watchScreen();
    // Back from the tray: the advanced page's controls before the first frame.
    advanced_.windowShown(page_.layout(), page_.font());
    QWidget::showEvent(event);
}

void CZEP_VIdedaDlg::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A hide of the system's (minimised) keeps the window's pictures; a show
    // before the delay (a new toplevel on Wayland is a hide and a show in one
    // turn) drops nothing.
    if (!event->spontaneous()) {
        hiddenDrop_.start();
        hiddenTrim_.start();
    }
}

void CZEP_VIdedaDlg::dropWhileHidden() {
    // The program waits in the tray for hours: the decoded pictures (several
    // MiB), the advanced page's controls and Qt's cached pixmaps are made
    // again at the next show.
    page_.dropPictures();
    advanced_.windowHidden();
    QPixmapCache::clear();
    // The window's pixels (2 MiB, four times that at twice the density;
    // shared memory with the X server): the first paint after the show
    // finds the store smaller than the window and makes it again, whole.
    if (QBackingStore* store = backingStore()) store->resize(QSize(1, 1));
    platform::ReleaseFreeMemory();
}

void CZEP_VIdedaDlg::changeEvent(QEvent* event) {
    // Minimised (the hot spot or the window manager) as hidden: keys typed for
    // other programs must not go into a recording nobody sees.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) advanced_.stopRecording();
    QWidget::changeEvent(event);
}

// ---------------------------------------------------------------------------
// Actions

void CZEP_VIdedaDlg::reportFile(const Outcome& result) {
    std::string text = FileProblemSentence(result.kind, result.file.string(), controller_.language());
    if (text.empty()) return;
    // The reason names the file and what went wrong ("the file is read-only").
    if (!result.message.empty()) text += "\n" + result.message;
    prompts_.showMessage(text);
}

void CZEP_VIdedaDlg::reportSettingsFile(const FileStatus& status) {
    if (!status)
        reportFile(OutcomeOf(Outcome::Kind::CannotWrite, status.message, controller_.files().settingsFile()));
}

void CZEP_VIdedaDlg::reportMacroFile(const FileStatus& status) {
    if (!status)
        reportFile(OutcomeOf(Outcome::Kind::CannotWrite, status.message,
                             controller_.files().userMacroFile(controller_.language())));
}

void CZEP_VIdedaDlg::reportApplied(const ApplyResult& applied) {
    reportSettingsFile(applied.fileSaved);
    // A mouse that went away ends the program, which is news enough; one
    // still there that refused reports runs settings other than the page's.
    if (applied.fileSaved && applied.reportsSent < kApplyReportCount && controller_.session().connected())
        prompts_.showMessage(Fill(text::NotAllReportsSent.in(controller_.language()),
                                  {std::to_string(applied.reportsSent), std::to_string(kApplyReportCount)}));
}

void CZEP_VIdedaDlg::reportReset(const FactoryResetResult& reset) {
    // The profiles and the apply share one rewrite of config.ini.
    reportSettingsFile(reset.profilesSaved);
    // A missing default macro file has been shown as "找不到配置文件".
    if (reset.macrosReset.error != FileError::Missing) reportMacroFile(reset.macrosReset);
}

void CZEP_VIdedaDlg::edit(EditResult) {
    // A change the rules refuse (the last left click, the last DPI step)
    // leaves the page as it was, which is what the user sees.
}

void CZEP_VIdedaDlg::tell(BandOperation operation, const Outcome& outcome) {
    const auto line = OutcomeLineOf(operation, outcome, controller_.language(), controller_.currentProfile());
    if (line) page_.showBand({line->text, line->failed ? BandTone::Failed : BandTone::Done});
}

void CZEP_VIdedaDlg::tellSaved(BandOperation operation, const FileStatus& status,
                               const std::filesystem::path& file) {
    tell(operation, status ? Outcome{} : OutcomeOf(Outcome::Kind::CannotWrite, status.message, file));
}

void CZEP_VIdedaDlg::run(const SpotAction& action) {
    if (EndsRecording(action.command)) advanced_.stopRecording();
    const auto step = static_cast<std::size_t>(action.arg0);
    const auto small = static_cast<std::uint8_t>(action.arg0);
    switch (action.command) {
    case SpotCommand::None:
        break;
    case SpotCommand::StartMove:
        shell_.startMove();
        break;
    case SpotCommand::SaveCurrentProfile: {
        const FileStatus saved = controller_.profiles().saveCurrentProfile();
        reportSettingsFile(saved);
        tellSaved(BandOperation::Save, saved, controller_.files().settingsFile());
        break;
    }
    case SpotCommand::ImportSettings: {
        const Outcome imported = controller_.profiles().importSettings();
        reportFile(imported);
        tell(BandOperation::ImportSettings, imported);
        break;
    }
    case SpotCommand::ExportSettings: {
        const Outcome exported = controller_.profiles().exportSettings();
        reportFile(exported);
        tell(BandOperation::ExportSettings, exported);
        break;
    }
    case SpotCommand::OpenFunctionMenu:
        popups_.openFunctionMenu(action.arg0);
        break;
    case SpotCommand::SetWheelStatus:
        edit(controller_.profiles().edit(setWheelStatus, action.arg0));
        break;
    case SpotCommand::ToggleDpiStep:
        edit(controller_.profiles().edit(toggleDpiStep, step));
        break;
    case SpotCommand::SelectDpiStep:
        edit(controller_.profiles().edit(selectDpiStep, step));
        break;
    case SpotCommand::SetDpiSet:
        edit(controller_.profiles().edit(setDpiSet, step, static_cast<std::uint8_t>(action.arg1)));
        break;
    case SpotCommand::ImportMacros: {
        const Outcome imported = controller_.macros().importMacros();
        reportFile(imported);
        tell(BandOperation::ImportMacros, imported);
        break;
    }
    case SpotCommand::ExportMacros: {
        const Outcome exported = controller_.macros().exportMacros();
        reportFile(exported);
        tell(BandOperation::ExportMacros, exported);
        break;
    }
    case SpotCommand::AddMacro:
        advanced_.addMacro();
        break;
    case SpotCommand::DeleteMacro:
        controller_.macros().deleteMacro();
        break;
    case SpotCommand::ToggleRecording:
        advanced_.toggleRecording();
        break;
    case SpotCommand::SaveMacroSettings: {
        const FileStatus saved = advanced_.saveMacroSettings();
        reportMacroFile(saved);
        tellSaved(BandOperation::SaveMacros, saved,
                  controller_.files().userMacroFile(controller_.language()));
        break;
    }
    case SpotCommand::ToggleLooping:
        controller_.macros().toggleLooping();
        break;
    case SpotCommand::ToggleMacroMode:
        edit(controller_.profiles().edit(toggleMacroMode));
        break;
    case SpotCommand::SetDpiSpeed:
        edit(controller_.profiles().edit(setDpiSpeed, small));
        break;
    case SpotCommand::SetWheelSpeed:
        edit(controller_.profiles().edit(setWheelSpeed, small));
        break;
    case SpotCommand::SetFireTimeFromSlider:
        edit(controller_.profiles().edit(setFireTimeFromSlider,
                                         static_cast<std::uint32_t>(std::max(action.arg0, 0)),
                                         static_cast<std::uint32_t>(std::max(action.arg1, 0))));
        break;
    case SpotCommand::IncreaseFireTime:
        edit(controller_.profiles().edit(increaseFireTime));
        break;
    case SpotCommand::DecreaseFireTime:
        edit(controller_.profiles().edit(decreaseFireTime));
        break;
    case SpotCommand::SetLedStatus:
        edit(controller_.profiles().edit(setLedStatus, small));
        break;
    case SpotCommand::HideToTray:
        reportSettingsFile(shell_.commands().revertAndHideToTray().dpiLevelKept);
        break;
    case SpotCommand::ApplySettings: {
        const Outcome applied = controller_.profiles().applyCurrentProfile();
        reportApplied(applied.applied);
        tell(BandOperation::Apply, applied);
        break;
    }
    case SpotCommand::SelectProfile:
        controller_.profiles().selectProfile(action.arg0);
        break;
    case SpotCommand::Minimise:
        shell_.commands().minimise();
        break;
    case SpotCommand::Close:
        close();
        break;
    case SpotCommand::ResetAllProfiles: {
        const Outcome reset = controller_.profiles().factoryReset();
        if (reset.reset) reportReset(*reset.reset);
        tell(BandOperation::FactoryReset, reset);
        break;
    }
    case SpotCommand::SwitchLanguage:
        reportSettingsFile(controller_.profiles().switchLanguage(small));
        break;
    }
    page_.refresh();
}

// ---------------------------------------------------------------------------
// Controller events

void CZEP_VIdedaDlg::settingsChanged() {
    if (!starting_) page_.refresh();
    // A choice in a field's popup, made from the keyboard, changes the field it came from.
    if (const auto focused = focusedSpot()) NotifySpotChanged(*this, *focused);
}

void CZEP_VIdedaDlg::dpiStepChangedByMouse(std::size_t) {
    page_.refreshLater();
}

void CZEP_VIdedaDlg::usbSpeedChangedByMouse(std::uint8_t) {
    page_.refreshLater();
}

void CZEP_VIdedaDlg::mouseChangeNotSaved(const std::string& reason) {
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            reportFile(OutcomeOf(Outcome::Kind::CannotWrite, reason, controller_.files().settingsFile()));
        },
        Qt::QueuedConnection);
}

void CZEP_VIdedaDlg::macrosChanged() {
    advanced_.macrosChanged();
    if (!starting_) page_.refresh();
}

// The title and the tray menu follow through the shell commands.
void CZEP_VIdedaDlg::languageSwitched(LanguageFlag language) {
    if (!page_.loadLayouts(prompts_)) {
        exitDriver();
        return;
    }
    shell_.languageSwitched(language);
    advanced_.languageChanged(page_.font());
    page_.refresh();
    NotifySpotsChanged(*this); // every name is in the other language now
}

} // namespace tq580::gui
