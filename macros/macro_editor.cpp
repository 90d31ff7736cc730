#include "macros/macro_editor.h"

#include "common/texts.h"
#include "ini/export_target.h"
#include "ini/profile_strings.h"
#include "macros/key_table.h"
#include "macros/macro_files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace tq580 {
namespace {

// Prefix for press lines; release lines get kReleaseMark, and any other kind gets no prefix.
constexpr std::string_view kPressMark = "[\u2193]";
constexpr std::string_view kReleaseMark = "[\u2191]";

// Covers every slot in userMacros and is used only where a record is read.
bool IsUserSlot(int m) {
    return m >= 0 && m < kUserMacroSlots;
}
// Slots the editor may write: never the blank slot.
bool IsEditableSlot(int m) {
    return m >= 0 && m < kMaxUserMacros;
}

// Does no bounds check; each caller first tests the index with IsUserSlot or IsEditableSlot.
MacroRecord& UserSlot(MacroStore& store, int m) {
    return store.userMacros[static_cast<std::size_t>(m)];
}
const MacroRecord& UserSlot(const MacroStore& store, int m) {
    return store.userMacros[static_cast<std::size_t>(m)];
}

int LineCount(const MacroEditor& editor) {
    return static_cast<int>(editor.eventLines.size());
}
int ItemCount(const MacroEditor& editor) {
    return static_cast<int>(editor.macroList.size());
}

// Any out-of-range line, including one equal to the line count, becomes -1 (no selection).
void SelectLine(MacroEditor& editor, int line) {
    editor.eventListSelection = line >= 0 && line < LineCount(editor) ? line : -1;
}

// Shown when the current macro does not loop or when no macro is left.
void ShowLoopCountDisabled(MacroEditor& editor) {
    editor.loopCountText = "1";
    editor.loopCountEnabled = false;
}

// Resets the counters so that AppendEventLines counts presses and releases from zero.
void ClearEventLines(MacroEditor& editor) {
    editor.eventLines.clear();
    editor.eventListSelection = -1;
    editor.pressCount = 0;
    editor.releaseCount = 0;
}

} // namespace

// The code goes through KeyName, so a usage without a key-table row shows as "NON-AVAILABLE".
std::string EventLineText(const MacroEvent& event) {
    std::string text;
    if (event.kind == kPress)
        text = kPressMark;
    else if (event.kind == kRelease)
        text = kReleaseMark;
    text += KeyName(event.code);
    return text;
}

// For example, 250 gives "    250ms", a form that ParseDelayText reads back.
std::string DelayLineText(std::uint16_t delayMs) {
    return "    " + std::to_string(delayMs) + "ms";
}

void RefreshMacroList(MacroEditor& editor, MacroStore& store) {
    editor.macroList.clear();
    editor.macroListSelection = -1;
    // The clamp keeps a negative or oversized stored count from indexing past the editable slots.
    const int count = std::clamp<int>(store.userMacroCount, 0, kMaxUserMacros);
    for (int i = 0; i < count; ++i)
        editor.macroList.push_back(UserSlot(store, i).name);
    if (count == 0) return;
    // Keeps the current macro inside the new list; for example, currentMacro 7 with 3 macros
    // becomes 2.
    const int s = std::clamp(store.currentMacro, 0, ItemCount(editor) - 1);
    {
        std::lock_guard lock(store.mutex);
        store.currentMacro = s;
    }
    editor.macroListSelection = s;
    // SelectMacro then loads the name field and the event lines for that macro.
    SelectMacro(editor, store);
}

void SelectMacro(MacroEditor& editor, MacroStore& store) {
    const int s = editor.macroListSelection;
    // An out-of-range selection changes nothing, neither the store's current macro nor the view.
    if (s < 0 || s >= ItemCount(editor) || !IsEditableSlot(s)) return;
    {
        std::lock_guard lock(store.mutex);
        store.currentMacro = s;
    }
    editor.macroNameText = editor.macroList[static_cast<std::size_t>(s)];
    RebuildEventList(editor, store, s);
}

