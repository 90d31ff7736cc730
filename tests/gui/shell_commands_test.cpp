// The tray icon and the window commands on the offscreen platform, over a
// plain window and the real controller against tq580-emu: the tray menu in
// both languages, what clicks on the icon do, hiding with and without a tray,
// Exit Driver and the mouse's removal ending the event loop with status 0.
#include "app/controller.h"
#include "gui/about_dlg.h"
#include "gui/shell_commands.h"
#include "gui/tray_icon.h"
#include "gui/zep_menu.h"
#include "tests/common/emu_process.h"
#include "tests/common/scripted_prompts.h"
#include "tests/common/temp_folder.h"
#include "tests/common/window_program.h"

#include <gtest/gtest.h>

#include <optional>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QSignalSpy>
#include <QTimer>

#include <chrono>
#include <mutex>
#include <thread>

namespace tq580 {
namespace {

namespace fs = std::filesystem;
// Folder with the built program and tq580-emu; SetUp copies it into each test's temp folder, so
// every controller works on its own copy of the program files.
const fs::path kProgramDir = TQ580_PROGRAM_DIR;

// One QApplication for the whole test binary. It is made before the first test and deleted after
// the last, because the tray, menus and widgets below need it to exist.
class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // argc and argv are static because QApplication keeps references to them for its whole
        // life, so they must outlive SetUp.
        static int argc = 1;
        static char name[] = "shell_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        // With this off, closing a last window (such as the no-tray notice) cannot quit the
        // application, so a status of 0 from runEventLoop comes only from the program's own exit
        // path.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

  private:
    QApplication* app_ = nullptr;
};
// Registering at namespace scope makes gtest run SetUp before any test. gtest takes ownership of
// the environment object.
[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// ---------------------------------------------------------------------------
// The tray icon alone

// A plain icon: the tray shows nothing without one.
QIcon TestIcon() {
    // A solid pixmap; its colour only has to make the icon non-null.
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkCyan);
    return QIcon(pixmap);
}

// One row of the language table: the flag to load, the two entries' expected texts, and the
// command id each entry emits through commandTriggered.
struct MenuCase {
    LanguageFlag language;
    const char* show;
    int showId;
    const char* exit;
    int exitId;
};

TEST(TrayIcon, MenuTextsAndCommandsInBothLanguages) {
    // Flag 0 gives the Chinese texts and ids, while 1 and 2 both give the English ones. The
    // Chinese show text keeps its trailing spaces, because the texts are compared exactly.
    const MenuCase cases[] = {
        {1, "Show Window", 32801, "Exit Driver", 32800},
        {0, "显示窗口   ", 32837, "关闭驱动", 32838},
        {2, "Show Window", 32801, "Exit Driver", 32800},
    };
    // One tray serves every row, so each loadMenu must replace the previous entries rather than
    // add to them; the size check of two proves this.
    gui::TrayIcon tray(TestIcon(), gui::TrayClicks::DoubleClick);
    QSignalSpy shows(&tray, &gui::TrayIcon::showWindowRequested);
    QSignalSpy exits(&tray, &gui::TrayIcon::exitDriverRequested);
    // ids records the numeric command of each triggered entry; shows and exits record the signals
    // those commands become.
    QSignalSpy ids(&tray.menu(), &gui::CZepMenu::commandTriggered);
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(int(c.language));
        tray.loadMenu(c.language);
        const QList<QAction*> actions = tray.menu().actions();
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(actions[0]->text(), QString::fromUtf8(c.show));
        EXPECT_EQ(actions[1]->text(), QString::fromUtf8(c.exit));
        // The spies are cleared for each row, so the counts and the ids[0] and ids[1] indices
        // below refer to this row only.
        shows.clear();
        exits.clear();
        ids.clear();
        // The first entry must raise only showWindowRequested; the second then raises
        // exitDriverRequested, and both ids arrive in trigger order.
        actions[0]->trigger();
        EXPECT_EQ(shows.size(), 1);
        EXPECT_EQ(exits.size(), 0);
        actions[1]->trigger();
        EXPECT_EQ(exits.size(), 1);
        ASSERT_EQ(ids.size(), 2);
        EXPECT_EQ(ids[0][0].toInt(), c.showId);
        EXPECT_EQ(ids[1][0].toInt(), c.exitId);
    }
    // Both ids of a row act whichever language is loaded; others do nothing.
    shows.clear();
    exits.clear();
    // The last row left the English menu loaded, so 32837 and 32838 acting here shows that
    // runCommand does not depend on which texts are loaded.
    for (int id : {32801, 32837, 32800, 32838, 32780, 0, -1})
        tray.runCommand(id);
    // One show comes from 32801 and one from 32837; likewise, 32800 and 32838 give the two exits.
    EXPECT_EQ(shows.size(), 2);
    EXPECT_EQ(exits.size(), 2);
}

