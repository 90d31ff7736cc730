// The macro editor and recorder on the real window's advanced page: the four
// controls, the context menu and the delay editor driven with QTest, the
// recorder fed by the fake key capture, checked against the lines shown, the
// macro file after a save and, end to end, what tq580-emu plays.
#include "gui/advanced_page_controls.h"
#include "gui/menu_dlg.h"
#include "gui/sub_menu_dlg.h"
#include "gui/zep_menu.h"
#include "macros/key_table.h"
#include "macros/macro_editor.h"
#include "macros/macro_files.h"
#include "platform/input/x11_key_capture.h"
#include "skin/main_spots.h"
#include "tests/common/fake_key_capture.h"
#include "tests/common/xvfb_server.h"
#include "tests/gui/window_rig.h"
#include "tests/input/other_x_client.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

#include <functional>
#include <initializer_list>
#include <thread>

namespace tq580 {
namespace {

namespace fs = std::filesystem;
using test::FakeKeyCapture;

constexpr std::uint8_t kVkA = 65;
constexpr std::uint8_t kVkB = 66;
constexpr std::uint8_t kVkEsc = 27;
constexpr std::uint8_t kUsageA = 4;
constexpr std::uint8_t kUsageB = 5;
constexpr std::uint8_t kUsageEsc = 41;

// The lines a macro shows, from its record.
std::vector<std::string> LinesOf(const MacroRecord& record) {
    std::vector<std::string> lines;
    for (int k = 0; k < record.eventCount; ++k) {
        if (k > 0) lines.push_back(DelayLineText(record.events[static_cast<std::size_t>(k - 1)].delayMs));
        lines.push_back(EventLineText(record.events[static_cast<std::size_t>(k)]));
    }
    return lines;
}

std::vector<MacroEvent> EventsOf(const MacroRecord& record) {
    return {record.events.begin(), record.events.begin() + record.eventCount};
}

// What the macro file keeps of a macro.
void ExpectSameMacro(const MacroRecord& saved, const MacroRecord& memory) {
    EXPECT_EQ(saved.name, memory.name);
    EXPECT_EQ(saved.looping, memory.looping);
    EXPECT_EQ(saved.loopCount, memory.loopCount);
    EXPECT_EQ(EventsOf(saved), EventsOf(memory));
}

// A move of the pointer to `at`, as the window system reports it to a window
// that tracks the mouse.
void MoveTo(QWidget& widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

// Waits (bounded) until `done` holds, processing the window's events.
template <typename Done> bool WaitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QTest::qWait(5);
    return done();
}

class MacroPageTest : public test::WindowRig {
  protected:
    // Starts with `capture` as the system-wide capture and opens the advanced page.
    void startOnAdvancedPage(const gui::FunctionMenuFactory& menus = {}) {
        auto fake = std::make_unique<FakeKeyCapture>();
        capture = fake.get();
        std::vector<std::unique_ptr<KeyCapture>> captures;
        captures.push_back(std::move(fake));
        start(menus, std::move(captures));
        click(main(main_spot::AdvancedTab));
        ASSERT_NE(controls(), nullptr);
    }

    gui::AdvancedPageControls* controls() const { return window->advanced().controls(); }
    gui::CEditableListBox& eventList() const { return *controls()->eventList(); }
    std::vector<std::string> shownLines() const { return eventList().lines(); }
    const MacroRecord& macro(int m) const {
        return controller->macros().store().userMacros[static_cast<std::size_t>(m)];
    }

    void selectMacro(int row) {
        QListWidget* list = controls()->macroList();
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_EQ(list->currentRow(), row);
    }

    // A right-click on `line` of the event list (a line past the end: below the last).
    void rightClickLine(int line) {
        QListWidget& list = eventList();
        const int h = list.visualItemRect(list.item(0)).height();
        const QPoint at(10, line * h + h / 2);
        QTest::mouseClick(list.viewport(), Qt::RightButton, {}, at);
    }

    // Chooses the item at `path` of the open context menu; false when the menu
    // is not open or has no such item.
    bool choose(std::initializer_list<const char*> path) {
        QMenu* menu = window->advanced().eventMenu();
        if (menu == nullptr || !menu->isVisible()) return false;
        QAction* found = nullptr;
        for (const char* text : path) {
            if (menu == nullptr) return false;
            found = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == QString::fromUtf8(text)) found = action;
            if (found == nullptr) return false;
            menu = found->menu();
        }
        found->trigger();
        window->advanced().eventMenu()->hide();
        return true;
    }

