#pragma once
// The macros: the user macros of the language and the constant macros in
// memory, the user macro file, and the advanced page's editor operations.
// Views read the store and the editor; only these operations change them.
#include "app/outcome.h"
#include "ini/file_store.h"
#include "macros/macro_editor.h"
#include "macros/macro_store.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tq580 {

struct ControllerState;

class MacroService {
  public:
    explicit MacroService(ControllerState& state);

    // The user macros of the language and the constant macros; a missing file
    // shows "找不到配置文件" and leaves that set empty. True when both were read.
    bool loadMacros();
    // The user macros of the language now set, read again (nothing saved
    // first; a missing file shows "找不到配置文件").
    void reloadUserMacros();
    // The interface language goes from `from` to `to` (0 or 1), the flag
    // already set: the user macros edited and not saved stay with `from`
    // until it comes back; `to` shows its own unsaved ones again, else its
    // file (read again when it is the language already in use).
    void switchUserMacros(std::uint8_t from, std::uint8_t to);

    const MacroStore& store() const;
    // Whether the user macros in memory differ from the macro file as last
    // read or written (an edit, a recording, an import not saved yet).
    bool hasUnsavedMacros() const;
    // The editor's texts and counters, for the page to mirror. Owner thread.
    const MacroEditor& editor() const;

    // ---- Editor operations; each that changes the macros calls macrosChanged.

    void refreshMacroList();
    // The macro list's selection (-1 none) becomes the current macro.
    void selectMacro(int index);
    // Adds `name` (as typed in the name field) or selects the macro of that name.
    void addMacro(std::string_view name);
    void deleteMacro();
    void toggleLooping();
    // Stores the loop count typed (`loopCountText`, corrected into 1-65535 in
    // the editor) and writes the user macro file; the result says why not.
    FileStatus saveMacroSettings(std::string_view loopCountText);
    // Writes the user macros as they are into the user macro file.
    FileStatus saveUserMacros();
    // Asks for a file (open, "All Files(*.dat)") and loads its macros into
    // memory; with Save, the user macro file is written then (CannotWrite
    // names it). A file with no macros changes nothing (NoContent).
    Outcome importMacros(AfterImport then = AfterImport::KeepInMemory);
    // Asks for a file (save, "All Files(*.dat)", default extension "dat") and
    // writes the user macros into it.
    Outcome exportMacros();
    // The event list's context menu: whether to show it for this right-click.
    bool openEventMenu(const EventListClick& click);
    // A menu command id (English or Chinese menu). Inserting into a full
    // macro shows "Overflow!!!". Returns the line to open for typing a delay
    // for the modify-delay command, nothing otherwise.
    std::optional<int> runEventMenuCommand(int commandId);
    // End of the line edit opened for a delay.
    void endDelayEdit(int line, bool keep, std::string_view text);

  private:
    ControllerState& state_;
    // The user macros of a language left with unsaved edits, by language flag.
    struct UnsavedMacros {
        decltype(MacroStore::userMacros) records;
        std::int16_t count = 0;
        std::int32_t current = 0;
    };
    std::array<std::optional<UnsavedMacros>, 2> unsaved_;
};

} // namespace tq580