TEST(TrayIcon, ClicksThatShowTheWindow) {
    // In DoubleClick mode only a double click shows the window. In SingleActivation mode both a
    // Trigger and a double click do; Context and Unknown never do.
    struct Case {
        gui::TrayClicks clicks;
        QSystemTrayIcon::ActivationReason reason;
        bool shows;
    };
    const Case cases[] = {
        {gui::TrayClicks::DoubleClick, QSystemTrayIcon::DoubleClick, true},
        {gui::TrayClicks::DoubleClick, QSystemTrayIcon::Trigger, false}, // a single left click
        {gui::TrayClicks::DoubleClick, QSystemTrayIcon::Context, false},
        {gui::TrayClicks::DoubleClick, QSystemTrayIcon::MiddleClick, false},
        {gui::TrayClicks::SingleActivation, QSystemTrayIcon::Trigger, true},
        {gui::TrayClicks::SingleActivation, QSystemTrayIcon::DoubleClick, true},
        {gui::TrayClicks::SingleActivation, QSystemTrayIcon::Context, false},
        {gui::TrayClicks::SingleActivation, QSystemTrayIcon::Unknown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.reason));
        // Each case gets a fresh tray in its own mode. activate is called directly, so the icon
        // never has to be added to a real tray.
        gui::TrayIcon tray(TestIcon(), c.clicks);
        QSignalSpy shows(&tray, &gui::TrayIcon::showWindowRequested);
        tray.activate(c.reason);
        EXPECT_EQ(shows.size(), c.shows ? 1 : 0);
    }
}

// The expected sequence: add(0) gives the Chinese tooltip; add(1) while present keeps it; after
// removeTrayIcon, add(1) takes the English one.
TEST(TrayIcon, TooltipIsTakenWhenTheIconIsFirstAdded) {
    gui::TrayIcon tray(TestIcon(), gui::TrayClicks::DoubleClick);
    EXPECT_FALSE(tray.present());
    tray.addTrayIcon(0);
    EXPECT_TRUE(tray.present());
    EXPECT_EQ(tray.toolTip(), QString::fromUtf8("TQ580 宏编程电竞鼠标"));
    // A second add while the icon is present does not retake the tooltip from the new language.
    tray.addTrayIcon(1);
    EXPECT_EQ(tray.toolTip(), QString::fromUtf8("TQ580 宏编程电竞鼠标"));
    tray.removeTrayIcon();
    EXPECT_FALSE(tray.present());
    tray.addTrayIcon(1);
    EXPECT_EQ(tray.toolTip(), QStringLiteral("TQ580 GAMING MOUSE"));
}

// ---------------------------------------------------------------------------
// The window commands against the emulated mouse

