/*
 * Keeps the in-memory settings record, a copy of it as last saved (saved_) and the profile names
 * in step with the settings file and the mouse. Almost every public operation first waits for the
 * start push to end, then works through the settings helpers and calls settingsChanged so that
 * views refresh. saved_ is the baseline for hasUnsavedChanges and for saveCurrentProfile, which
 * writes only the keys that differ from it. It is taken again after a load, a select, a save, a
 * revert, and an apply or reset whose file write succeeded. Start-up's push is split into
 * prepareStartPush, sendStartPush and startPushed, to be called in that order.
 */
#include "app/profile_service.h"

#include "app/controller.h"
#include "app/controller_state.h"
#include "app/file_choices.h"
#include "app/setting_text.h"
#include "platform/file_io.h"
#include "player/player.h"
#include "settings/apply.h"
#include "settings/backup.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

#include <filesystem>
#include <system_error>

namespace tq580 {

ProfileService::ProfileService(ControllerState& state, Controller& controller)
    : state_(state), controller_(controller) {}

// Copies the whole record. Later comparisons against it go key by key through SettingsKeys, so
// only listed keys ever count as changed.
void ProfileService::rememberSaved() {
    saved_ = state_.program.settings;
}

Outcome ProfileService::loadSettings() {
    state_.awaitStartPush();
    auto& program = state_.program;
    const auto file = state_.settingsFile();
    // Older versions left an empty "<file>.lock" beside each file they wrote.
    for (const auto& written : {file, program.files.userMacroFile(0), program.files.userMacroFile(1)})
        platform::RemoveLegacyLockFile(written);
    // A missing file reads as empty; anything else must be readable. NUL
    // bytes (the zero-filled tail another program's crash may leave) are
    // read past, as the text around them, and kept by every write.
    // One read and one parse give everything start-up takes from the file.
    ini::IniDocument document;
    // Returns nothing on success and also when the file is missing, which leaves the document
    // empty. On a read failure it returns the Outcome to hand back. It is a lambda so the same
    // read can run again after a restore is finished.
    const auto read = [&]() -> std::optional<Outcome> {
        std::error_code error;
        // symlink_status does not follow links, so a dangling symbolic link counts as present, and
        // reading it then fails with CannotRead.
        if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) return std::nullopt;
        std::string bytes;
        if (auto status = ini::ReadFileBytes(file, bytes); !status) {
            // Only an oversized file gets the hint appended; other read errors keep their own
            // message.
            if (status.error == FileError::TooLarge)
                status.message +=
                    "; when application rules made it grow, `tq580ctl apps clear` (or `tq580ctl "
                    "apps remove APP`) takes them out";
            return OutcomeOf(Outcome::Kind::CannotRead, status.message, file);
        }
        document = ini::IniDocument::Parse(bytes);
        return std::nullopt;
    };
    if (auto failed = read()) return *failed;
    // A restore cut short is finished first, and the file read again.
    if (document.hasKey(kPendingResetSection, kPendingRestoreKey)) {
        // Settings file, then user macro file 1, then 0: the same order backupSetup and
        // restoreSetup pass.
        const SetupPaths setup{file, program.files.userMacroFile(1), program.files.userMacroFile(0)};
        if (auto finished = FinishRestore(setup); finished && !*finished)
            state_.prompts.showMessage(finished->message);
        // FinishRestore may have rewritten the file, so the document parsed before it is stale.
        if (auto failed = read()) return *failed;
    }
    // Read first because LoadStartProfile takes the language flag.
    program.languageFlag = ReadLanguageSetting(document);
    LoadStartProfile(document, program.settings, program.languageFlag);
    names_ = ReadProfileNames(document);
    state_.mouseIds = MouseIdsFrom(document);
    // Only the exact text "1" sets the flag; a missing key or any other value clears it.
    state_.resetPending = document.get(kPendingResetSection, kPendingResetKey, 8) == "1";
    // The profile just loaded becomes the baseline, so a fresh load has no unsaved changes.
    rememberSaved();
    state_.settingsChanged();
    return {};
}

