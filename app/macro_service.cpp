/*
 * Keeps the macros in the shared ControllerState and calls macrosChanged after each change to
 * them. Loading reads the user macros of the language, records them as the saved copy, then reads
 * the constant macros; hasUnsavedMacros compares against that saved copy. A language switch parks
 * unsaved user macros in unsaved_, by language flag, and restores them when that language returns.
 * Editor operations first copy the typed text into the editor, then call the editor functions.
 */
#include "app/macro_service.h"

#include "app/controller_state.h"
#include "app/file_choices.h"
#include "macros/macro_files.h"
#include "settings/profiles.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace tq580 {

MacroService::MacroService(ControllerState& state) : state_(state) {}

bool MacroService::loadMacros() {
    auto& program = state_.program;
    bool missing = false;
    // Any message sent through this sink, including from FinishFactoryReset, counts as a failed
    // read and makes loadMacros return false.
    const MessageSink sink = [this, &missing](std::string_view text) {
        missing = true;
        state_.prompts.showMessage(text);
    };
    // A factory reset cut short after its profiles were written gets its macros now.
    if (state_.resetPending)
        state_.resetPending =
            !FinishFactoryReset({state_.settingsFile(), program.files.defaultMacroFile(program.languageFlag),
                                 state_.userMacroFile(), program.languageFlag},
                                program.macros, sink);
    LoadUserMacros(program.macros, state_.userMacroFile(), sink);
    // The user macros as just read become the saved copy that hasUnsavedMacros compares with; the
    // constant macros are read after that.
    state_.rememberSavedMacros();
    LoadConstMacros(program.macros, program.files.constMacroFile(), sink);
    // The editor's line of interest starts on the current macro's last event.
    const auto& current = program.macros.userMacros[static_cast<std::size_t>(
        std::clamp(program.macros.currentMacro, 0, kMaxUserMacros - 1))];
    state_.editor.focusLine = current.eventCount > 0 ? 2 * current.eventCount - 2 : 0;
    state_.macrosChanged();
    return !missing;
}

void MacroService::reloadUserMacros() {
    LoadUserMacros(state_.program.macros, state_.userMacroFile(), state_.sink());
    state_.rememberSavedMacros();
    state_.macrosChanged();
}

namespace {

using UserMacros = decltype(MacroStore::userMacros);

// Whether two sets of user macros hold the same macros (slots past a macro's
// events and past the count do not count).
bool SameUserMacros(const UserMacros& a, std::int16_t aCount, const UserMacros& b, std::int16_t bCount) {
    // Counts must match first; then only the first aCount records, and each record's first
    // eventCount events, are compared, so leftovers in unused slots never make two sets differ.
    if (aCount != bCount) return false;
    for (int i = 0; i < aCount; ++i) {
        const auto& x = a[static_cast<std::size_t>(i)];
        const auto& y = b[static_cast<std::size_t>(i)];
        // eventCount is compared before std::equal, so both event ranges have the same length.
        if (x.name != y.name || x.looping != y.looping || x.loopCount != y.loopCount ||
            x.eventCount != y.eventCount ||
            !std::equal(x.events.begin(), x.events.begin() + x.eventCount, y.events.begin()))
            return false;
    }
    return true;
}

} // namespace

void MacroService::switchUserMacros(std::uint8_t from, std::uint8_t to) {
    auto& macros = state_.program.macros;
    if (from != to) {
        // Macros edited and not saved stay with their language until it comes back.
        MacroStore onDisk;
        // The leaving language's file is read into a scratch store, and its macros are parked only
        // when memory differs from it; the copy is taken under the store's mutex.
        LoadUserMacros(onDisk, state_.program.files.userMacroFile(from), {});
        if (!SameUserMacros(macros.userMacros, macros.userMacroCount, onDisk.userMacros,
                            onDisk.userMacroCount)) {
            std::lock_guard lock(macros.mutex);
            unsaved_[from] = UnsavedMacros{macros.userMacros, macros.userMacroCount, macros.currentMacro};
        }
    }
    auto& kept = unsaved_[to];
    // Parked edits are restored only on a real switch; when from equals to, the code falls through
    // to the fresh read below and drops any parked copy.
    if (kept && from != to) {
        // Its edits come back over what its file holds.
        MacroStore onDisk;
        LoadUserMacros(onDisk, state_.program.files.userMacroFile(to), {});
        // The saved copy comes from the file, not from the parked edits, so hasUnsavedMacros
        // reports the restored edits as unsaved.
        state_.savedUserMacros = onDisk.userMacros;
        state_.savedUserMacroCount = onDisk.userMacroCount;
        {
            std::lock_guard lock(macros.mutex);
            macros.userMacros = kept->records;
            macros.userMacroCount = kept->count;
            macros.currentMacro = kept->current;
        }
        // The parked copy is restored once and then dropped, so a later return reads the file
        // unless new edits were parked.
        kept.reset();
        state_.macrosChanged();
        return;
    }
    // Chosen again, the language's macros are read afresh from its file.
    kept.reset();
    reloadUserMacros();
}