// Every feature report the program tried to send, whether the mouse took it
// or not (the emulator logs only those it took).
struct SentReports {
    // Guards both vectors. Reports can be sent from another thread while the test reads them, as
    // the polling in start shows.
    std::mutex mutex;
    // hex and delivered are pushed together under one lock, so index i in both describes the same
    // report.
    std::vector<std::string> hex;
    std::vector<bool> delivered;
    // Each byte becomes two upper-case hex digits and a space; for example {0x0A, 0xFF} gives "0A
    // FF ". kHostExit and the emulator-log search in the exit test match this format.
    void add(std::span<const std::uint8_t> report, bool ok) {
        std::string text;
        for (std::uint8_t b : report) {
            char byte[4];
            // Room for two digits, the space and the terminator.
            std::snprintf(byte, sizeof byte, "%02X ", b);
            text += byte;
        }
        // The text is built before the lock is taken, so the lock covers only the two pushes.
        std::lock_guard lock(mutex);
        hex.push_back(text);
        delivered.push_back(ok);
    }
};

// Wraps a real handle so that every feature report is recorded with its result, failures included.
// Reads and cancel pass straight through.
class RecordingHandle final : public HidHandle {
  public:
    RecordingHandle(std::unique_ptr<HidHandle> inner, std::shared_ptr<SentReports> sent)
        : inner_(std::move(inner)), sent_(std::move(sent)) {}
    bool sendFeatureReport(std::span<const std::uint8_t> report) override {
        // The send goes first, so the flag recorded is the real outcome and the caller gets the
        // same result it would without the wrapper.
        const bool ok = inner_->sendFeatureReport(report);
        sent_->add(report, ok);
        return ok;
    }
    int readInputReport(std::span<std::uint8_t> buffer) override { return inner_->readInputReport(buffer); }
    void cancel() override { inner_->cancel(); }

  private:
    std::unique_ptr<HidHandle> inner_;
    std::shared_ptr<SentReports> sent_;
};

// Puts a RecordingHandle around every handle the inner bus opens. All of them share one
// SentReports, so reports from all handles go into one list.
class RecordingBus final : public HidBus {
  public:
    RecordingBus(std::unique_ptr<HidBus> inner, std::shared_ptr<SentReports> sent)
        : inner_(std::move(inner)), sent_(std::move(sent)) {}
    std::vector<HidCollectionInfo> enumerate() override { return inner_->enumerate(); }
    std::unique_ptr<HidHandle> open(const HidCollectionInfo& collection, HidAccess access) override {
        auto handle = inner_->open(collection, access);
        // A failed open stays null, so the controller sees the same failure as without the
        // wrapper.
        if (!handle) return nullptr;
        return std::make_unique<RecordingHandle>(std::move(handle), sent_);
    }
    // Device events go to the inner bus unchanged; the plug and unplug tests rely on the
    // controller receiving them.
    void setEventHandler(EventHandler handler) override { inner_->setEventHandler(std::move(handler)); }

  private:
    std::unique_ptr<HidBus> inner_;
    std::shared_ptr<SentReports> sent_;
};

// The desktop's pointer speed; notes whether the tray icon was still there
// when the speed went back to the default.
class NotingDesktop final : public DesktopPointer {
  public:
    // Returns whatever was last set, starting from 4, so a restore to 10 shows up as a change.
    std::optional<int> pointerSpeed() override { return speed; }
    bool setPointerSpeed(int s) override {
        speed = s;
        // onSpeed runs inside the set, at the moment of the restore; this is how the fixture
        // samples tray presence at that instant.
        if (onSpeed) onSpeed(s);
        return true;
    }
    // A fixed value and a setter that always succeeds; only the pointer speed is checked here.
    std::optional<int> wheelScrollLines() override { return 3; }
    bool setWheelScrollLines(int) override { return true; }
    int speed = 4;
    std::function<void(int)> onSpeed;
};