    // Types `text` into the open delay editor and ends the edit with `key`.
    void typeDelay(const QString& text, Qt::Key key) {
        gui::CEditHelper* editor = eventList().lineEditor();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Backspace);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, key);
    }

    // The user macros of the macro file.
    std::vector<MacroRecord> savedMacros() const {
        MacroStore saved;
        LoadUserMacros(saved, folder.path() / "Macro_EN.dat", {});
        return {saved.userMacros.begin(), saved.userMacros.begin() + std::max<int>(saved.userMacroCount, 0)};
    }

    // Labels the page paints now, by hot spot.
    std::string labelOf(int advancedSpot) const {
        const HotSpot& spot = advanced(advancedSpot);
        for (const PaintStep& step : window->page().paintPlan()) {
            if (step.kind == PaintKind::Text && step.rect.y >= spot.y && step.rect.y < spot.y + spot.height &&
                step.rect.x >= spot.x && step.rect.x < spot.x + spot.width)
                return step.text;
        }
        return {};
    }

    FakeKeyCapture* capture = nullptr;
};

TEST_F(MacroPageTest, EditorOperationsShowTheirLinesAndOnlySaveWritesTheFile) {
    startOnAdvancedPage();
    const auto fileBefore = test::ReadAll(folder.path() / "Macro_EN.dat");
    QListWidget* list = controls()->macroList();
    ASSERT_EQ(list->count(), 6);

    // Selecting a macro shows its name and its lines.
    selectMacro(2);
    EXPECT_EQ(controls()->macroNameEdit()->text().toStdString(), macro(2).name);
    EXPECT_EQ(shownLines(), LinesOf(macro(2)));
    EXPECT_FALSE(shownLines().empty());

    // A new name is added and selected with an empty list; the same name again only selects it.
    controls()->macroNameEdit()->clear();
    QTest::keyClicks(controls()->macroNameEdit(), QStringLiteral("Mine"));
    click(advanced(advanced_spot::AddMacro));
    ASSERT_EQ(list->count(), 7);
    EXPECT_EQ(list->item(6)->text(), QStringLiteral("Mine"));
    EXPECT_EQ(list->currentRow(), 6);
    EXPECT_TRUE(shownLines().empty());
    click(advanced(advanced_spot::AddMacro));
    EXPECT_EQ(list->count(), 7);

    // Looping on: the repeat count takes typing; a count above 65535 is stored as 65535.
    EXPECT_FALSE(controls()->loopCountEdit()->isEnabled());
    click(advanced(advanced_spot::Looping));
    EXPECT_TRUE(controls()->loopCountEdit()->isEnabled());
    controls()->loopCountEdit()->clear();
    QTest::keyClicks(controls()->loopCountEdit(), QStringLiteral("100000"));
    EXPECT_EQ(test::ReadAll(folder.path() / "Macro_EN.dat"), fileBefore); // edits stay in memory
    click(advanced(advanced_spot::SaveMacroSettings));
    EXPECT_EQ(controls()->loopCountEdit()->text(), QStringLiteral("65535"));
    std::vector<MacroRecord> saved = savedMacros();
    ASSERT_EQ(saved.size(), 7u);
    EXPECT_EQ(saved[6].name, "Mine");
    EXPECT_EQ(saved[6].looping, 1);
    EXPECT_EQ(saved[6].loopCount, 65535);

    // Deleting the first macro selects the new first one and shows its lines.
    const std::string second = macro(1).name;
    selectMacro(0);
    click(advanced(advanced_spot::DeleteMacro));
    ASSERT_EQ(list->count(), 6);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(controls()->macroNameEdit()->text().toStdString(), second);
    EXPECT_EQ(shownLines(), LinesOf(macro(0)));
    click(advanced(advanced_spot::SaveMacroSettings));
    saved = savedMacros();
    ASSERT_EQ(saved.size(), 6u);
    EXPECT_EQ(saved[0].name, second);
    for (int m = 0; m < 6; ++m) {
        SCOPED_TRACE(m);
        ExpectSameMacro(saved[static_cast<std::size_t>(m)], macro(m));
    }
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(MacroPageTest, ExportAndImportOfMacroFilesThroughThePrompts) {
    startOnAdvancedPage();
    const fs::path exported = folder.path() / "mine.dat";
    prompts.chooseNext(exported);
    click(advanced(advanced_spot::ExportMacros));
    ASSERT_EQ(prompts.choices.size(), 1u);
    EXPECT_EQ(prompts.choices[0].kind, FileChoice::Kind::Save);
    EXPECT_EQ(prompts.choices[0].filterText, "All Files(*.dat)");
    EXPECT_EQ(prompts.choices[0].defaultExtension, "dat");
    MacroStore written;
    ASSERT_EQ(LoadUserMacros(written, exported, {}), 6);

    // Delete two, then import the exported file: the six come back into the list.
    click(advanced(advanced_spot::DeleteMacro));
    click(advanced(advanced_spot::DeleteMacro));
    ASSERT_EQ(controls()->macroList()->count(), 4);
    prompts.chooseNext(exported);
    click(advanced(advanced_spot::ImportMacros));
    EXPECT_EQ(prompts.choices.back().kind, FileChoice::Kind::Open);
    EXPECT_EQ(prompts.choices.back().filterText, "All Files(*.dat)");
    EXPECT_EQ(controls()->macroList()->count(), 6);
    EXPECT_EQ(shownLines(), LinesOf(macro(controller->macros().store().currentMacro)));
    // A cancelled choice changes nothing and says nothing.
    click(advanced(advanced_spot::ImportMacros));
    EXPECT_EQ(controls()->macroList()->count(), 6);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(MacroPageTest, TheDelayEditorStoresOnlyAValidDelay) {
    startOnAdvancedPage();
    selectMacro(0);
    ASSERT_GE(macro(0).eventCount, 2);
    const std::uint16_t original = macro(0).events[0].delayMs;
    struct Case {
        const char* name;
        QString typed;
        Qt::Key end;            // Qt::Key_unknown: a press on the window ends it
        std::uint16_t expected; // delay of event 0 afterwards
        bool refused = false;   // Enter leaves the editor open, in red, saying why; Escape then
    };
    const Case cases[] = {
        {"number", QStringLiteral("150"), Qt::Key_Return, 150},
        {"with ms and blanks", QStringLiteral("  75ms"), Qt::Key_Return, 75},
        {"empty", QString(), Qt::Key_Return, 75, true},
        {"too big for 16 bits", QStringLiteral("70000"), Qt::Key_Return, 75, true},
        {"not a number", QStringLiteral("abc"), Qt::Key_Return, 75, true},
        {"digits then letters", QStringLiteral("12abc"), Qt::Key_Return, 75, true},
        {"negative", QStringLiteral("-5"), Qt::Key_Return, 75, true},
        {"escape discards", QStringLiteral("999"), Qt::Key_Escape, 75},
        {"a press elsewhere drops a refused text", QStringLiteral("abc"), Qt::Key_unknown, 75},
        {"a press elsewhere keeps it", QStringLiteral("65535"), Qt::Key_unknown, 65535},
    };
    ASSERT_NE(original, 75);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rightClickLine(1);
        ASSERT_TRUE(choose({"Modify Delay"}));
        ASSERT_EQ(eventList().editedItem(), 1);
        if (c.end == Qt::Key_unknown) {
            gui::CEditHelper* editor = eventList().lineEditor();
            editor->selectAll();
            QTest::keyClick(editor, Qt::Key_Backspace);
            QTest::keyClicks(editor, c.typed);
            click(advanced(advanced_spot::FireTimeReadout)); // a spot without an action
        } else {
            typeDelay(c.typed, c.end);
        }
        if (c.refused) {
            gui::CEditHelper* editor = eventList().lineEditor();
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->text(), c.typed);
            EXPECT_EQ(editor->palette().color(QPalette::Text), QColor(255, 0, 0));
            EXPECT_NE(editor->toolTip().indexOf(QStringLiteral("0 to 65535")), -1)
                << editor->toolTip().toStdString();
            // Typing again takes the red away.
            QTest::keyClick(editor, Qt::Key_1);
            EXPECT_NE(editor->palette().color(QPalette::Text), QColor(255, 0, 0));
            QTest::keyClick(editor, Qt::Key_Escape);
        }
        EXPECT_EQ(eventList().lineEditor(), nullptr);
        EXPECT_EQ(macro(0).events[0].delayMs, c.expected);
        EXPECT_EQ(shownLines(), LinesOf(macro(0)));
        EXPECT_EQ(shownLines()[1], DelayLineText(c.expected));
    }
    // An event line opens no editor.
    rightClickLine(0);
    ASSERT_TRUE(choose({"Modify Delay"}));
    EXPECT_EQ(eventList().lineEditor(), nullptr);

    click(advanced(advanced_spot::SaveMacroSettings));
    EXPECT_EQ(savedMacros()[0].events[0].delayMs, 65535);
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(MacroPageTest, ATypedNameStaysUntilItIsUsed) {
    startOnAdvancedPage();
    QListWidget* list = controls()->macroList();
    QLineEdit* name = controls()->macroNameEdit();
    for (int i = list->count(); i < kMaxUserMacros; ++i) {
        name->clear();
        QTest::keyClicks(name, QStringLiteral("M%1").arg(i));
        click(advanced(advanced_spot::AddMacro));
    }
    ASSERT_EQ(list->count(), kMaxUserMacros);
    selectMacro(0);
    ASSERT_GE(macro(0).eventCount, 2);
    name->clear();
    QTest::keyClicks(name, QStringLiteral("Thirteenth"));

    click(advanced(advanced_spot::AddMacro)); // refused: 12 macros
    EXPECT_EQ(list->count(), kMaxUserMacros);
    EXPECT_EQ(name->text(), QStringLiteral("Thirteenth"));
    click(advanced(advanced_spot::SaveMacroSettings));
    EXPECT_EQ(name->text(), QStringLiteral("Thirteenth"));
    rightClickLine(1);
    ASSERT_TRUE(choose({"Modify Delay"}));
    typeDelay(QStringLiteral("40"), Qt::Key_Return);
    EXPECT_EQ(macro(0).events[0].delayMs, 40);
    EXPECT_EQ(name->text(), QStringLiteral("Thirteenth"));

    // Another macro selected shows its own name.
    selectMacro(1);
    EXPECT_EQ(name->text().toStdString(), macro(1).name);
}

TEST_F(MacroPageTest, ALanguageSwitchGivesTheControlsTheNewFontAtOnce) {
    startOnAdvancedPage();
    const auto fonts = [this] {
        std::vector<QFont> all;
        for (QWidget* control :
             {static_cast<QWidget*>(controls()->loopCountEdit()),
              static_cast<QWidget*>(controls()->macroNameEdit()),
              static_cast<QWidget*>(controls()->macroList()), static_cast<QWidget*>(&eventList())})
            all.push_back(control->font());
        return all;
    };
    const std::vector<QFont> english = fonts();
    click(main(main_spot::Chinese));
    const std::vector<QFont> switched = fonts();
    // Made anew on the page, the controls get the language's font.
    click(main(main_spot::MainTab));
    click(main(main_spot::AdvancedTab));
    const std::vector<QFont> chinese = fonts();
    ASSERT_NE(chinese, english);
    EXPECT_EQ(switched, chinese);
}

TEST_F(MacroPageTest, TheContextMenuInsertsAMouseClickAndDeletesEvents) {
    startOnAdvancedPage();
    selectMacro(4); // two events: [↓]x, 20ms, [↑]x
    const std::vector<MacroEvent> before = EventsOf(macro(4));
    ASSERT_EQ(before.size(), 2u);

    // After the last event: a left click, 30 ms each.
    rightClickLine(2);
    ASSERT_TRUE(window->advanced().eventMenu()->isVisible());
    ASSERT_TRUE(choose({"Add Backward", "Left Button", "Down "}));
    rightClickLine(4);
    ASSERT_TRUE(choose({"Add Backward", "Left Button", "Up"}));
    std::vector<MacroEvent> expected = before;
    expected.push_back({kLeftButtonCode, kPress, 30});
    expected.push_back({kLeftButtonCode, kRelease, 30});
    EXPECT_EQ(EventsOf(macro(4)), expected);
    EXPECT_EQ(shownLines(), LinesOf(macro(4)));
    EXPECT_EQ(shownLines()[4], "[↓]L-KEY");
    EXPECT_EQ(shownLines()[6], "[↑]L-KEY");
    EXPECT_EQ(labelOf(advanced_spot::PressCount), "[↓]2");
    EXPECT_EQ(labelOf(advanced_spot::ReleaseCount), "[↑]2");

    // Before the first event (a right-click on the delay line after it acts on it too).
    rightClickLine(1);
    ASSERT_TRUE(choose({"Add Forward", "Mid Button", "Down"}));
    expected.insert(expected.begin(), MacroEvent{kMiddleButtonCode, kPress, 30});
    EXPECT_EQ(EventsOf(macro(4)), expected);

    // Delete it again.
    rightClickLine(0);
    ASSERT_TRUE(choose({"Delete"}));
    expected.erase(expected.begin());
    EXPECT_EQ(EventsOf(macro(4)), expected);
    EXPECT_EQ(shownLines(), LinesOf(macro(4)));

    // Below the last line no menu opens, and the window's own menu never
    // opens over the list.
    rightClickLine(static_cast<int>(shownLines().size()) + 1);
    EXPECT_FALSE(window->advanced().eventMenu()->isVisible());
    QWidget* viewport = eventList().viewport();
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(10, 5), viewport->mapToGlobal(QPoint(10, 5)));
    QApplication::sendEvent(viewport, &press);
    EXPECT_FALSE(window->shell().systemMenu().isVisible());

    click(advanced(advanced_spot::SaveMacroSettings));
    EXPECT_EQ(EventsOf(savedMacros()[4]), expected);
}