const MacroStore& MacroService::store() const {
    return state_.program.macros;
}

bool MacroService::hasUnsavedMacros() const {
    const auto& macros = state_.program.macros;
    return !SameUserMacros(macros.userMacros, macros.userMacroCount, state_.savedUserMacros,
                           state_.savedUserMacroCount);
}

const MacroEditor& MacroService::editor() const {
    return state_.editor;
}

void MacroService::refreshMacroList() {
    RefreshMacroList(state_.editor, state_.program.macros);
}

void MacroService::selectMacro(int index) {
    state_.editor.macroListSelection = index;
    SelectMacro(state_.editor, state_.program.macros);
}

void MacroService::addMacro(std::string_view name) {
    state_.editor.macroNameText = std::string(name);
    AddMacro(state_.editor, state_.program.macros);
    state_.macrosChanged();
}

void MacroService::deleteMacro() {
    DeleteMacro(state_.editor, state_.program.macros);
    state_.macrosChanged();
}

void MacroService::toggleLooping() {
    ToggleLooping(state_.editor, state_.program.macros);
    state_.macrosChanged();
}

FileStatus MacroService::saveMacroSettings(std::string_view loopCountText) {
    state_.editor.loopCountText = std::string(loopCountText);
    // The saved copy is updated only when the write succeeds, but listeners are told either way.
    auto saved = SaveMacroSettings(state_.editor, state_.program.macros, state_.userMacroFile());
    if (saved) state_.rememberSavedMacros();
    state_.macrosChanged();
    return saved;
}

FileStatus MacroService::saveUserMacros() {
    auto saved = SaveUserMacros(state_.program.macros, state_.userMacroFile());
    if (saved) state_.rememberSavedMacros();
    return saved;
}

Outcome MacroService::importMacros(AfterImport then) {
    Outcome result = ChooseReadableFile(state_.prompts, MacroImportChoice(state_.program.files.userFolder));
    if (!result.done()) return result;
    // A file without macros would only empty the list.
    MacroStore probe;
    // The file is first probed into a scratch store, and a count of 0 returns NoContent before the
    // real import touches the editor or memory.
    if (LoadUserMacros(probe, result.file, {}) == 0)
        return OutcomeOf(Outcome::Kind::NoContent,
                         "cannot import " + result.file.string() + ": it holds no macros", result.file);
    if (auto read = ImportMacros(state_.editor, state_.program.macros, result.file, state_.sink()); !read)
        return OutcomeOf(Outcome::Kind::CannotRead, read.message, result.file);
    state_.macrosChanged();
    // With Save, the import stays in memory even when the write fails; the outcome then names the
    // user macro file, not the imported one.
    if (then == AfterImport::Save)
        if (auto saved = saveUserMacros(); !saved)
            return OutcomeOf(Outcome::Kind::CannotWrite, saved.message, state_.userMacroFile());
    return result;
}

Outcome MacroService::exportMacros() {
    return ChooseAndWrite(
        state_.prompts, MacroExportChoice(state_.program.files.userFolder),
        [this](const std::filesystem::path& file) { return ExportMacros(state_.program.macros, file); });
}

bool MacroService::openEventMenu(const EventListClick& click) {
    return OpenEventMenu(state_.editor, click);
}

// Unknown ids return nothing and change nothing. ModifyDelay returns its line directly without
// macrosChanged; endDelayEdit calls it when the edit ends.
std::optional<int> MacroService::runEventMenuCommand(int commandId) {
    const auto command = FindEventMenuCommand(commandId);
    if (!command) return std::nullopt;
    switch (command->action) {
    case EventMenuAction::ModifyDelay:
        return ModifyDelay(state_.editor);
    case EventMenuAction::InsertBefore:
        InsertEventBefore(state_.editor, state_.program.macros, command->code, command->kind, state_.sink());
        break;
    case EventMenuAction::InsertAfter:
        InsertEventAfter(state_.editor, state_.program.macros, command->code, command->kind, state_.sink());
        break;
    case EventMenuAction::Delete:
        DeleteEvent(state_.editor, state_.program.macros);
        break;
    }
    state_.macrosChanged();
    return std::nullopt;
}

void MacroService::endDelayEdit(int line, bool keep, std::string_view text) {
    EndDelayEdit(state_.editor, state_.program.macros, line, keep, text);
    state_.macrosChanged();
}

} // namespace tq580