// Prefix of the host-exit report as SentReports writes it, trailing space included. It is matched
// with starts_with, so any later bytes are ignored.
constexpr const char* kHostExit = "07 20 00 00 ";

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::CopyProgramFolder(kProgramDir, folder.path());

        emu = std::make_unique<test::EmulatorProcess>((kProgramDir / "tq580-emu").string());
        ControllerParts parts;
        // The controller opens its bus through this. If the emulator does not answer, it fills in
        // the error text and returns null.
        parts.openBus = [this](std::string& error) -> std::unique_ptr<HidBus> {
            auto bus = emu->connect();
            if (!bus) {
                error = "tq580-emu does not answer";
                return nullptr;
            }
            return std::make_unique<RecordingBus>(std::move(bus), sent);
        };
        parts.clock = std::make_unique<SteadyClock>();
        auto desk = std::make_unique<NotingDesktop>();
        // Keeps a raw pointer before ownership moves into the parts.
        desktop = desk.get();
        parts.desktop = std::move(desk);
        parts.launcher = std::make_unique<test::NoLauncher>();
        // The text the About box shows once the program is running; AboutBoxFromTheSystemMenu
        // checks it.
        parts.threadPriority = [] { return std::string("nice -10 for the input reader and the player"); };
        controller =
            std::make_unique<Controller>(ProgramFiles::Portable(folder.path()), std::move(parts), prompts);

        window = std::make_unique<QWidget>();
        window->resize(320, 200);
        tray = std::make_unique<gui::TrayIcon>(TestIcon(), gui::TrayClicks::DoubleClick);
        shell = std::make_unique<gui::ShellCommands>(*window, *controller, tray.get());
        // Availability is read from the fixture's flag at each ask, so a test can change it
        // between hides.
        shell->setTrayAvailable([this] { return trayAvailable; });
        // Records presence only when the speed is set to 10. If that restore never happens,
        // trayAtPointerReset stays empty.
        desktop->onSpeed = [this](int s) {
            if (s == 10) trayAtPointerReset = tray->present();
        };
    }
    void TearDown() override {
        // The shell goes first because it holds the window, controller and tray. The emulator goes
        // last, after everything that talks to it.
        shell.reset();
        tray.reset();
        window.reset();
        controller.reset();
        emu.reset();
    }

    // Start-up as the window does it, up to the icon.
    void start() {
        // startUp must already be done when it returns here.
        ASSERT_TRUE(controller->session().startUp().done());
        // The start's release step comes after startUp: what a test counts
        // from here on is its own.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls every 5 ms until the recorded count reaches the total that the next line asserts.
        // It gives up after 10 s, so a stuck start fails that assertion instead of hanging.
        while (sentHex().size() < 15u + 2u && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(sentHex().size(), 15u + 2u) << "the start's push and release step";
        // Menu in the controller's language, then the icon, then the window: each test begins with
        // the icon present and the window shown.
        tray->loadMenu(controller->language());
        shell->addTrayIcon();
        shell->showMainWindow();
    }

    // Runs the event loop until something ends it (at most 20 s: a bound on
    // a broken build). Its exit status, or -1 when nothing ended it.
    int runEventLoop() {
        // The timer lives in this frame. When it fires, exit(-1) gives a status of -1, distinct
        // from the 0 of a clean end and the 7 that ArrivalWhileConnectedDoesNothing uses.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        limit.start(20'000);
        // exec blocks here. Tests queue their action with a single-shot timer beforehand, so the
        // action runs inside the loop.
        return QApplication::exec();
    }

    // Returns a copy made under the lock, so the caller can read it while sends go on.
    std::vector<std::string> sentHex() {
        std::lock_guard lock(sent->mutex);
        return sent->hex;
    }

    // What every end of the program leaves: icon gone before the pointer
    // speed is restored, window hidden, HostExit the last report sent.
    void expectEndedAsExitDriverEnds() {
        EXPECT_TRUE(shell->exiting());
        EXPECT_FALSE(tray->present());
        // optional(false) means the restore happened and the icon was already gone at that moment.
        EXPECT_EQ(trayAtPointerReset, std::optional<bool>(false));
        EXPECT_EQ(desktop->speed, 10);
        EXPECT_FALSE(window->isVisible());
        const auto hex = sentHex();
        ASSERT_FALSE(hex.empty());
        EXPECT_TRUE(hex.back().starts_with(kHostExit)) << hex.back();
    }

    // Declared first, so it is destroyed last, after the emulator that runs from the copied
    // folder.
    test::TempFolder folder;
    test::ScriptedPrompts prompts;
    // Shared with every RecordingHandle, so the record outlives any handle the controller drops.
    std::shared_ptr<SentReports> sent = std::make_shared<SentReports>();
    std::unique_ptr<test::EmulatorProcess> emu;
    NotingDesktop* desktop = nullptr;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<gui::TrayIcon> tray;
    std::unique_ptr<gui::ShellCommands> shell;
    // Tests set this false to stand for a desktop with no tray.
    bool trayAvailable = true;
    std::optional<bool> trayAtPointerReset;
};