void RebuildEventList(MacroEditor& editor, const MacroStore& store, int m) {
    ClearEventLines(editor);
    if (!IsUserSlot(m)) return;
    const MacroRecord& record = UserSlot(store, m);
    if (record.eventCount == 0) return;
    for (int k = 0; k < record.eventCount; ++k)
        AppendEventLines(editor, store, m, k);
    // Only a looping value of exactly 1 enables the loop-count field; any other value shows it
    // disabled.
    if (record.looping == 1) {
        editor.loopCountText = std::to_string(record.loopCount);
        editor.loopCountEnabled = true;
    } else {
        ShowLoopCountDisabled(editor);
    }
}

void AppendEventLines(MacroEditor& editor, const MacroStore& store, int m, int k) {
    if (!IsUserSlot(m) || k < 0 || k >= kEventSlots) return;
    const MacroRecord& record = UserSlot(store, m);
    if (k > 0)
        editor.eventLines.push_back(DelayLineText(record.events[static_cast<std::size_t>(k - 1)].delayMs));
    const MacroEvent& event = record.events[static_cast<std::size_t>(k)];
    editor.eventLines.push_back(EventLineText(event));
    if (event.kind == kPress)
        ++editor.pressCount;
    else if (event.kind == kRelease)
        ++editor.releaseCount;
    SelectLine(editor, editor.recorder.isRecording ? LineCount(editor) - 1 : editor.focusLine);
}

void AddMacro(MacroEditor& editor, MacroStore& store) {
    const std::string name = FitMacroName(editor.macroNameText);
    const int count = store.userMacroCount;
    // Nothing is added once every editable slot is used, or when the fitted name is empty.
    if (count >= kMaxUserMacros || name.empty()) return;
    // By default the macro goes into the next free slot. If a macro with the same name exists,
    // that one is selected instead, so names stay unique.
    int d = std::max(count, 0);
    for (int i = 0; i < count; ++i) {
        if (UserSlot(store, i).name == name) {
            d = i;
            break;
        }
    }
    // True only when the search found no macro with the same name.
    const bool added = d == std::max(count, 0);
    {
        std::lock_guard lock(store.mutex);
        store.currentMacro = d;
        if (added) {
            SetMacroName(UserSlot(store, d), name);
            store.userMacroCount = static_cast<std::int16_t>(d + 1);
        }
    }
    if (added) {
        // The new entry shows an empty event list.
        ClearEventLines(editor);
        editor.macroList.push_back(name);
    }
    editor.macroListSelection = d < ItemCount(editor) ? d : -1;
}

void DeleteMacro(MacroEditor& editor, MacroStore& store) {
    if (editor.macroList.empty() || editor.recorder.isRecording) return;
    const int d = editor.macroListSelection;
    const int count = store.userMacroCount;
    // Also requires the selection to lie within both the view list and the stored count, so the
    // shift below stays inside the used slots.
    if (d < 0 || d >= ItemCount(editor) || d >= count || count > kMaxUserMacros) return;
    {
        std::lock_guard lock(store.mutex);
        // Shifts the later slots down by one; for example, with count 4 and d 1, slots 2 and 3
        // move to 1 and 2.
        std::copy(store.userMacros.begin() + d + 1, store.userMacros.begin() + count,
                  store.userMacros.begin() + d);
        // The last used slot now repeats its neighbour, so its looping flag, loop count and event
        // count are reset before the count drops. Its name is not reset.
        MacroRecord& freed = UserSlot(store, count - 1);
        freed.looping = 0;
        freed.loopCount = 1;
        freed.eventCount = 0;
        store.userMacroCount = static_cast<std::int16_t>(count - 1);
    }
    editor.macroList.erase(editor.macroList.begin() + d);
    // Selects the macro before the deleted one, or the new first macro when slot 0 was deleted.
    const int e = d > 0 ? d - 1 : 0;
    editor.macroListSelection = e < ItemCount(editor) ? e : -1;
    {
        std::lock_guard lock(store.mutex);
        store.currentMacro = e;
    }
    if (!editor.macroList.empty()) {
        editor.macroNameText = editor.macroList[static_cast<std::size_t>(e)];
    } else {
        editor.macroNameText.clear();
        ShowLoopCountDisabled(editor);
    }
    RebuildEventList(editor, store, e);
}