TEST_F(MacroPageTest, TheChineseMenuCarriesTheSameCommands) {
    startOnAdvancedPage();
    click(main(main_spot::Chinese));
    ASSERT_EQ(controller->language(), 0);
    selectMacro(0);
    ASSERT_GE(macro(0).eventCount, 2);
    rightClickLine(1);
    EXPECT_FALSE(choose({"Modify Delay"}));
    ASSERT_TRUE(choose({"修改延迟"}));
    typeDelay(QStringLiteral("88"), Qt::Key_Return);
    EXPECT_EQ(macro(0).events[0].delayMs, 88);
    rightClickLine(0);
    ASSERT_TRUE(choose({"项后插入", "右键   ", "向下   "}));
    EXPECT_EQ(macro(0).events[1], (MacroEvent{kRightButtonCode, kPress, 30}));
}

TEST_F(MacroPageTest, RecordingFillsTheSelectedMacroAndLeavingThePageStopsIt) {
    startOnAdvancedPage();
    selectMacro(1);
    const std::string name = macro(1).name;
    click(advanced(advanced_spot::Record));
    ASSERT_TRUE(capture->started());
    EXPECT_EQ(labelOf(advanced_spot::Record), "Stop");
    EXPECT_TRUE(shownLines().empty());
    EXPECT_FALSE(controls()->macroList()->isEnabled());
    EXPECT_EQ(labelOf(advanced_spot::EventEditHint), advanced(advanced_spot::EventEditHint).label);

    // A, 200 ms, B; Esc is recorded and closes nothing.
    capture->press(kVkA, 1000);
    capture->release(kVkA, 1200);
    capture->press(kVkB, 1300);
    capture->press(kVkB, 1330); // auto-repeat
    capture->release(kVkB, 1350);
    capture->press(kVkEsc, 1400);
    capture->release(kVkEsc, 1450);
    ASSERT_TRUE(WaitFor([&] { return shownLines().size() == 11; }));
    EXPECT_EQ(shownLines()[0], "[↓]A");
    EXPECT_EQ(shownLines()[1], DelayLineText(200));
    EXPECT_EQ(shownLines()[10], "[↑]ESCAPE");
    EXPECT_EQ(labelOf(advanced_spot::PressCount), "[↓]3");
    EXPECT_EQ(labelOf(advanced_spot::ReleaseCount), "[↑]3");
    EXPECT_EQ(macro(1).eventCount, 0); // counted at the stop; the player sees nothing yet
    EXPECT_TRUE(window->isVisible());
    // The loop switch acts beside the recording and leaves its lines alone.
    click(advanced(advanced_spot::Looping));
    click(advanced(advanced_spot::Looping));
    EXPECT_EQ(shownLines().size(), 11u);

    click(advanced(advanced_spot::Record));
    EXPECT_FALSE(capture->started());
    EXPECT_EQ(labelOf(advanced_spot::Record), "Record");
    EXPECT_TRUE(controls()->macroList()->isEnabled());
    const std::vector<MacroEvent> recorded{{kUsageA, kPress, 200},  {kUsageA, kRelease, 100},
                                           {kUsageB, kPress, 50},   {kUsageB, kRelease, 50},
                                           {kUsageEsc, kPress, 50}, {kUsageEsc, kRelease, 30}};
    EXPECT_EQ(EventsOf(macro(1)), recorded);
    EXPECT_EQ(macro(1).name, name);
    EXPECT_EQ(shownLines(), LinesOf(macro(1)));

    // Again, then away to the main page: the keyboard is given back and the count kept.
    click(advanced(advanced_spot::Record));
    ASSERT_TRUE(capture->started());
    // From a thread of the capture's own, as the system-wide backends deliver.
    std::thread([this] {
        capture->press(kVkB, 2000);
        capture->release(kVkB, 2040);
    }).join();
    ASSERT_TRUE(WaitFor([&] { return shownLines().size() == 3; }));
    click(main(main_spot::MainTab));
    EXPECT_FALSE(capture->started());
    EXPECT_EQ(capture->stops, 2);
    EXPECT_FALSE(window->advanced().recording().recording());
    EXPECT_EQ(EventsOf(macro(1)), (std::vector<MacroEvent>{{kUsageB, kPress, 40}, {kUsageB, kRelease, 30}}));
}