MouseSettings ProfileService::readProfile(std::int32_t profile) const {
    // As a start or a profile choice would use it.
    MouseSettings settings;
    // Parses the file anew on each call and fills a local record; memory, saved_ and the selection
    // stay untouched.
    LoadProfileOrFactory(ini::IniDocument::Load(state_.settingsFile()), settings, profile,
                         state_.program.languageFlag);
    return settings;
}

// ---------------------------------------------------------------------------
// Whole sets of settings

namespace {

Outcome NoProfile(std::string message) {
    return OutcomeOf(Outcome::Kind::NoProfile, std::move(message));
}

} // namespace

ApplyResult ProfileService::applySettings(ini::Durability durability) {
    state_.awaitStartPush();
    auto& program = state_.program;
    ApplyResult result = ApplySettings(state_.settingsFile(), program.settings, program.link, program.report,
                                       *state_.parts.desktop, {}, {}, durability);
    // The baseline moves only when the file was written, so after a failed write hasUnsavedChanges
    // still reports the edits. Views are told either way, since the push may have changed what
    // they show.
    if (result.fileSaved) rememberSaved();
    state_.settingsChanged();
    return result;
}

void ProfileService::prepareStartPush() {
    PrepareApply(state_.program.settings);
}

// Runs on the session's thread: it does not wait for the start push, being that push, and it
// touches neither saved_ nor any listener. It only reads the record prepared before.
ApplyResult ProfileService::sendStartPush() {
    auto& program = state_.program;
    return SendPrepared(state_.settingsFile(), program.settings, program.link, program.report,
                        *state_.parts.desktop, {}, {}, ini::Durability::Atomic);
}

// Takes the push's result in on the owner thread, moving the baseline only when the file was
// saved.
void ProfileService::startPushed(const ApplyResult& result) {
    if (result.fileSaved) rememberSaved();
    state_.settingsChanged();
}

Outcome ProfileService::applyCurrentProfile() {
    state_.awaitStartPush();
    // The profile is checked before the mouse, so with no profile selected the mouse is never
    // looked for.
    if (!IsProfileNumber(controller_.currentProfile()))
        return NoProfile("no profile 1-5 is selected; select one first");
    if (auto missing = controller_.session().requireMouse()) return *missing;
    return ApplyOutcome(applySettings());
}

Outcome ProfileService::applyProfile(std::int32_t profile) {
    state_.awaitStartPush();
    if (!IsProfileNumber(profile)) return NoProfile("profile must be 1-5, not " + std::to_string(profile));
    if (auto missing = controller_.session().requireMouse()) return *missing;
    return ApplyOutcome(*switchProfile(profile)); // 1-5: selected and applied
}

Outcome ProfileService::setSettings(const std::vector<SettingEdit>& edits, AfterEdits then) {
    state_.awaitStartPush();
    if (!IsProfileNumber(controller_.currentProfile()))
        return NoProfile("no profile 1-5 is selected; select one first");
    // An empty list is refused before anything is copied or looked up.
    if (edits.empty()) return OutcomeOf(Outcome::Kind::Refused, "no setting given");
    // Each edit on a copy, in order: a later key sees what the earlier ones did.
    MouseSettings trial = state_.program.settings;
    // Edits run in the given order on the copy. For example, K0 set to a user macro code whose
    // slot holds no macro stops here with NoSuchMacro, and the record in memory has not been
    // touched.
    for (const auto& [key, value] : edits) {
        const EditResult tried = editSetting(trial, key, value);
        if (tried.refused()) {
            Outcome refused =
                OutcomeOf(Outcome::Kind::Refused, SettingRefusalMessage(key, value, tried.refusal));
            refused.refusal = tried.refusal;
            return refused;
        }
    }
    // The mouse is required before the second pass, so a missing mouse leaves memory unchanged
    // too.
    if (then == AfterEdits::Apply)
        if (auto missing = controller_.session().requireMouse()) return *missing;
    // Made again on the record itself, field by field: the player may change
    // the DPI step meanwhile, which a copy written back would undo.
    for (const auto& [key, value] : edits)
        (void)setSetting(key, value); // passed on the copy
    // The apply writes the profile's section itself, so no separate save follows.
    if (then == AfterEdits::Apply) return ApplyOutcome(applySettings());
    // A save failure is reported as CannotWrite naming the settings file; the edits stay in
    // memory.
    if (auto saved = saveCurrentProfile(); !saved)
        return OutcomeOf(Outcome::Kind::CannotWrite, saved.message, state_.settingsFile());
    return {};
}

