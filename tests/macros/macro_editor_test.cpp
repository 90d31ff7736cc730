#include "macros/macro_editor.h"

#include "ini/profile_strings.h"
#include "macros/key_table.h"
#include "macros/macro_files.h"
#include "tests/common/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tq580 {
namespace {

using Lines = std::vector<std::string>;

// The events are copied from index 0 and the count is set to their number; slots past the list
// keep whatever they held, so unused slots are never cleared here.
void SetEvents(MacroRecord& r, std::initializer_list<MacroEvent> events) {
    r.eventCount = static_cast<std::uint8_t>(events.size());
    std::size_t k = 0;
    for (const MacroEvent& e : events)
        r.events[k++] = e;
}

// Three macros: "one" (A down 30 ms, A up), "two" (B down, B up, C down),
// "three" (no events); the list shows them with "one" selected.
class Editor : public ::testing::Test {
  protected:
    // SetUp ends with RefreshMacroList, so every test starts with macro 0 already shown in the
    // name field and event list.
    void SetUp() override {
        store.userMacroCount = 3;
        store.userMacros[0].name = "one";
        SetEvents(store.userMacros[0], {{4, kPress, 30}, {4, kRelease, 30}});
        store.userMacros[1].name = "two";
        SetEvents(store.userMacros[1], {{5, kPress, 10}, {5, kRelease, 20}, {6, kPress, 30}});
        store.userMacros[1].looping = 1;
        store.userMacros[1].loopCount = 7;
        store.userMacros[2].name = "three";
        store.currentMacro = 0;
        RefreshMacroList(editor, store);
    }

    // Select sets the list selection and then SelectMacro loads that macro into the editor and
    // makes it store.currentMacro.
    void Select(int item) {
        editor.macroListSelection = item;
        SelectMacro(editor, store);
    }

    // A right-button release on line `line` of an unscrolled list of 16-pixel lines.
    bool RightClick(int line) {
        EventListClick click{0, 100, 200, 400, 0, 50, 100 + 16 * line + 8, 16};
        return OpenEventMenu(editor, click);
    }

