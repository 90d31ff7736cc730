#pragma once
// The macro editor of the advanced page as a model: the texts of the macro
// list, the name and loop-count fields and the event list, and the operations
// the page's hot spots, context menu and line editor call. The window mirrors
// these fields into its widgets after each operation and writes back what the
// user changed (selection, typed name and loop count) before calling one.
//
// Event list lines: a macro with n events shows 2n - 1 lines; line 2k is event
// k ("[↓]A", "[↑]L-KEY", or the bare key name for other kinds), line 2k - 1
// the delay of event k - 1 ("    30ms"). The delay of the last event is not shown.
#include "ini/file_store.h"
#include "ini/messages.h"
#include "macros/macro_store.h"
#include "macros/recorder_state.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq580 {

inline constexpr std::uint16_t kInsertedDelayMs = 30;
inline constexpr int kMaxLoopCount = 65535;

struct MacroEditor {
    // MacroList: names of user slots 0 .. userMacroCount - 1.
    std::vector<std::string> macroList;
    int macroListSelection = -1; // -1: none
    std::string macroNameText;   // MacroNameEdit
    std::string loopCountText = "1";
    bool loopCountEnabled = false;
    std::vector<std::string> eventLines;
    int eventListSelection = -1; // -1: none

    int focusLine = 0;        // line of interest: right-clicked, moved by inserts and deletes
    int editMacro = -1;       // macro the context-menu commands act on; -1: none
    int editEvent = 0;        // event the context-menu commands act on
    int clickedLineCount = 0; // event list lines at the last right-click
    int pressCount = 0;       // press lines in eventLines
    int releaseCount = 0;     // release lines in eventLines

    RecorderState recorder;
};

// Text of the event line of `event`, and of a delay line.
std::string EventLineText(const MacroEvent& event);
std::string DelayLineText(std::uint16_t delayMs);

// Fills the macro list from the store and selects the current macro (kept
// within the list), then SelectMacro. With no macros the name field and the
// event list keep what they show.
void RefreshMacroList(MacroEditor& editor, MacroStore& store);

// The macro list's selection becomes the current macro: name field and event
// list show it. Does nothing without a selection.
void SelectMacro(MacroEditor& editor, MacroStore& store);

// Rebuilds the event lines and counters of user slot `m`; for a macro with
// events the loop-count field then follows its `looping`. A slot outside the
// store leaves an empty list.
void RebuildEventList(MacroEditor& editor, const MacroStore& store, int m);

// Adds the delay line of event k - 1 (k > 0) and the line of event k, counts
// a press or release, and selects the last line while recording, else
// `focusLine`.
void AppendEventLines(MacroEditor& editor, const MacroStore& store, int m, int k);

// Adds the name field's text (cut to 19 UTF-16 code units) as a new macro, or
// selects the macro that already has that name. Nothing with an empty name or
// 12 macros.
void AddMacro(MacroEditor& editor, MacroStore& store);

// Deletes the selected macro; later macros move down one slot. Nothing while
// recording, with an empty list or without a selection.
void DeleteMacro(MacroEditor& editor, MacroStore& store);

// Stores the loop-count field (kept within 1-65535, the field corrected) into
// the current macro and saves the user macros to `macroFile`. The result says
// why a write failed.
FileStatus SaveMacroSettings(MacroEditor& editor, MacroStore& store, const std::filesystem::path& macroFile);

// Switches `looping` of the current macro between 0 and 1.
void ToggleLooping(MacroEditor& editor, MacroStore& store);

// Loads a picked file into memory (not into the language's macro file) and
// refreshes the list; exporting saves the user macros to a picked file, which
// must be missing or text (ini::CheckExportTarget). A
// missing file sends "找不到配置文件" to `sink` and loads no macros; a file
// that exists but cannot be read (a folder, a device, a pipe, too large)
// changes nothing and the result says why.
FileStatus ImportMacros(MacroEditor& editor, MacroStore& store, const std::filesystem::path& file,
                        const MessageSink& sink);
FileStatus ExportMacros(const MacroStore& store, const std::filesystem::path& file);

// A right-button release, in screen pixels: the event list's client rectangle
// (right and bottom exclusive), its top visible line, the cursor and the
// list's line height.
struct EventListClick {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int scrollTop = 0;
    int cursorX = 0;
    int cursorY = 0;
    int lineHeight = 0;
};

// Sets focusLine to the clicked line and selects it, and takes editMacro,
// editEvent and clickedLineCount for the menu commands. Returns whether the
// context menu is to be shown. Does nothing while recording.
bool OpenEventMenu(MacroEditor& editor, const EventListClick& click);

// Inserts (code, kind, 30 ms) as event p of user macro m; p beyond the events
// appends. Refused with "Overflow!!!" to `sink` when m already has 254 events.
// Returns whether it inserted.
bool InsertEvent(MacroEditor& editor, MacroStore& store, int m, int p, std::uint8_t code, std::uint8_t kind,
                 const MessageSink& sink);

// The context menu's commands, acting on editMacro and editEvent of the last
// right-click; nothing while recording or with no macro (editMacro -1).
void InsertEventBefore(MacroEditor& editor, MacroStore& store, std::uint8_t code, std::uint8_t kind,
                       const MessageSink& sink);
void InsertEventAfter(MacroEditor& editor, MacroStore& store, std::uint8_t code, std::uint8_t kind,
                      const MessageSink& sink);
void DeleteEvent(MacroEditor& editor, MacroStore& store);

// The line to open for typing a new delay: the selected line, when the last
// right-click was on a delay line. Nothing otherwise.
std::optional<int> ModifyDelay(const MacroEditor& editor);

// A typed delay: decimal digits, optionally followed by "ms", blanks allowed
// around both ("120", "  120ms", "120 ms"), 0-65535. Nothing for any other
// text: empty, no digits, a sign, other characters, or a number too big.
std::optional<std::uint16_t> ParseDelayText(std::string_view text);
// What the delay editor says of a text ParseDelayText refuses (0 Chinese,
// else English).
std::string_view DelayRuleText(std::uint8_t languageFlag);

// The delay shown on line focusLine becomes the delay of editEvent, and the
// event list is rebuilt. A line that is no valid delay (ParseDelayText)
// changes nothing in the macro.
void CommitDelayEdit(MacroEditor& editor, MacroStore& store);

// End of the line edit opened by ModifyDelay: a kept text that is a valid
// delay replaces the line; then CommitDelayEdit. A discarded edit, or a text
// that is no valid delay, stores the line's delay unchanged.
void EndDelayEdit(MacroEditor& editor, MacroStore& store, int line, bool keep, std::string_view text);

// Context-menu command identifiers (English and Chinese menus) and what they do.
enum class EventMenuAction { InsertBefore, InsertAfter, ModifyDelay, Delete };
struct EventMenuCommand {
    int id;
    EventMenuAction action;
    std::uint8_t code; // for inserts
    std::uint8_t kind; // for inserts
};
std::optional<EventMenuCommand> FindEventMenuCommand(int commandId);

} // namespace tq580