Outcome ProfileService::factoryReset() {
    state_.awaitStartPush();
    if (auto missing = controller_.session().requireMouse()) return *missing;
    // Cleared so that a message shown during the reset can be told apart from an earlier one.
    state_.lastShown.clear();
    const FactoryResetResult reset = resetAllProfiles();
    Outcome result;
    // A failed profile write is reported first; the macro result is only looked at once the
    // profiles were saved.
    if (!reset.profilesSaved) {
        result = OutcomeOf(Outcome::Kind::CannotWrite, reset.profilesSaved.message, state_.settingsFile());
    } else if (!reset.macrosReset) {
        // A missing default macro file has been shown in the words every view uses.
        const auto& program = state_.program;
        const auto defaults = program.files.defaultMacroFile(program.languageFlag);
        // When a view already showed a message, that text plus the default macro path stands in
        // for the reset's own message.
        result = OutcomeOf(Outcome::Kind::MacrosNotReset,
                           "profiles reset, but not the macros: " +
                               (state_.lastShown.empty() ? reset.macrosReset.message
                                                         : state_.lastShown + " " + defaults.string()));
    }
    // Copied even on failure, so the caller sees whether an apply happened and the full reset
    // result.
    result.applied = reset.applied;
    result.reset = reset;
    return result;
}

FactoryResetResult ProfileService::resetAllProfiles() {
    state_.awaitStartPush();
    auto& program = state_.program;
    // The default macro file and the user macro file both follow the current language flag.
    const FactoryResetFiles files{state_.settingsFile(), program.files.defaultMacroFile(program.languageFlag),
                                  state_.userMacroFile(), program.languageFlag};
    FactoryResetHooks hooks;
    hooks.sink = state_.sink();
    FactoryResetResult result = ResetAllProfiles(
        files, {program.settings, program.macros, program.link, program.report, *state_.parts.desktop},
        hooks);
    // The profile names are read again from the file only when the profiles were written.
    if (result.profilesSaved) {
        rememberSaved();
        names_ = ReadProfileNames(ini::IniDocument::Load(state_.settingsFile()));
    }
    if (result.macrosReset) state_.rememberSavedMacros();
    state_.settingsChanged();
    // Both change notices go out whatever the outcome, since either half may have changed memory.
    state_.macrosChanged();
    return result;
}

bool ProfileService::selectProfile(std::int32_t profile) {
    state_.awaitStartPush();
    // On false nothing here changes: neither the baseline nor the views.
    if (!SelectProfile(state_.settingsFile(), state_.program.settings, profile, state_.program.languageFlag,
                       {}))
        return false;
    rememberSaved();
    state_.settingsChanged();
    return true;
}

std::optional<ApplyResult> ProfileService::switchProfile(std::int32_t profile) {
    // Nothing is applied when the select fails.
    if (!selectProfile(profile)) return std::nullopt;
    return applySettings();
}