TEST_F(ShellTest, ExitDriverRemovesTheIconFirstSendsHostExitAndEndsWithZero) {
    start();
    ASSERT_TRUE(tray->present());
    // Queued so it runs once exec has started. QCoreApplication::exit does nothing while no event
    // loop is running.
    QTimer::singleShot(0, tray.get(), [this] { tray->menu().actions()[1]->trigger(); });
    EXPECT_EQ(runEventLoop(), 0);
    expectEndedAsExitDriverEnds();
    // Counted after the end, so the commands that follow can be shown to send nothing.
    const std::size_t sentBefore = sentHex().size();
    // The emulator logs only reports it took, so finding the entry here shows the host-exit report
    // reached the mouse.
    EXPECT_NE(test::ReadAll(emu->logFile()).find("\"hex\":\"07 20 00 00"), std::string::npos);
    // Later commands do nothing.
    shell->showMainWindow();
    // A second exitDriver after the end must neither send nor show anything.
    shell->exitDriver();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(sentHex().size(), sentBefore);
}

// Unplugging the mouse while the window is shown (false) or hidden (true).
class UnplugTest : public ShellTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UnplugTest, RemovingTheMouseEndsTheProgramLikeExitDriver) {
    const bool hidden = GetParam();
    start();
    if (hidden) shell->hideToTray();
    EXPECT_EQ(window->isVisible(), !hidden);
    // 0 is the status of the emulator's control command, meaning the unplug was carried out.
    ASSERT_EQ(emu->ctl({"unplug"}), 0);
    EXPECT_EQ(runEventLoop(), 0);
    // The host-exit report is sent even though the mouse has gone (it cannot
    // be delivered, so the emulator does not log it).
    expectEndedAsExitDriverEnds();
    // After the removal the session no longer reports a connection.
    EXPECT_FALSE(controller->session().connected());
}
INSTANTIATE_TEST_SUITE_P(ShownOrHidden, UnplugTest, ::testing::Bool());