    MacroStore store;
    MacroEditor editor;
    std::vector<std::string> messages;
    // The sink collects every user message, so tests can check that only a full macro produces
    // one.
    MessageSink sink = [this](std::string_view text) { messages.emplace_back(text); };
};

TEST_F(Editor, ShowsEventAndDelayLines) {
    EXPECT_EQ(editor.macroList, (Lines{"one", "two", "three"}));
    EXPECT_EQ(editor.macroNameText, "one");
    EXPECT_EQ(editor.eventLines, (Lines{"[↓]A", "    30ms", "[↑]A"}));
    EXPECT_EQ(editor.pressCount, 1);
    EXPECT_EQ(editor.releaseCount, 1);
    // "one" is not looping, so its loop count shows as "1" and the field is disabled.
    EXPECT_EQ(editor.loopCountText, "1");
    EXPECT_FALSE(editor.loopCountEnabled);

    // "two" is looping with count 7, so its stored count is shown and the field is enabled.
    Select(1);
    EXPECT_EQ(editor.eventLines, (Lines{"[↓]B", "    10ms", "[↑]B", "    20ms", "[↓]C"}));
    EXPECT_EQ(editor.loopCountText, "7");
    EXPECT_TRUE(editor.loopCountEnabled);
    EXPECT_EQ(store.currentMacro, 1);

    // Other kinds show the bare name; codes without a row are "NON-AVAILABLE".
    EXPECT_EQ(EventLineText({240, kRelease, 0}), "[↑]L-KEY");
    // A kind of 7 is neither press nor release, so the line shows the bare key name with no arrow.
    EXPECT_EQ(EventLineText({41, 7, 0}), "ESCAPE");
    EXPECT_EQ(EventLineText({53, kPress, 0}), "[↓]NON-AVAILABLE");
    EXPECT_EQ(DelayLineText(65535), "    65535ms");
}

TEST_F(Editor, RefreshKeepsTheCurrentMacroWithinTheList) {
    // A current macro past the end of the three-entry list is pulled back to the last one, index
    // 2; "three" has no events, so no lines are shown.
    store.currentMacro = 9;
    RefreshMacroList(editor, store);
    EXPECT_EQ(editor.macroListSelection, 2);
    EXPECT_EQ(store.currentMacro, 2);
    EXPECT_TRUE(editor.eventLines.empty());

    // With no macros the selection becomes -1, but the name text keeps the last shown name.
    store.userMacroCount = 0;
    RefreshMacroList(editor, store);
    EXPECT_TRUE(editor.macroList.empty());
    EXPECT_EQ(editor.macroListSelection, -1);
    EXPECT_EQ(editor.macroNameText, "three") << "left as it was";
}

TEST_F(Editor, ModifyDelayOpensOnlyDelayLines) {
    EXPECT_TRUE(RightClick(0));
    EXPECT_FALSE(ModifyDelay(editor)) << "an event line";
    EXPECT_TRUE(RightClick(1));
    ASSERT_EQ(ModifyDelay(editor), 1);
}

TEST_F(Editor, TypedDelayIsStoredOnlyWhenItIsOne) {
    struct Case {
        const char* typed;
        std::uint16_t stored;
        bool keep;
    };
    // Text that is no delay leaves the old one (30 ms), as a discarded edit does.
    const Case cases[] = {
        {"120", 120, true},  {"  250ms", 250, true}, {"7 ms ", 7, true},
        {"0", 0, true},      {"65535", 65535, true}, {"999", 30, false},
        {"", 30, true},      {"   ", 30, true},      {"abc", 30, true},
        {"12a", 30, true},   {"-5", 30, true},       {"+5", 30, true},
        {"65536", 30, true}, {"70000", 30, true},    {"99999999999999999999", 30, true},
        {"ms", 30, true},    {"1 2", 30, true},
    };
    // Only bare digits from 0 to 65535 are stored, optionally with surrounding spaces and an "ms"
    // suffix. Signs, inner spaces, other letters and values that are too large leave the old 30,
    // and keep=false discards even a valid "999".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case resets the delay and rebuilds the list so that the delay line starts from "
        // 30ms".
        store.userMacros[0].events[0].delayMs = 30;
        RebuildEventList(editor, store, 0);
        RightClick(1);
        const auto line = ModifyDelay(editor);
        ASSERT_TRUE(line);
        EndDelayEdit(editor, store, *line, c.keep, c.typed);
        EXPECT_EQ(store.userMacros[0].events[0].delayMs, c.stored);
        EXPECT_EQ(editor.eventLines[1], DelayLineText(c.stored));
        EXPECT_EQ(store.userMacros[0].events[1].delayMs, 30) << "only the clicked delay";
    }
}