FileStatus ProfileService::saveCurrentProfile() {
    state_.awaitStartPush();
    // The profile number is taken from the controller, not from the record.
    const std::int32_t profile = controller_.currentProfile();
    if (!IsProfileNumber(profile))
        return FileStatus::Failure(FileError::WriteFailed, "cannot save into " +
                                                               state_.settingsFile().string() +
                                                               ": no profile 1-5 is selected");
    auto& settings = state_.program.settings;
    MouseSettings onDisk;
    const auto result = EditSavedProfile(
        state_.settingsFile(), profile, onDisk, state_.program.languageFlag, [&](MouseSettings& s) {
            bool ruled = false; // an edit of a key the profile rules look at
            for (const auto& key : SettingsKeys()) {
                const std::int32_t mine = key.get(settings, key.index);
                if (mine == key.get(saved_, key.index)) continue;
                key.load(s, key.index, mine);
                // Button functions, the DPI step enables and the DPI level are the keys the
                // profile rules depend on; a change to any other key skips enforceProfileRules.
                ruled = ruled || key.name.starts_with('K') || key.name.starts_with("DPI_SET_EN") ||
                        key.name == "DPI_LEVEL";
            }
            // Edits checked against an older profile still leave a usable one.
            // Other edits leave the rest as the file has it (a K0 emptied by
            // hand stays empty; the apply gives the mouse a left click).
            if (ruled) enforceProfileRules(s);
            return true;
        });
    // On failure neither memory nor the baseline changes.
    if (!result) return result;
    bool merged = false;
    // Values in onDisk, as EditSavedProfile filled it, are copied into memory key by key. In the
    // example above DPI_LEVEL 4 now reaches memory, and the views are told only when some key
    // differed.
    for (const auto& key : SettingsKeys()) {
        const std::int32_t value = key.get(onDisk, key.index);
        if (value == key.get(settings, key.index)) continue;
        key.load(settings, key.index, value);
        merged = true;
    }
    rememberSaved();
    if (merged) state_.settingsChanged();
    return result;
}

// Compares only the keys SettingsKeys lists; fields outside it never count as unsaved.
bool ProfileService::hasUnsavedChanges() const {
    const auto& settings = state_.program.settings;
    for (const auto& key : SettingsKeys())
        if (key.get(settings, key.index) != key.get(saved_, key.index)) return true;
    return false;
}

void ProfileService::savedByMouse(MouseSettingChange change, std::int32_t value) {
    // Any change other than the DPI level is taken as the report rate and narrowed to eight bits.
    // Only the baseline moves, so a change made on the mouse never shows as unsaved.
    if (change == MouseSettingChange::DpiLevel)
        saved_.dpiLevel = value;
    else
        saved_.usbSpeed = static_cast<std::uint8_t>(value);
}

RevertResult ProfileService::revertToApplied() {
    state_.awaitStartPush();
    RevertResult result = RevertToApplied(state_.settingsFile(), state_.program.settings);
    // A failed revert leaves the baseline as it was.
    if (!result) return result;
    rememberSaved();
    state_.settingsChanged();
    return result;
}

Outcome ProfileService::importSettings(AfterImport then) {
    state_.awaitStartPush();
    Outcome result =
        ChooseReadableFile(state_.prompts, SettingsImportChoice(state_.program.files.userFolder));
    // A cancelled or failed choice is returned unchanged.
    if (!result.done()) return result;
    // Loaded into a copy: a file without exported settings changes nothing.
    MouseSettings imported = state_.program.settings;
    // WrongContent becomes NoContent; every other read error becomes CannotRead, both naming the
    // chosen file.
    if (auto read = ImportSettings(result.file, imported, {}); !read)
        return OutcomeOf(read.error == FileError::WrongContent ? Outcome::Kind::NoContent
                                                               : Outcome::Kind::CannotRead,
                         read.message, result.file);
    enforceProfileRules(imported); // what reaches the mouse, shown and saved as such
    // The record is replaced only after the read succeeded and the rules ran.
    state_.program.settings = imported;
    state_.settingsChanged();
    if (then == AfterImport::Save)
        if (auto saved = saveCurrentProfile(); !saved)
            return OutcomeOf(Outcome::Kind::CannotWrite, saved.message, state_.settingsFile());
    // Returns the choice's outcome, which carries the chosen file.
    return result;
}

