#pragma once
// The profiles: the settings in memory, their five saved profiles in
// config.ini and what the mouse was last told. Applying, selecting,
// importing and exporting, the factory reset, the language, and every edit of
// a setting through one call.
#include "app/outcome.h"
#include "common/language.h"
#include "ini/file_store.h"
#include "settings/mouse_settings.h"
#include "settings/profile_names.h"
#include "settings/profiles.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tq580 {

class Controller;
struct ControllerState;
enum class MouseSettingChange;

// One settings-file key and its new value (tq580ctl set, the bus's SetSettings).
struct SettingEdit {
    std::string key; // K0-K7, DPI_LEVEL, ... FIRE_TIME, as in the file
    std::int64_t value = 0;
};

// What follows edits by key that all passed.
enum class AfterEdits {
    Save,  // into the current profile's section
    Apply, // the whole apply (requires the mouse), which saves the section too
};

class ProfileService {
  public:
    ProfileService(ControllerState& state, Controller& controller);

    // [Init] VER_SEL, then the profile of [Init] CurConfig, profile 1 when it
    // names none of 1-5 (LoadStartProfile: one rule for every view). Done, or
    // CannotRead when config.ini exists but cannot be read (a folder,
    // unreadable, not text).
    Outcome loadSettings();
    // Profile 1-5 as config.ini holds it now (the rules applied), without
    // selecting it.
    MouseSettings readProfile(std::int32_t profile) const;

    // ---- Whole sets of settings

    // Pushes the settings to the mouse and the desktop and saves them
    // ([Init] CurConfig, [Config6], the profile's section in one write).
    ApplyResult applySettings(ini::Durability durability = ini::Durability::Durable);
    // The start's push (MouseSession::startUp) in three steps: the record
    // made ready on the owner thread; the file written and the reports sent
    // on the session's thread, only reading the record (every operation here
    // waits until that has ended); the result taken in on the owner thread
    // (saved as pushed, settingsChanged). Atomic, as every start writes it.
    void prepareStartPush();
    ApplyResult sendStartPush();
    void startPushed(const ApplyResult& result);
    // The settings in memory to the mouse and saved (Apply, `tq580ctl apply`,
    // the bus's Apply): refused without a profile 1-5 or without the mouse
    // (looked for once when no program runs), then applySettings, waiting
    // kSettleBeforePush after a mouse found just now. CannotWrite and
    // NotAllSent say what the apply missed.
    Outcome applyCurrentProfile();
    // Profile 1-5 selected and applied (`tq580ctl profile N`): refused for
    // another number or without the mouse, before anything changes.
    Outcome applyProfile(std::int32_t profile);
    // Settings by key: every edit is tried on a copy first, so a refusal
    // leaves memory and the file as they were; then all are kept, and saved
    // or applied (`then`). An apply without the mouse is refused before
    // anything is written.
    Outcome setSettings(const std::vector<SettingEdit>& edits, AfterEdits then);
    // resetAllProfiles, requiring the mouse first (the reset ends with an
    // apply: without the mouse nothing is reset). Done, the mouse missing,
    // CannotWrite (the profiles) or MacrosNotReset; `reset` when it ran.
    Outcome factoryReset();
    // The factory profiles and macros, then applySettings. Profile 1 becomes
    // the current one when none of 1-5 was selected.
    FactoryResetResult resetAllProfiles();

    // Profile 1-5 into memory (nothing sent, CurConfig not written); false
    // for any other number.
    bool selectProfile(std::int32_t profile);
    // selectProfile, then applySettings: the whole switch the application
    // in front asks for. Nothing when `profile` is not 1-5.
    std::optional<ApplyResult> switchProfile(std::int32_t profile);
    // The settings in memory into the current profile's section. Only the
    // keys changed since the profile was last loaded or saved are written,
    // under the file's lock, so a concurrent save of other keys (tq580ctl, the
    // player's DPI step) is kept; memory then holds the profile as saved.
    // Fails when config.ini could not be written or no profile 1-5 is selected.
    FileStatus saveCurrentProfile();
    // Whether the settings in memory differ from the current profile as last
    // loaded from or saved into config.ini (Save and Apply both save it):
    // an edit, an import. Selecting a profile, reloading, reverting and the
    // factory reset start clean again. Owner thread.
    bool hasUnsavedChanges() const;
    // The input reader: a mouse button changed the current profile's DPI step
    // or report rate, which the writer thread saves on its own; that counts
    // as saved. Any thread (the saved record's fields are atomic).
    void savedByMouse(MouseSettingChange change, std::int32_t value);
    // Discards unapplied edits, keeping the DPI step (before hiding to the
    // tray).
    RevertResult revertToApplied();
    // Asks for a file (open, "All Files(*.ini)") and loads its exported
    // settings into memory; nothing is sent. With Save, saveCurrentProfile
    // follows (CannotWrite names config.ini).
    Outcome importSettings(AfterImport then = AfterImport::KeepInMemory);
    // Asks for a file (save, "All Files(*.ini)", default extension "ini") and
    // writes the settings in memory into it.
    Outcome exportSettings();

