// The macro editor and recorder on the real window's advanced page: the four
// controls, the context menu and the delay editor driven with QTest, the
// recorder fed by the fake key capture, checked against the lines shown, the
// macro file after a save and, end to end, what tq580-emu plays.
#include "tests/common/macro_page_fixture.h"

#include <gtest/gtest.h>

namespace tq580 {
namespace {

// What the macro file keeps of a macro.
void ExpectSameMacro(const MacroRecord& saved, const MacroRecord& memory) {
    EXPECT_EQ(saved.name, memory.name);
    EXPECT_EQ(saved.looping, memory.looping);
    EXPECT_EQ(saved.loopCount, memory.loopCount);
    EXPECT_EQ(EventsOf(saved), EventsOf(memory));
}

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

// The macro page marks macros not saved yet on its Save: an added macro sets
// the mark, Save clears it and says so in the band.
TEST_F(MacroPageTest, AnUnsavedMacroIsMarkedOnSaveUntilItIsSaved) {
    startOnAdvancedPage();
    const auto marked = [&] {
        const HotSpot& spot = advanced(advanced_spot::SaveMacroSettings);
        const auto& plan = window->page().paintPlan();
        return std::any_of(plan.begin(), plan.end(), [&](const PaintStep& step) {
            return step.kind == PaintKind::Text && step.text == kUnsavedMark && step.rect.x >= spot.x &&
                   step.rect.x + step.rect.width <= spot.x + spot.width && step.rect.y >= spot.y &&
                   step.rect.y + step.rect.height <= spot.y + spot.height;
        });
    };
    EXPECT_FALSE(marked());
    controls()->macroNameEdit()->clear();
    QTest::keyClicks(controls()->macroNameEdit(), QStringLiteral("Mine"));
    click(advanced(advanced_spot::AddMacro));
    EXPECT_TRUE(marked());
    EXPECT_FALSE(labelOf(advanced_spot::SaveMacroSettings).empty()) << "the label stays beside the mark";
    click(advanced(advanced_spot::SaveMacroSettings));
    EXPECT_FALSE(marked());
    const PaintRect band = BandArea(layout);
    const auto& plan = window->page().paintPlan();
    EXPECT_TRUE(std::any_of(plan.begin(), plan.end(), [&](const PaintStep& step) {
        return step.kind == PaintKind::Text && step.text == "Macros saved" && step.rect.y >= band.y;
    }));
    click(advanced(advanced_spot::Looping));
    EXPECT_TRUE(marked());
}

} // namespace
} // namespace tq580