Outcome ProfileService::exportSettings() {
    state_.awaitStartPush();
    return ChooseAndWrite(state_.prompts, SettingsExportChoice(state_.program.files.userFolder),
                          [this](const std::filesystem::path& file) {
                              // Reads the record when the writer calls back, after the file was
                              // chosen.
                              return ExportSettings(file, state_.program.settings, {});
                          });
}

// ---------------------------------------------------------------------------
// The whole setup

Outcome ProfileService::backupSetup(const std::filesystem::path& file) {
    state_.awaitStartPush();
    const auto& files = state_.program.files;
    SetupFiles setup;
    // Settings file, user macro file 1, then 0, as loadSettings passes them.
    if (auto read =
            ReadSetupFiles({state_.settingsFile(), files.userMacroFile(1), files.userMacroFile(0)}, setup);
        !read)
        return OutcomeOf(Outcome::Kind::CannotRead, read.message);
    // The settings file must exist; nothing is written without it.
    if (!setup.settings)
        return OutcomeOf(Outcome::Kind::CannotRead,
                         "there is no " + state_.settingsFile().string() + " to back up");
    const std::string text = BackupText(setup);
    // The callback ignores the file's current contents and returns the backup text, so the target
    // is replaced whole; Durable durability is asked for.
    const FileStatus written = ini::Files().update(
        file, [&](const std::optional<std::string>&) -> std::optional<std::string> { return text; },
        ini::Durability::Durable);
    if (!written) return OutcomeOf(Outcome::Kind::CannotWrite, written.message, file);
    Outcome done;
    done.file = file;
    return done;
}

Outcome ProfileService::restoreSetup(const std::filesystem::path& file) {
    state_.awaitStartPush();
    std::string text;
    if (auto read = ini::ReadFileBytes(file, text); !read)
        return OutcomeOf(Outcome::Kind::CannotRead, read.message, file);
    const ReadBackup backup = ParseBackup(text);
    // The backup is read and parsed before the mouse is required, so a damaged file is reported
    // even with no mouse, and nothing is written until the mouse is present.
    if (!backup.ok())
        return OutcomeOf(Outcome::Kind::NoContent, "cannot restore " + file.string() + ": " + backup.problem,
                         file);
    if (auto missing = controller_.session().requireMouse()) return *missing;
    auto& program = state_.program;
    std::error_code error;
    // The absolute path is handed to the restore when it could be formed; on error the path as
    // given is used.
    const auto absolute = std::filesystem::absolute(file, error);
    const SetupPaths setup{state_.settingsFile(), program.files.userMacroFile(1),
                           program.files.userMacroFile(0)};
    if (auto restored = RestoreSetupFiles(setup, backup.files, error ? file : absolute); !restored)
        return OutcomeOf(Outcome::Kind::CannotWrite, restored.message, state_.settingsFile());
    // Everything read again, as a start reads it, then pushed.
    const LanguageFlag language = program.languageFlag;
    // The whole start read runs again, including any restore still marked pending.
    if (Outcome loaded = loadSettings(); !loaded.done()) return loaded;
    controller_.macros().reloadUserMacros();
    if (program.languageFlag != language) {
        const LanguageFlag flag = program.languageFlag;
        // Listeners hear languageSwitched only when the flag really changed.
        state_.notify([flag](ControllerListener& l) { l.languageSwitched(flag); });
    }
    Outcome result = ApplyOutcome(applySettings());
    result.file = file;
    return result;
}

// ---------------------------------------------------------------------------
// Names

std::string ProfileService::profileName(std::int32_t profile) const {
    // Any number outside 1-5 gives an empty name. names_ is indexed by the profile number itself.
    if (!IsProfileNumber(profile)) return {};
    return ShownProfileName(names_[profile], profile, state_.program.languageFlag);
}