FileStatus SaveMacroSettings(MacroEditor& editor, MacroStore& store, const std::filesystem::path& macroFile) {
    // Out-of-range values are clamped to 1..kMaxLoopCount, and the field text is rewritten so it
    // matches what gets stored.
    int v = ini::TextToInt(editor.loopCountText);
    if (v < 1) {
        v = 1;
        editor.loopCountText = "1";
    } else if (v > kMaxLoopCount) {
        v = kMaxLoopCount;
        editor.loopCountText = std::to_string(kMaxLoopCount);
    }
    if (IsEditableSlot(store.currentMacro)) {
        std::lock_guard lock(store.mutex);
        UserSlot(store, store.currentMacro).loopCount = static_cast<std::uint16_t>(v);
    }
    // Writes every user macro to the file, not only the one whose loop count changed.
    return SaveUserMacros(store, macroFile);
}

void ToggleLooping(MacroEditor& editor, MacroStore& store) {
    if (!IsEditableSlot(store.currentMacro)) return;
    MacroRecord& record = UserSlot(store, store.currentMacro);
    std::lock_guard lock(store.mutex);
    if (record.looping == 0) {
        record.looping = 1;
        editor.loopCountText = std::to_string(record.loopCount);
        editor.loopCountEnabled = true;
    } else {
        record.looping = 0;
        ShowLoopCountDisabled(editor);
    }
}

FileStatus ImportMacros(MacroEditor& editor, MacroStore& store, const std::filesystem::path& file,
                        const MessageSink& sink) {
    // The file is loaded here only to get its status. A missing file is let through and
    // LoadUserMacros still runs; any other error returns before the store is touched.
    const FileStatus status = ini::IniDocument::Load(file).status();
    if (!status && status.error != FileError::Missing) return status;
    LoadUserMacros(store, file, sink);
    RefreshMacroList(editor, store);
    return status;
}

FileStatus ExportMacros(const MacroStore& store, const std::filesystem::path& file) {
    // Nothing is written unless the export target check passes.
    if (auto target = ini::CheckExportTarget(file); !target) return target;
    return SaveUserMacros(store, file);
}