TEST_F(MacroPageTest, MinimisingStopsTheRecordingAsHidingDoes) {
    startOnAdvancedPage();
    selectMacro(1);
    const struct {
        const char* how;
        std::function<void()> minimise;
    } ways[] = {
        {"the minimise spot", [this] { click(main(main_spot::Minimise)); }},
        {"the window manager", [this] { window->windowHandle()->setWindowState(Qt::WindowMinimized); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        window->showMainWindow();
        click(advanced(advanced_spot::Record));
        ASSERT_TRUE(capture->started());
        capture->tap(kVkA, 100);
        way.minimise();
        ASSERT_TRUE(WaitFor([&] { return window->isMinimized(); }));
        EXPECT_FALSE(capture->started()) << "the keyboard stays grabbed";
        EXPECT_FALSE(window->advanced().recording().recording());
        EXPECT_EQ(macro(1).eventCount, 2) << "what came before is kept";
    }
}

TEST_F(MacroPageTest, SaveDuringARecordingStopsItFirstAndWritesWhatWasRecorded) {
    startOnAdvancedPage();
    selectMacro(0);
    click(advanced(advanced_spot::Record));
    capture->press(kVkA, 500);
    capture->release(kVkA, 620);
    click(advanced(advanced_spot::SaveMacroSettings));
    EXPECT_FALSE(capture->started());
    EXPECT_EQ(EventsOf(savedMacros()[0]),
              (std::vector<MacroEvent>{{kUsageA, kPress, 120}, {kUsageA, kRelease, 30}}));
    // Delete is refused while recording and acts after the stop.
    click(advanced(advanced_spot::Record));
    click(advanced(advanced_spot::DeleteMacro));
    EXPECT_EQ(controls()->macroList()->count(), 6);
    click(advanced(advanced_spot::Record));
    click(advanced(advanced_spot::DeleteMacro));
    EXPECT_EQ(controls()->macroList()->count(), 5);
}

TEST_F(MacroPageTest, WithoutASystemWideCaptureThePageSaysOnlyItsOwnKeysAreRecorded) {
    startOnAdvancedPage();
    capture->failWith = "the keyboard is held by another program";
    click(advanced(advanced_spot::Record));
    ASSERT_TRUE(window->advanced().recording().recording());
    EXPECT_EQ(window->advanced().recording().reach(), CaptureReach::FocusedWindow);
    EXPECT_EQ(labelOf(advanced_spot::EventEditHint), "Only keys typed here are recorded");
    EXPECT_EQ(window->advanced().recording().captureErrors(),
              std::vector<std::string>{"the keyboard is held by another program"});
    click(advanced(advanced_spot::Record));
    EXPECT_EQ(labelOf(advanced_spot::EventEditHint), advanced(advanced_spot::EventEditHint).label);
}

// The window with the real X11 grab on a private X server, typed into by xdotool.
class MacroPageOnX11Test : public test::WindowRig {
  protected:
    static void SetUpTestSuite() {
        WindowRig::SetUpTestSuite();
        server_ = std::make_unique<test::XvfbServer>();
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        if (server_->display().empty()) GTEST_SKIP() << server_->why();
        xdotool_ = test::FindProgram("xdotool");
        if (!xdotool_) GTEST_SKIP() << "xdotool is not installed";
        WindowRig::SetUp();
    }

    bool type(std::vector<std::string> commands) {
        commands.insert(commands.begin(), *xdotool_);
        return test::RunOnDisplay(commands, server_->display());
    }

    static std::unique_ptr<test::XvfbServer> server_;
    std::optional<std::string> xdotool_;
};
std::unique_ptr<test::XvfbServer> MacroPageOnX11Test::server_;

TEST_F(MacroPageOnX11Test, TheKeyboardIsGrabbedForTheRecordingAndGivenBackWithThePage) {
    const std::string display = server_->display();
    std::vector<std::unique_ptr<KeyCapture>> captures;
    captures.push_back(std::make_unique<platform::X11KeyCapture>(display));
    start({}, std::move(captures));
    click(main(main_spot::AdvancedTab));
    gui::AdvancedPageControls* controls = window->advanced().controls();
    ASSERT_NE(controls, nullptr);
    ASSERT_EQ(test::TryGrabKeyboard(display), test::GrabAttempt::Granted);

    click(advanced(advanced_spot::Record));
    ASSERT_EQ(window->advanced().recording().reach(), CaptureReach::System);
    EXPECT_EQ(test::TryGrabKeyboard(display), test::GrabAttempt::HeldByAnother);
    ASSERT_TRUE(type({"key", "a", "sleep", "0.2", "key", "b"}));
    ASSERT_TRUE(WaitFor([&] { return controls->eventList()->count() == 7; }));
    EXPECT_EQ(controls->eventList()->item(0)->text(), QStringLiteral("[↓]A"));
    EXPECT_EQ(controls->eventList()->item(6)->text(), QStringLiteral("[↑]B"));

    click(main(main_spot::MainTab));
    EXPECT_EQ(test::TryGrabKeyboard(display), test::GrabAttempt::Granted);
    const MacroRecord& r = controller->macros().store().userMacros[static_cast<std::size_t>(
        controller->macros().store().currentMacro)];
    ASSERT_EQ(r.eventCount, 4);
    EXPECT_EQ(r.events[0].code, kUsageA);
    EXPECT_EQ(r.events[2].code, kUsageB);
    // The release of A waits for the press of B: xdotool slept between them.
    EXPECT_GE(r.events[1].delayMs, 100);
}

// The host events the emulator logged, in order.
std::vector<test::EmuLogLine> HostEvents(const test::EmulatorProcess& emu) {
    std::vector<test::EmuLogLine> host;
    for (const test::EmuLogLine& line : emu.log())
        if (line.event == "host") host.push_back(line);
    return host;
}

TEST_F(MacroPageTest, ARecordedAndEditedMacroBoundToAButtonPlaysOnTheMouse) {
    startOnAdvancedPage(gui::SkinnedFunctionMenus());

    // Record into a new macro: A, 200 ms, A up, 100 ms, B, 50 ms, B up.
    controls()->macroNameEdit()->clear();
    QTest::keyClicks(controls()->macroNameEdit(), QStringLiteral("Recorded"));
    click(advanced(advanced_spot::AddMacro));
    ASSERT_EQ(controls()->macroList()->currentRow(), 6);
    click(advanced(advanced_spot::Record));
    capture->press(kVkA, 10'000);
    capture->release(kVkA, 10'200);
    capture->press(kVkB, 10'300);
    capture->release(kVkB, 10'350);
    ASSERT_TRUE(WaitFor([&] { return shownLines().size() == 7; }));
    click(advanced(advanced_spot::Record));

    // The A release waits 400 ms instead of 100.
    rightClickLine(3);
    ASSERT_TRUE(choose({"Modify Delay"}));
    typeDelay(QStringLiteral("400"), Qt::Key_Return);
    // A left click after the B release.
    rightClickLine(6);
    ASSERT_TRUE(choose({"Add Backward", "Left Button", "Down "}));
    rightClickLine(8);
    ASSERT_TRUE(choose({"Add Backward", "Left Button", "Up"}));
    const std::vector<MacroEvent> edited{{kUsageA, kPress, 200},        {kUsageA, kRelease, 400},
                                         {kUsageB, kPress, 50},         {kUsageB, kRelease, 30},
                                         {kLeftButtonCode, kPress, 30}, {kLeftButtonCode, kRelease, 30}};
    EXPECT_EQ(EventsOf(macro(6)), edited);
    click(advanced(advanced_spot::SaveMacroSettings));
    EXPECT_EQ(EventsOf(savedMacros()[6]), edited);

    // Button 3 gets the seventh user macro through the popup's user-macro group, then Apply.
    click(main(main_spot::MainTab));
    constexpr int button = 3;
    click(main(main_spot::FirstButton + button));
    gui::CMenuDlg* menu = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<gui::CMenuDlg*>(w); m != nullptr && m->isVisible()) menu = m;
    ASSERT_NE(menu, nullptr);
    const RowGeometry g = menu->rowGeometry();
    const auto rowPoint = [](RowGeometry r, int row) {
        return QPoint(r.itemWidth / 4, (row - 1) * r.itemHeight + r.itemHeight / 2);
    };
    MoveTo(*menu, rowPoint(g, 9)); // the user-macro heading
    gui::CSubMenuDlg* group = menu->subMenu();
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(group));
    const QPoint row7 = rowPoint(group->rowGeometry(), 7);
    MoveTo(*group, row7);
    QTest::mouseClick(group, Qt::LeftButton, {}, row7);
    ASSERT_EQ(controller->settings().buttonFunction[button].load(), kFirstUserMacroCode + 6);
    click(main(main_spot::Apply));
    ASSERT_EQ(test::WaitForReports(emu, 32).size(), 32u); // the start (push, release step), the apply

    // A click of the mouse's button plays exactly those events with those delays.
    ASSERT_EQ(emu.ctl({"click", std::to_string(button + 1)}), 0); // the emulator counts buttons 1-8
    const std::vector<std::pair<std::string, std::int64_t>> expected{
        {"key_down", kUsageA}, {"key_up", kUsageA}, {"key_down", kUsageB},
        {"key_up", kUsageB},   {"button_down", 0},  {"button_up", 0}};
    std::vector<test::EmuLogLine> host;
    ASSERT_TRUE(WaitFor([&] {
        host = HostEvents(emu);
        return host.size() >= expected.size();
    }));
    QTest::qWait(100); // nothing follows
    host = HostEvents(emu);
    std::vector<std::pair<std::string, std::int64_t>> seen;
    for (const auto& line : host)
        seen.emplace_back(line.what, line.value);
    ASSERT_EQ(seen, expected);

    // The gaps follow the delays: the long, middle and short ones in that order,
    // and none shorter than its delay less 40 ms. The emulator stamps a report
    // when it gets to it, and on a loaded machine that can be tens of
    // milliseconds late, which shortens the gap after it. No upper bound: load
    // only makes gaps longer.
    constexpr std::int64_t kStampSlackMs = 40;
    std::vector<std::int64_t> gapsMs;
    for (std::size_t k = 0; k + 1 < host.size(); ++k)
        gapsMs.push_back((host[k + 1].tUs - host[k].tUs) / 1000);
    for (std::size_t k = 0; k < gapsMs.size(); ++k)
        EXPECT_GE(gapsMs[k], edited[k].delayMs - kStampSlackMs) << "gap after event " << k;
    EXPECT_GT(gapsMs[1], gapsMs[0]);
    EXPECT_GT(gapsMs[0], gapsMs[2]);
    EXPECT_TRUE(prompts.messages.empty());
}

} // namespace
} // namespace tq580