TEST_F(Editor, InsertsBeforeOrAfterTheClickedEvent) {
    struct Case {
        const char* label;
        int line;
        bool after;
        int position;
    };
    const Case cases[] = {
        {"before, event line 0", 0, false, 0}, {"after, event line 2", 2, true, 2},
        {"before, delay line 3", 3, false, 1}, {"after, delay line 1", 1, true, 1},
        {"before, last line", 4, false, 2},    {"after, last line", 4, true, 3},
    };
    // The copy restores "two" before each case, and Select rebuilds its five lines so the
    // right-click finds them.
    const MacroRecord original = store.userMacros[1];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        store.userMacros[1] = original;
        Select(1);
        EXPECT_TRUE(RightClick(c.line));
        const int focusBefore = editor.focusLine;
        if (c.after)
            InsertEventAfter(editor, store, kRightButtonCode, kRelease, sink);
        else
            InsertEventBefore(editor, store, kRightButtonCode, kRelease, sink);

        const MacroRecord& r = store.userMacros[1];
        ASSERT_EQ(r.eventCount, 4);
        // Each inserted event gets a 30 ms delay, whatever delays its neighbours have.
        EXPECT_EQ(r.events[static_cast<std::size_t>(c.position)], (MacroEvent{241, kRelease, 30}));
        // The other events keep their order and delays around the new one.
        std::vector<MacroEvent> others;
        for (int k = 0; k < 4; ++k)
            if (k != c.position) others.push_back(r.events[static_cast<std::size_t>(k)]);
        EXPECT_EQ(others, (std::vector<MacroEvent>(original.events.begin(), original.events.begin() + 3)));
        // Focus moves down two lines, one event line and one delay line, and four events make 2 *
        // 4 - 1 = 7 lines.
        EXPECT_EQ(editor.focusLine, focusBefore + 2);
        EXPECT_EQ(editor.eventLines.size(), 7u);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(Editor, InsertAfterIntoAnEmptyMacro) {
    Select(2);
    EXPECT_TRUE(RightClick(0)) << "the menu opens over an empty list";
    EXPECT_EQ(editor.editMacro, 2);
    InsertEventAfter(editor, store, kLeftButtonCode, kPress, sink);
    const MacroRecord& r = store.userMacros[2];
    ASSERT_EQ(r.eventCount, 1);
    EXPECT_EQ(r.events[0], (MacroEvent{240, kPress, 30}));
    EXPECT_EQ(editor.focusLine, 0);
    EXPECT_EQ(editor.eventLines, (Lines{"[↓]L-KEY"}));
    EXPECT_EQ(editor.eventListSelection, 0);
}

TEST_F(Editor, InsertRefusesAFullMacro) {
    SetEvents(store.userMacros[2], {});
    // The limit is 254 events: an insert into a macro at 254 leaves the count unchanged and
    // reports "Overflow!!!", while a macro at 253 accepts one more.
    store.userMacros[2].eventCount = 254;
    Select(2);
    RightClick(3);
    InsertEventBefore(editor, store, kMiddleButtonCode, kPress, sink);
    EXPECT_EQ(store.userMacros[2].eventCount, 254);
    EXPECT_EQ(messages, (std::vector<std::string>{"Overflow!!!"}));

    store.userMacros[2].eventCount = 253;
    EXPECT_TRUE(InsertEvent(editor, store, 2, 253, kMiddleButtonCode, kPress, sink));
    EXPECT_EQ(store.userMacros[2].eventCount, 254);
}

// A position left over from an earlier right-click on a longer macro appends
// instead of writing past the events.
TEST_F(Editor, InsertPositionIsKeptWithinTheEvents) {
    // A position of 200 in a two-event macro appends the event at index 2, and slot 200 keeps its
    // default value.
    EXPECT_TRUE(InsertEvent(editor, store, 0, 200, kLeftButtonCode, kPress, sink));
    EXPECT_EQ(store.userMacros[0].eventCount, 3);
    EXPECT_EQ(store.userMacros[0].events[2], (MacroEvent{240, kPress, 30}));
    EXPECT_EQ(store.userMacros[0].events[200], MacroEvent{});
}

TEST_F(Editor, DeletesEvents) {
    Select(1);
    RightClick(2);
    DeleteEvent(editor, store);
    EXPECT_EQ(store.userMacros[1].eventCount, 2);
    EXPECT_EQ(editor.eventLines, (Lines{"[↓]B", "    10ms", "[↓]C"}));
    EXPECT_EQ(editor.focusLine, 0);
    EXPECT_EQ(store.userMacros[1].events[2], (MacroEvent{6, kPress, 30}))
        << "the freed slot keeps its contents";

    Select(2);
    InsertEvent(editor, store, 2, 0, kLeftButtonCode, kPress, sink);
    RebuildEventList(editor, store, 2);
    RightClick(0);
    DeleteEvent(editor, store);
    EXPECT_EQ(store.userMacros[2].eventCount, 0);
    EXPECT_TRUE(editor.eventLines.empty());
    EXPECT_EQ(editor.focusLine, 0);
    // A delete at zero events leaves the count at zero.
    DeleteEvent(editor, store);
    EXPECT_EQ(store.userMacros[2].eventCount, 0) << "never below zero";
}

TEST_F(Editor, OpenEventMenuLineArithmetic) {
    struct Case {
        const char* label;
        EventListClick click;
        int focusLine;
        int selection;
        bool shown;
        int editEvent;
    };
    // Lines are 16 pixels high; the list's client area spans y 100-399.
    const Case cases[] = {
        {"line 2", {0, 100, 200, 400, 0, 10, 140, 16}, 2, 2, true, 1},
        {"scrolled by one line", {0, 100, 200, 400, 1, 10, 120, 16}, 2, 2, true, 1},
        {"beyond the last line", {0, 100, 200, 400, 0, 10, 300, 16}, 12, -1, false, 0},
        {"outside the list", {0, 100, 200, 400, 0, 250, 120, 16}, 1, 1, false, 0},
        {"zero line height", {0, 100, 200, 400, 3, 10, 300, 0}, 0, 0, true, 0},
        {"right edge is outside", {0, 100, 200, 400, 0, 200, 110, 16}, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(OpenEventMenu(editor, c.click), c.shown);
        EXPECT_EQ(editor.focusLine, c.focusLine);
        EXPECT_EQ(editor.eventListSelection, c.selection);
        EXPECT_EQ(editor.editEvent, c.editEvent);
        EXPECT_EQ(editor.clickedLineCount, 3);
        EXPECT_EQ(editor.editMacro, 0);
    }
}

TEST_F(Editor, AddsMacrosByName) {
    // A name that already exists only selects that macro, here "two" at index 1.
    editor.macroNameText = "two";
    AddMacro(editor, store);
    EXPECT_EQ(store.userMacroCount, 3) << "an existing name only selects it";
    EXPECT_EQ(editor.macroListSelection, 1);
    EXPECT_EQ(store.currentMacro, 1);

    // "Two" differs from "two" only in case, so it becomes a new macro in slot 3. The eventCount
    // preset in that slot survives, while the event list shows empty.
    editor.macroNameText = "Two";
    store.userMacros[3].eventCount = 4;
    AddMacro(editor, store);
    EXPECT_EQ(store.userMacroCount, 4) << "names are case-sensitive";
    EXPECT_EQ(editor.macroList.back(), "Two");
    EXPECT_EQ(editor.macroListSelection, 3);
    EXPECT_EQ(store.userMacros[3].eventCount, 4) << "the slot's other fields stay";
    EXPECT_TRUE(editor.eventLines.empty());

    // Names are cut to 19 characters; adding the same text again matches the cut name, so no
    // duplicate macro is made.
    editor.macroNameText = "a name well beyond nineteen characters";
    AddMacro(editor, store);
    EXPECT_EQ(store.userMacros[4].name, "a name well beyond ");
    EXPECT_EQ(editor.macroList.back(), "a name well beyond ");
    AddMacro(editor, store);
    EXPECT_EQ(store.userMacroCount, 5) << "the cut name matches the macro just added";

    // An empty name adds nothing.
    editor.macroNameText = "";
    AddMacro(editor, store);
    EXPECT_EQ(store.userMacroCount, 5);

    // Nine more names are tried, but the count stops at 12, and the kBlankSlot record stays all
    // default.
    for (int i = 5; i < 14; ++i) {
        editor.macroNameText = "m" + std::to_string(i);
        AddMacro(editor, store);
    }
    EXPECT_EQ(store.userMacroCount, 12);
    EXPECT_EQ(editor.macroList.size(), 12u);
    EXPECT_EQ(store.userMacros[kBlankSlot], MacroRecord{});
}

TEST_F(Editor, DeletesMacros) {
    const MacroRecord third = store.userMacros[2];
    // Deleting index 1 moves "three" down. The freed slot 2 keeps its old name but loses its
    // events and looping and gets a loop count of 1, and the selection moves to the entry before.
    Select(1);
    DeleteMacro(editor, store);
    EXPECT_EQ(store.userMacroCount, 2);
    EXPECT_EQ(store.userMacros[1].name, "three");
    const MacroRecord& freed = store.userMacros[2];
    EXPECT_EQ(freed.name, third.name);
    EXPECT_EQ(freed.looping, 0);
    EXPECT_EQ(freed.loopCount, 1);
    EXPECT_EQ(freed.eventCount, 0);
    EXPECT_EQ(editor.macroListSelection, 0);
    EXPECT_EQ(store.currentMacro, 0);

    Select(0);
    DeleteMacro(editor, store);
    EXPECT_EQ(editor.macroList, (Lines{"three"}));
    EXPECT_EQ(editor.macroListSelection, 0);
    EXPECT_EQ(editor.macroNameText, "three");
    EXPECT_TRUE(editor.eventLines.empty());

    // The last macro is given looping and an event so that the reset after its deletion can be
    // seen: empty name, loop text "1", field disabled.
    store.userMacros[0].looping = 1;
    SetEvents(store.userMacros[0], {{4, kPress, 1}});
    DeleteMacro(editor, store);
    EXPECT_EQ(store.userMacroCount, 0);
    EXPECT_TRUE(editor.macroList.empty());
    EXPECT_EQ(editor.macroNameText, "");
    EXPECT_EQ(editor.loopCountText, "1");
    EXPECT_FALSE(editor.loopCountEnabled);

    // With no macros left, a delete changes nothing.
    DeleteMacro(editor, store);
    EXPECT_EQ(store.userMacroCount, 0);
}

TEST_F(Editor, DeletingTheFirstShowsTheNewFirst) {
    // Deleting index 0 keeps the selection at 0, which now shows "two" and its events.
    DeleteMacro(editor, store);
    EXPECT_EQ(editor.macroListSelection, 0);
    EXPECT_EQ(editor.macroNameText, "two");
    EXPECT_EQ(editor.eventLines, (Lines{"[↓]B", "    10ms", "[↑]B", "    20ms", "[↓]C"}));
}

TEST_F(Editor, SavesTheLoopCountWithinItsRange) {
    test::TempFolder folder;
    const auto file = folder / "Macro_EN.dat";
    struct Case {
        const char* typed;
        std::uint16_t stored;
        const char* shown;
    };
    // The loop count text is clamped to 1-65535, and non-numbers or negatives become 1. The editor
    // text is rewritten to the stored value, and reloading the file gives the same count and all
    // three macros.
    const Case cases[] = {
        {"0", 1, "1"}, {"100000", 65535, "65535"}, {"250", 250, "250"}, {"x", 1, "1"}, {"-3", 1, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        editor.loopCountText = c.typed;
        ASSERT_TRUE(SaveMacroSettings(editor, store, file));
        EXPECT_EQ(store.userMacros[0].loopCount, c.stored);
        EXPECT_EQ(editor.loopCountText, c.shown);
        MacroStore loaded;
        LoadUserMacros(loaded, file, sink);
        EXPECT_EQ(loaded.userMacros[0].loopCount, c.stored);
        EXPECT_EQ(loaded.userMacroCount, 3);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(Editor, LoopingSwitchesTheLoopCountField) {
    test::TempFolder folder;
    Select(1);
    // Turning looping off shows "1" and disables the field, so the next save stores 1 over the old
    // 7.
    ToggleLooping(editor, store);
    EXPECT_EQ(store.userMacros[1].looping, 0);
    EXPECT_EQ(editor.loopCountText, "1");
    EXPECT_FALSE(editor.loopCountEnabled);
    ASSERT_TRUE(SaveMacroSettings(editor, store, folder / "m.dat"));
    EXPECT_EQ(store.userMacros[1].loopCount, 1);

    // Turning looping back on shows the count in the record, 12, not the "1" that was displayed.
    store.userMacros[1].loopCount = 12;
    ToggleLooping(editor, store);
    EXPECT_EQ(store.userMacros[1].looping, 1);
    EXPECT_EQ(editor.loopCountText, "12");
    EXPECT_TRUE(editor.loopCountEnabled);
}

TEST_F(Editor, ImportReplacesTheMacrosInMemory) {
    test::TempFolder folder;
    MacroStore other;
    other.userMacroCount = 1;
    other.userMacros[0].name = "imported";
    SetEvents(other.userMacros[0], {{240, kPress, 5}});
    // Importing a one-macro file replaces the list and the shown events, while slots past the
    // file's macros keep their old records.
    ASSERT_TRUE(ExportMacros(other, folder / "picked.dat"));

    EXPECT_TRUE(ImportMacros(editor, store, folder / "picked.dat", sink));
    EXPECT_EQ(editor.macroList, (Lines{"imported"}));
    EXPECT_EQ(editor.eventLines, (Lines{"[↓]L-KEY"}));
    EXPECT_EQ(store.userMacros[1].name, "two") << "slots beyond the file stay";
}

// With no macro selected at the right-click the commands act on nothing.
TEST_F(Editor, CommandsWithoutAMacroChangeNothing) {
    // A selection of -1 at the right-click makes editMacro -1, so none of these commands change a
    // record or send a message. InsertEvent also returns false for -1 and for kBlankSlot.
    editor.macroListSelection = -1;
    RightClick(1);
    ASSERT_EQ(editor.editMacro, -1);
    const auto before = store.userMacros;
    InsertEventBefore(editor, store, kLeftButtonCode, kPress, sink);
    InsertEventAfter(editor, store, kLeftButtonCode, kPress, sink);
    DeleteEvent(editor, store);
    CommitDelayEdit(editor, store);
    EndDelayEdit(editor, store, 1, true, "5");
    EXPECT_FALSE(InsertEvent(editor, store, -1, 0, kLeftButtonCode, kPress, sink));
    EXPECT_FALSE(InsertEvent(editor, store, kBlankSlot, 0, kLeftButtonCode, kPress, sink));
    EXPECT_EQ(store.userMacros, before);
    EXPECT_TRUE(messages.empty());
}

TEST_F(Editor, CommandsWaitWhileRecording) {
    RightClick(1);
    editor.recorder.isRecording = true;
    const auto before = store.userMacros;
    EXPECT_FALSE(RightClick(0));
    EXPECT_EQ(editor.focusLine, 1) << "no right-click while recording";
    InsertEventBefore(editor, store, kLeftButtonCode, kPress, sink);
    InsertEventAfter(editor, store, kLeftButtonCode, kPress, sink);
    DeleteEvent(editor, store);
    EXPECT_FALSE(ModifyDelay(editor));
    DeleteMacro(editor, store);
    EXPECT_EQ(store.userMacros, before);
    EXPECT_EQ(store.userMacroCount, 3);
}

TEST(EventMenuCommands, MapBothLanguagesToTheSameActions) {
    struct Case {
        int english, chinese;
        EventMenuAction action;
        std::uint8_t code, kind;
    };
    // Each row pairs the English and Chinese menu ids for one command; ModifyDelay and Delete
    // carry a code and kind of 0.
    const Case cases[] = {
        {32802, 32817, EventMenuAction::InsertBefore, kLeftButtonCode, kPress},
        {32807, 32824, EventMenuAction::InsertBefore, kMiddleButtonCode, kRelease},
        {32811, 32831, EventMenuAction::InsertAfter, kRightButtonCode, kPress},
        {32814, 32834, EventMenuAction::InsertAfter, kMiddleButtonCode, kRelease},
        {32780, 32835, EventMenuAction::ModifyDelay, 0, 0},
        {32781, 32836, EventMenuAction::Delete, 0, 0},
    };
    for (const Case& c : cases) {
        for (int id : {c.english, c.chinese}) {
            SCOPED_TRACE(id);
            const auto command = FindEventMenuCommand(id);
            ASSERT_TRUE(command);
            EXPECT_EQ(command->action, c.action);
            EXPECT_EQ(command->code, c.code);
            EXPECT_EQ(command->kind, c.kind);
        }
    }
    // Ids that are not in the table find no command.
    EXPECT_FALSE(FindEventMenuCommand(32808));
    EXPECT_FALSE(FindEventMenuCommand(32838));
}

} // namespace
} // namespace tq580