bool OpenEventMenu(MacroEditor& editor, const EventListClick& click) {
    if (editor.recorder.isRecording) return false;
    const std::int64_t h = click.lineHeight;
    std::int64_t line = 0;
    if (h != 0) line = (h * click.scrollTop + click.cursorY - click.top) / h;
    // The 64-bit result is clamped so the narrowing to int cannot wrap.
    line = std::clamp<std::int64_t>(line, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    editor.focusLine = static_cast<int>(line);
    SelectLine(editor, editor.focusLine);
    // ModifyDelay later reads this count, taken at the time of the click.
    editor.clickedLineCount = LineCount(editor);

    const bool inside = click.cursorX >= click.left && click.cursorX < click.right &&
                        click.cursorY >= click.top && click.cursorY < click.bottom;
    // The menu shows only for a click inside the list that lands on an existing line, or on an
    // empty list so the first event can be inserted.
    const bool show = inside && (editor.focusLine < editor.clickedLineCount || editor.clickedLineCount == 0);

    // Capped at the last editable slot; no selection (-1) stays -1, and the later editing commands
    // reject it.
    editor.editMacro = std::min(editor.macroListSelection, kMaxUserMacros - 1);
    // No selection (-1) gives event 0, as integer division truncates toward zero.
    editor.editEvent = editor.eventListSelection / 2;
    return show;
}

bool InsertEvent(MacroEditor& editor, MacroStore& store, int m, int p, std::uint8_t code, std::uint8_t kind,
                 const MessageSink& sink) {
    if (!IsEditableSlot(m)) return false;
    MacroRecord& record = UserSlot(store, m);
    const int n = record.eventCount;
    if (n + 1 > kMaxEditorEvents) {
        if (sink) sink(kOverflowMessage);
        return false;
    }
    // A position past the end appends; for example, n 3 and p 5 give p 3.
    p = std::clamp(p, 0, n);
    {
        std::lock_guard lock(store.mutex);
        auto first = record.events.begin();
        // The source and destination overlap to the right, so copy_backward moves events p..n-1 to
        // p+1..n without overwriting any of them.
        std::copy_backward(first + p, first + n, first + n + 1);
        record.events[static_cast<std::size_t>(p)] = MacroEvent{code, kind, kInsertedDelayMs};
        record.eventCount = static_cast<std::uint8_t>(n + 1);
    }
    // Each inserted event adds one event line and one delay line to the view.
    editor.focusLine += 2;
    return true;
}

void InsertEventBefore(MacroEditor& editor, MacroStore& store, std::uint8_t code, std::uint8_t kind,
                       const MessageSink& sink) {
    if (editor.recorder.isRecording || !IsEditableSlot(editor.editMacro)) return;
    InsertEvent(editor, store, editor.editMacro, editor.editEvent, code, kind, sink);
    RebuildEventList(editor, store, editor.editMacro);
}

void InsertEventAfter(MacroEditor& editor, MacroStore& store, std::uint8_t code, std::uint8_t kind,
                      const MessageSink& sink) {
    if (editor.recorder.isRecording || !IsEditableSlot(editor.editMacro)) return;
    if (!editor.eventLines.empty()) {
        InsertEvent(editor, store, editor.editMacro, editor.editEvent + 1, code, kind, sink);
    } else {
        InsertEvent(editor, store, editor.editMacro, 0, code, kind, sink);
        editor.focusLine = 0;
    }
    RebuildEventList(editor, store, editor.editMacro);
}

void DeleteEvent(MacroEditor& editor, MacroStore& store) {
    if (editor.recorder.isRecording || !IsEditableSlot(editor.editMacro)) return;
    MacroRecord& record = UserSlot(store, editor.editMacro);
    {
        std::lock_guard lock(store.mutex);
        // An event count of 0 stays 0 rather than wrapping.
        const int n = record.eventCount > 0 ? record.eventCount - 1 : 0;
        record.eventCount = static_cast<std::uint8_t>(n);
        const int e = editor.editEvent;
        // Deleting the last event needs no shift. Otherwise events e+1..n move down; for example,
        // with an old count of 5 and e 1, events 2..4 move to 1..3.
        if (e >= 0 && e < n) {
            auto first = record.events.begin();
            std::copy(first + e + 1, first + n + 1, first + e);
        }
    }
    editor.focusLine = editor.focusLine > 2 ? editor.focusLine - 2 : 0;
    RebuildEventList(editor, store, editor.editMacro);
}

std::optional<int> ModifyDelay(const MacroEditor& editor) {
    if (editor.recorder.isRecording || editor.clickedLineCount == 0) return std::nullopt;
    // Only odd lines are delay lines, so event lines yield no delay to edit.
    const bool delayLine = editor.focusLine > 0 && editor.focusLine % 2 == 1;
    if (!delayLine || editor.eventListSelection < 0) return std::nullopt;
    return editor.eventListSelection;
}

std::optional<std::uint16_t> ParseDelayText(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    // Accepts forms such as "250", " 250ms" and "250 ms" after trimming spaces and tabs. Signs,
    // empty text and values above 65535 are rejected.
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    if (text.ends_with("ms")) {
        text.remove_suffix(2);
        while (!text.empty() && isBlank(text.back()))
            text.remove_suffix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checking after each digit keeps the value at most 655359, so the 32-bit value cannot
        // overflow; for example, "70000" fails at its fifth digit.
        if (value > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::string_view DelayRuleText(std::uint8_t languageFlag) {
    return text::DelayRule.in(languageFlag);
}

void CommitDelayEdit(MacroEditor& editor, MacroStore& store) {
    if (!IsEditableSlot(editor.editMacro) || editor.editEvent < 0 || editor.editEvent >= kEventSlots) return;
    std::optional<std::uint16_t> delay;
    if (editor.focusLine >= 0 && editor.focusLine < LineCount(editor))
        delay = ParseDelayText(editor.eventLines[static_cast<std::size_t>(editor.focusLine)]);
    // Unparsable text leaves the stored delay as it was, and the rebuild below puts the line text
    // back to the stored value.
    if (delay) {
        std::lock_guard lock(store.mutex);
        UserSlot(store, editor.editMacro).events[static_cast<std::size_t>(editor.editEvent)].delayMs = *delay;
    }
    RebuildEventList(editor, store, editor.editMacro);
}

void EndDelayEdit(MacroEditor& editor, MacroStore& store, int line, bool keep, std::string_view text) {
    // The line text is replaced only when the edit is kept, the new text parses as a delay and it
    // differs from the current line.
    if (keep && line >= 0 && line < LineCount(editor) && ParseDelayText(text) &&
        editor.eventLines[static_cast<std::size_t>(line)] != text) {
        editor.eventLines[static_cast<std::size_t>(line)] = std::string(text);
        SelectLine(editor, line);
    }
    CommitDelayEdit(editor, store);
}

// Looks up a menu command id by a linear search over a fixed list in which two ids map to each
// action, button and kind. The ModifyDelay and Delete entries carry 0 for code and kind. An id not
// in the list gives nullopt.
std::optional<EventMenuCommand> FindEventMenuCommand(int commandId) {
    using A = EventMenuAction;
    static constexpr std::array<EventMenuCommand, 28> kCommands{{
        {32802, A::InsertBefore, kLeftButtonCode, kPress},
        {32817, A::InsertBefore, kLeftButtonCode, kPress},
        {32803, A::InsertBefore, kLeftButtonCode, kRelease},
        {32818, A::InsertBefore, kLeftButtonCode, kRelease},
        {32804, A::InsertBefore, kRightButtonCode, kPress},
        {32820, A::InsertBefore, kRightButtonCode, kPress},
        {32805, A::InsertBefore, kRightButtonCode, kRelease},
        {32821, A::InsertBefore, kRightButtonCode, kRelease},
        {32806, A::InsertBefore, kMiddleButtonCode, kPress},
        {32823, A::InsertBefore, kMiddleButtonCode, kPress},
        {32807, A::InsertBefore, kMiddleButtonCode, kRelease},
        {32824, A::InsertBefore, kMiddleButtonCode, kRelease},
        {32809, A::InsertAfter, kLeftButtonCode, kPress},
        {32829, A::InsertAfter, kLeftButtonCode, kPress},
        {32810, A::InsertAfter, kLeftButtonCode, kRelease},
        {32830, A::InsertAfter, kLeftButtonCode, kRelease},
        {32811, A::InsertAfter, kRightButtonCode, kPress},
        {32831, A::InsertAfter, kRightButtonCode, kPress},
        {32812, A::InsertAfter, kRightButtonCode, kRelease},
        {32832, A::InsertAfter, kRightButtonCode, kRelease},
        {32813, A::InsertAfter, kMiddleButtonCode, kPress},
        {32833, A::InsertAfter, kMiddleButtonCode, kPress},
        {32814, A::InsertAfter, kMiddleButtonCode, kRelease},
        {32834, A::InsertAfter, kMiddleButtonCode, kRelease},
        {32780, A::ModifyDelay, 0, 0},
        {32835, A::ModifyDelay, 0, 0},
        {32781, A::Delete, 0, 0},
        {32836, A::Delete, 0, 0},
    }};
    for (const EventMenuCommand& command : kCommands)
        if (command.id == commandId) return command;
    return std::nullopt;
}

} // namespace tq580