std::string ProfileService::profileTitle(std::int32_t profile) const {
    return ProfileTitle(state_.program.languageFlag, profile, profileName(profile));
}

Outcome ProfileService::setProfileName(std::int32_t profile, std::string_view name) {
    state_.awaitStartPush();
    if (!IsProfileNumber(profile)) return NoProfile("profile must be 1-5, not " + std::to_string(profile));
    CheckedProfileName checked = CheckProfileName(name);
    if (!checked.problem.empty()) return OutcomeOf(Outcome::Kind::BadName, checked.problem);
    // The name is written first; names_ and the views change only once that succeeded.
    if (auto written = WriteProfileName(state_.settingsFile(), profile, checked.name); !written)
        return OutcomeOf(Outcome::Kind::CannotWrite, written.message, state_.settingsFile());
    names_[profile] = std::move(checked.name);
    state_.settingsChanged();
    return {};
}

// ---------------------------------------------------------------------------
// Language

FileStatus ProfileService::switchLanguage(LanguageFlag language) {
    state_.awaitStartPush();
    auto& program = state_.program;
    // Only a flag of exactly 1 counts as English for the old language, while IsEnglish decides the
    // new one; both end up as 0 or 1.
    const std::uint8_t from = program.languageFlag == 1 ? 1 : 0;
    program.languageFlag = IsEnglish(language) ? 1 : 0;
    FileStatus written = WriteLanguageSetting(state_.settingsFile(), IsEnglish(program.languageFlag));
    // The macros and the listeners switch even when the write of the language setting failed; the
    // caller learns of that only from the returned status.
    controller_.macros().switchUserMacros(from, program.languageFlag);
    const LanguageFlag flag = program.languageFlag;
    state_.notify([flag](ControllerListener& l) { l.languageSwitched(flag); });
    return written;
}

// ---------------------------------------------------------------------------
// Edits

EditResult ProfileService::edit(const std::function<EditResult(MouseSettings&)>& change) {
    state_.awaitStartPush();
    // The change runs on the live record; listeners hear of it only when the result reports a
    // change.
    const EditResult result = change(state_.program.settings);
    if (result.changed) state_.settingsChanged();
    return result;
}

EditResult ProfileService::editSetting(MouseSettings& settings, std::string_view key,
                                       std::int64_t value) const {
    // A user macro code is offered only for a slot that holds a macro.
    const SettingsKey* k = FindSettingsKey(key);
    // Only button keys carrying a code in the user macro range are checked here; unknown keys and
    // all other values go straight to EditSetting.
    if (k && k->name.starts_with('K') && value >= kFirstUserMacroCode && value <= kLastUserMacroCode &&
        !isAssignableFunction(static_cast<ButtonFunctionCode>(value)))
        return {false, EditRefusal::NoSuchMacro};
    return EditSetting(settings, key, value);
}

EditResult ProfileService::setSetting(std::string_view key, std::int64_t value) {
    return edit([&](MouseSettings& settings) { return editSetting(settings, key, value); });
}

bool ProfileService::needsLeftClickWarning(std::size_t button) const {
    const auto& functions = state_.program.settings.buttonFunction;
    for (std::size_t b = 0; b < ButtonCount; ++b)
        if (b != button && functions[b].load() == kLeftClickCode) return false;
    return true;
}

bool ProfileService::confirmButtonReassignment(std::size_t button) {
    if (!needsLeftClickWarning(button)) return true;
    return state_.prompts.askYesNo({Question::Kind::ReassignLastLeftClick, button});
}

bool ProfileService::isAssignableFunction(ButtonFunctionCode code) const {
    // Narrows the general check: a code bound to a user macro needs a slot below the number of
    // user macros loaded. With three loaded, a binding to slot 3 is refused.
    if (!tq580::isAssignableFunction(code)) return false;
    const auto binding = MacroBindingForFunction(code);
    return !binding || binding->kind != MacroKind::User ||
           binding->slot < state_.program.macros.userMacroCount;
}

} // namespace tq580