TEST_F(ShellTest, ArrivalWhileConnectedDoesNothing) {
    start();
    const std::size_t before = sentHex().size();
    ASSERT_EQ(emu->ctl({"plug"}), 0);
    // Ends the loop with 7 after 200 ms, giving the arrival time to reach the controller. A status
    // of 7 shows that the plug itself did not end the loop.
    QTimer::singleShot(200, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(runEventLoop(), 7);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(tray->present());
    EXPECT_EQ(sentHex().size(), before);
}

// Hiding never leaves the window to a minimise the compositor may ignore:
// with or without a tray it is unmapped. Without a tray the first hide says
// once how to get it back.
// The program makes its tray icon after the window's first frame; a hide
// before that makes it then, with the menu of the language in force.
TEST_F(ShellTest, AHideBeforeTheTrayIconIsMadeMakesItOnceWithItsMenu) {
    start();
    // Built without a tray, so the first hide has to call the maker set below.
    gui::ShellCommands later(*window, *controller);
    std::unique_ptr<gui::TrayIcon> made;
    int makes = 0;
    // The maker counts its calls and hands the new tray back through setTray. The loop's second
    // hide checks that it is not called again.
    later.setTrayMaker([&] {
        ++makes;
        made = std::make_unique<gui::TrayIcon>(TestIcon(), gui::TrayClicks::DoubleClick);
        later.setTray(made.get());
    });
    later.setTrayAvailable([] { return true; });
    later.showMainWindow();
    // Showing the window alone does not make the tray.
    EXPECT_EQ(makes, 0);
    for (int hide = 1; hide <= 2; ++hide) {
        SCOPED_TRACE(hide);
        later.hideToTray();
        EXPECT_EQ(makes, 1);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->present());
        EXPECT_EQ(later.noTrayNotice(), nullptr);
        ASSERT_EQ(made->menu().actions().size(), 2);
        // The made tray already has its menu, although the test never called loadMenu on it.
        EXPECT_EQ(made->menu().actions().value(1)->text(), QStringLiteral("Exit Driver"));
        // A double click on the made tray shows the window again, ready for the next hide.
        made->activate(QSystemTrayIcon::DoubleClick);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(ShellTest, HideAndShowWithAndWithoutATray) {
    start();
    const QSize normal = window->size();
    int notices = 0;
    // Tray, then no tray twice. The notice appears only on the first no-tray hide, so notices ends
    // at 1.
    for (const bool withTray : {true, false, false}) {
        SCOPED_TRACE(withTray ? "tray" : "no tray");
        trayAvailable = withTray;
        shell->hideToTray();
        EXPECT_FALSE(window->isVisible());
        if (QWidget* notice = shell->noTrayNotice()) {
            ++notices;
            EXPECT_FALSE(withTray);
            EXPECT_TRUE(notice->isVisible());
            EXPECT_FALSE(notice->isModal());
            const QString text = qobject_cast<QMessageBox*>(notice)->text();
            EXPECT_TRUE(text.contains(QStringLiteral("tq580"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Exit Driver"))) << text.toStdString();
            notice->close();
            // Runs any deleteLater posted by closing the notice before the next hide.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // The icon added in start stays present while the flag is false; the flag changes only
        // what hiding does.
        EXPECT_TRUE(tray->present());
        tray->activate(QSystemTrayIcon::Trigger); // a single click does nothing
        EXPECT_FALSE(window->isVisible());
        tray->activate(QSystemTrayIcon::DoubleClick);
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isMinimized());
        EXPECT_EQ(window->size(), normal);
    }
    EXPECT_EQ(notices, 1);
    // minimise only minimises; the Show entry of the tray menu restores the window from that
    // state.
    shell->minimise();
    EXPECT_TRUE(window->isMinimized());
    tray->menu().actions()[0]->trigger();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ShellTest, HideSpotDropsUnappliedEditsCloseKeepsThem) {
    start();
    const std::int32_t applied = controller->settings().fireTime;
    // Picks a value different from the applied one (120 when it is 100, otherwise 100), so the
    // edit reports a change.
    ASSERT_TRUE(controller->profiles().edit(setFireTime, applied == 100 ? 120 : 100).changed);
    const std::int32_t edited = controller->settings().fireTime;
    shell->hideToTray();
    // A plain hide keeps the unapplied edit.
    EXPECT_EQ(controller->settings().fireTime, edited);
    shell->showMainWindow();
    EXPECT_TRUE(shell->revertAndHideToTray());
    // revertAndHideToTray put back the applied value and hid the window.
    EXPECT_EQ(controller->settings().fireTime, applied);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ShellTest, LanguageSwitchReloadsMenuAndTitleButKeepsTheTooltip) {
    start();
    const LanguageFlag started = controller->language();
    const QString tooltip = tray->toolTip();
    // Switches away from the start language and back, so both languages are checked whatever the
    // copied settings start with. A flag of 0 gives the Chinese texts; any other flag gives the
    // English ones.
    for (const LanguageFlag to : {LanguageFlag(started == 0 ? 1 : 0), started}) {
        EXPECT_TRUE(controller->profiles().switchLanguage(to));
        EXPECT_EQ(window->windowTitle(),
                  to != 0 ? QStringLiteral("TQ580 GAMING MOUSE") : QString::fromUtf8("TQ580 宏编程电竞鼠标"));
        EXPECT_EQ(tray->menu().actions()[0]->text(),
                  to != 0 ? QStringLiteral("Show Window") : QString::fromUtf8("显示窗口   "));
        shell->hideToTray();
        // The tooltip taken at the first add stays the same through every switch and hide.
        EXPECT_EQ(tray->toolTip(), tooltip);
        shell->showMainWindow();
    }
}

// The About box says which priority the macro player has once it runs.
TEST_F(ShellTest, AboutBoxFromTheSystemMenu) {
    // The first pass runs before start, with no priority line; the second runs after start, when
    // the line should show the threadPriority text.
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "running" : "before the start");
        if (running) start();
        QMenu& menu = shell->systemMenu();
        ASSERT_EQ(menu.actions().size(), 2);
        EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("&About ZEP_VIdeda..."));
        QString title;
        QString line;
        std::optional<QString> priority;
        // Triggering the entry blocks in the About box's modal loop. This queued call runs inside
        // that loop, reads the labels and accepts the box so the trigger returns. With no modal
        // up, it returns and the checks below fail.
        QTimer::singleShot(0, [&] {
            auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (about == nullptr) return;
            title = about->windowTitle();
            if (auto* label = about->findChild<QLabel*>(QStringLiteral("aboutLine"))) line = label->text();
            if (auto* label = about->findChild<QLabel*>(QStringLiteral("aboutPriority")))
                priority = label->text();
            about->accept();
        });
        menu.actions()[0]->trigger();
        EXPECT_EQ(title, QStringLiteral("About ZEP_VIdeda"));
        EXPECT_EQ(line, QStringLiteral("ZEP_VIdeda Version 1.0"));
        if (running) {
            EXPECT_EQ(priority.value_or(QStringLiteral("(no line)")),
                      QStringLiteral("Macro timing: nice -10 for the input reader and the player"));
        } else {
            EXPECT_FALSE(priority.has_value());
        }
        // Closing the About box must not begin the exit.
        EXPECT_FALSE(shell->exiting());
    }
}

// Without a tray the window's own menu is the way out: Exit Driver in the
// language in force, ending the program as the tray's item does.
TEST_F(ShellTest, ExitDriverFromTheWindowsOwnMenuInBothLanguages) {
    start();
    QMenu& menu = shell->systemMenu();
    const LanguageFlag started = controller->language();
    // The same QMenu reference is reused across switches, so its second entry must follow each
    // switch in place.
    for (const LanguageFlag to : {LanguageFlag(started == 0 ? 1 : 0), started}) {
        EXPECT_TRUE(controller->profiles().switchLanguage(to));
        ASSERT_EQ(menu.actions().size(), 2);
        EXPECT_EQ(menu.actions()[1]->text(),
                  to != 0 ? QStringLiteral("Exit Driver") : QString::fromUtf8("关闭驱动"));
    }
    // Queued to run inside exec, as in the tray's Exit Driver test.
    QTimer::singleShot(0, &menu, [&menu] { menu.actions()[1]->trigger(); });
    EXPECT_EQ(runEventLoop(), 0);
    EXPECT_TRUE(shell->exiting());
    EXPECT_FALSE(tray->present());
    const auto hex = sentHex();
    ASSERT_FALSE(hex.empty());
    // The host-exit report is the last one sent, as it is when the tray's item ends the program.
    EXPECT_TRUE(hex.back().starts_with(kHostExit)) << hex.back();
}

} // namespace
} // namespace tq580