    // `language` (0 Chinese, 1 English; others count as 1): the flag, VER_SEL
    // written, the user macros of the new language read (nothing saved
    // first; a missing file shows "找不到配置文件"), then macrosChanged and
    // languageSwitched. The switch happens either way; the result says
    // whether VER_SEL was written.
    FileStatus switchLanguage(LanguageFlag language);

    // ---- The whole setup in one file (settings/backup.h)

    // Writes config.ini and both user macro files, as saved, into `file`
    // (replaced whole). CannotRead names a file of the setup that cannot be
    // read, CannotWrite the backup.
    Outcome backupSetup(const std::filesystem::path& file);
    // Checks all of `file` first (NoContent with the reason for a damaged or
    // foreign file, CannotRead for one that cannot be read: nothing changes),
    // requires the mouse (as the factory reset, nothing changes without it),
    // then replaces the three files all or nothing, reads everything again
    // and pushes the current profile. CannotWrite: the files stay as they were.
    Outcome restoreSetup(const std::filesystem::path& file);

    // ---- Names of the profiles ([ConfigN] Name)

    // Profile 1-5's name as the interface shows it ("" none; a factory name in
    // the interface language); not escaped.
    std::string profileName(std::int32_t profile) const;
    // "Profile 2 · Office" in the interface language (the name not escaped).
    std::string profileTitle(std::int32_t profile) const;
    // The name kept for profile 1-5 (blanks around it dropped; "" takes it
    // away), then settingsChanged. NoProfile for another number, BadName with
    // the reason for a name that cannot be kept, CannotWrite: nothing changed.
    Outcome setProfileName(std::int32_t profile, std::string_view name);

    // ---- Edits of the settings in memory (nothing sent or saved). Each
    // returns what it did; a change calls settingsChanged.

    // One edit of the settings record by a rule of settings/mouse_settings.h:
    // edit(toggleDpiStep, step), edit(setLedStatus, mode) ...
    EditResult edit(const std::function<EditResult(MouseSettings&)>& change);
    template <typename... Params, typename... Args>
    EditResult edit(EditResult (*change)(MouseSettings&, Params...), Args&&... args) {
        return edit([&](MouseSettings& s) { return change(s, static_cast<Params>(args)...); });
    }
    // One settings-file key (K0-K7, DPI_LEVEL, ... FIRE_TIME, case as in the
    // file) through the edit that owns it.
    EditResult setSetting(std::string_view key, std::int64_t value);

    // True when no button but `button` holds the left click: the view asks
    // confirmButtonReassignment before it offers the functions.
    bool needsLeftClickWarning(std::size_t button) const;
    // needsLeftClickWarning, then the question through the prompts; true when
    // the function choice may open.
    bool confirmButtonReassignment(std::size_t button);
    // Whether `code` is a function a button may be given now (1-6, 11-52, and
    // for 41-52 only a slot that holds a macro).
    bool isAssignableFunction(ButtonFunctionCode code) const;

  private:
    // `key` = `value` on `settings` with the rules setSetting applies.
    EditResult editSetting(MouseSettings& settings, std::string_view key, std::int64_t value) const;
    // The current profile as last loaded from or saved into its section: a
    // save writes only what differs from it.
    void rememberSaved();

    ControllerState& state_;
    Controller& controller_;
    MouseSettings saved_;
    ProfileNames names_; // as stored, read with the file
};

} // namespace tq580
