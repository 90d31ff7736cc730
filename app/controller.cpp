#include "app/controller.h"

#include "app/mouse_change_writer.h"
#include "app/mouse_service.h"
#include "app/setting_text.h"
#include "common/language.h"
#include "device/device_link.h"
#include "macros/macro_files.h"
#include "platform/file_io.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <vector>

namespace tq580 {

OperationResult ApplyOutcome(const ApplyResult& applied) {
    OperationResult result;
    result.applied = applied;
    if (!applied.fileSaved) {
        result.outcome = OperationResult::Outcome::NotSaved;
        result.message = applied.fileSaved.message;
    } else if (applied.reportsSent < kApplyReportCount) {
        result.outcome = OperationResult::Outcome::NotAllSent;
        result.message = "the mouse took only " + std::to_string(applied.reportsSent) + " of " +
                         std::to_string(kApplyReportCount) + " settings reports";
    }
    return result;
}

struct Controller::Impl {
    Impl(ProgramFiles files, ControllerParts p, UserPrompts& u) : parts(std::move(p)), prompts(u) {
        program.files = std::move(files);
    }

    std::filesystem::path settingsFile() const { return program.files.settingsFile(); }
    std::filesystem::path userMacroFile() const { return program.files.userMacroFile(program.languageFlag); }
    MessageSink sink() {
        return [this](std::string_view text) {
            lastShown = std::string(text);
            prompts.showMessage(text);
        };
    }

    // Calls `call` on every listener, under the lock that removeListener takes.
    template <typename Call> void notify(Call call) {
        std::lock_guard lock(listenersMutex);
        for (ControllerListener* listener : listeners)
            call(*listener);
    }
    void settingsChanged() {
        notify([](ControllerListener& l) { l.settingsChanged(); });
    }
    void macrosChanged() {
        notify([](ControllerListener& l) { l.macrosChanged(); });
    }
    EditResult edited(EditResult result) {
        if (result.changed) settingsChanged();
        return result;
    }

    // Player thread: a press changed dpiLevel or usbSpeed. The value goes to
    // the writer thread to be saved; nothing here waits for a file.
    void mouseChangedSetting(MouseSettingChange change) {
        const auto& s = program.settings;
        MouseChange pressed{change, s.currentProfile.load(), 0};
        if (change == MouseSettingChange::DpiLevel) {
            pressed.value = s.dpiLevel.load();
            if (writer) writer->request(pressed);
            const auto step = static_cast<std::size_t>(pressed.value);
            notify([step](ControllerListener& l) { l.dpiStepChangedByMouse(step); });
        } else {
            pressed.value = s.usbSpeed.load();
            if (writer) writer->request(pressed);
            const auto speed = static_cast<std::uint8_t>(pressed.value);
            notify([speed](ControllerListener& l) { l.usbSpeedChangedByMouse(speed); });
        }
    }
    // Writer thread: one key on its own into the profile of the press.
    void saveMouseChange(const MouseChange& change) {
        MouseSettings value;
        FileStatus written;
        if (change.field == MouseSettingChange::DpiLevel) {
            value.dpiLevel = change.value;
            written = SaveDpiLevel(settingsFile(), value, change.profile);
        } else {
            value.usbSpeed = static_cast<std::uint8_t>(change.value);
            written = SaveUsbSpeed(settingsFile(), value, change.profile);
        }
        if (!written) notify([&written](ControllerListener& l) { l.mouseChangeNotSaved(written.message); });
    }
    // Stops the worker threads, then saves what the mouse changed last.
    void stopThreads() {
        if (service) service->stop();
        if (writer) writer->stop();
    }

    static FileResult readableTextFile(const std::filesystem::path& file) {
        std::string bytes;
        if (auto read = platform::ReadWholeFile(file, bytes); !read)
            return {FileResult::Outcome::CannotRead, file, read.message};
        if (!LooksLikeIniText(bytes))
            return {FileResult::Outcome::CannotRead, file,
                    "cannot read " + file.string() + ": not a text file"};
        return {FileResult::Outcome::Done, file, {}};
    }
    // Asks for a file to read: Cancelled, CannotRead (not a readable regular
    // text file) or Done with the file.
    FileResult chooseReadableFile(const FileChoice& choice) {
        const auto file = prompts.chooseFile(choice);
        return file ? readableTextFile(*file) : FileResult{};
    }
    // Asks for a file to write and writes it: Cancelled, CannotWrite or Done.
    FileResult chooseAndWrite(const FileChoice& choice,
                              const std::function<FileStatus(const std::filesystem::path&)>& write) {
        const auto file = prompts.chooseFile(choice);
        if (!file) return {};
        if (auto written = write(*file); !written)
            return {FileResult::Outcome::CannotWrite, *file, written.message};
        return {FileResult::Outcome::Done, *file, {}};
    }

    // The current profile as last loaded from or saved into its section: a
    // save writes only what differs from it.
    void rememberSaved() { saved = program.settings; }

    ApplyResult apply(ini::Durability durability) {
        ApplyResult result = ApplySettings(settingsFile(), program.settings, program.link, program.report,
                                           *parts.desktop, {}, {}, durability);
        if (result.fileSaved) rememberSaved();
        settingsChanged();
        return result;
    }

    // Nothing when the mouse is there for an operation that sends to it. A
    // program that runs has looked for it at its start and follows its
    // arrival; a one-shot command looks now, and waits before the first push.
    std::optional<OperationResult> mouseMissing(Controller& self) {
        if (program.link.connected.load() != 0) return std::nullopt;
        OperationResult missing;
        missing.outcome = OperationResult::Outcome::NoMouse;
        missing.message = "the TQ580 mouse is not connected";
        if (service) return missing;
        const ConnectResult found = self.connect();
        if (!found.connected()) {
            missing.connect = found;
            return missing;
        }
        parts.clock->sleepFor(kSettleBeforePush);
        return std::nullopt;
    }
    static OperationResult noProfile(std::string message) {
        OperationResult result;
        result.outcome = OperationResult::Outcome::NoProfile;
        result.message = std::move(message);
        return result;
    }

    // The USB ids to look for, as the last load of the settings file gave
    // them (read now when nothing was loaded).
    const DeviceIds& ids() {
        if (!mouseIds) mouseIds = MouseIdsFor(program.files);
        return *mouseIds;
    }

    Program program;
    ControllerParts parts;
    UserPrompts& prompts;
    std::unique_ptr<HidBus> bus;
    std::optional<DeviceIds> mouseIds; // from the last load of the settings file
    // Whether that load found a factory reset cut short (unknown before any load).
    bool resetPending = true;
    std::unique_ptr<MouseChangeWriter> writer;
    std::unique_ptr<MouseService> service;
    bool released = false;
    MacroEditor editor;
    MouseSettings saved;
    std::string lastShown; // the last message an operation showed through sink()
    // The user macros of a language left with unsaved edits, by language
    // flag: a switch back shows them again instead of the file's.
    struct UnsavedMacros {
        decltype(MacroStore::userMacros) records;
        std::int16_t count = 0;
        std::int32_t current = 0;
    };
    std::array<std::optional<UnsavedMacros>, 2> unsavedMacros;

    std::recursive_mutex listenersMutex;
    std::vector<ControllerListener*> listeners;
};

Controller::Controller(ProgramFiles files, ControllerParts parts, UserPrompts& prompts)
    : impl_(std::make_unique<Impl>(std::move(files), std::move(parts), prompts)) {}

Controller::~Controller() {
    if (impl_->bus) impl_->bus->setEventHandler({});
    impl_->stopThreads();
}

void Controller::addListener(ControllerListener& listener) {
    std::lock_guard lock(impl_->listenersMutex);
    impl_->listeners.push_back(&listener);
}

void Controller::removeListener(ControllerListener& listener) {
    std::lock_guard lock(impl_->listenersMutex);
    std::erase(impl_->listeners, &listener);
}

// ---------------------------------------------------------------------------
// State

const ProgramFiles& Controller::files() const {
    return impl_->program.files;
}
const MouseSettings& Controller::settings() const {
    return impl_->program.settings;
}
const MacroStore& Controller::macros() const {
    return impl_->program.macros;
}
LanguageFlag Controller::language() const {
    return impl_->program.languageFlag;
}
std::int32_t Controller::currentProfile() const {
    return impl_->program.settings.currentProfile.load();
}
bool Controller::connected() const {
    return impl_->program.link.connected.load() != 0;
}
std::string Controller::devicePath() const {
    return DevicePath(impl_->program.link);
}
std::string Controller::threadPriority() const {
    const auto& describe = impl_->parts.threadPriority;
    return impl_->service && describe ? describe() : std::string();
}
bool Controller::actionPlaying() const {
    return impl_->program.handOver.actionPending.load(std::memory_order_acquire) != 0;
}
MouseSettings Controller::readProfile(std::int32_t profile) const {
    // As a start or a profile choice would use it.
    MouseSettings settings;
    LoadProfileOrFactory(ini::IniDocument::Load(impl_->settingsFile()), settings, profile,
                         impl_->program.languageFlag);
    return settings;
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

StartUpResult Controller::startUp(const StartUpSteps& steps) {
    using Outcome = StartUpResult::Outcome;
    StartUpResult result;
    const auto end = [&](Outcome outcome) {
        result.outcome = outcome;
        if (outcome != Outcome::Running) releaseMouse();
        return result;
    };
    result.load = loadSettings();
    if (!result.load.ok) return end(Outcome::CannotRead);
    // A number outside 1-5 keeps the profile the file names.
    if (steps.profile) (void)selectProfile(*steps.profile);
    if (steps.settingsLoaded && !steps.settingsLoaded()) return end(Outcome::ViewRefused);
    loadMacros(); // a missing macro file has been shown; the start goes on without those macros
    result.connect = connect();
    if (!result.connect.connected()) {
        if (steps.plugInPrompt) impl_->prompts.showMessage(PlugInPrompt(impl_->program.languageFlag));
        return end(Outcome::NoMouse);
    }
    startService();
    // Every start writes the same again: no flush of the folder to wait for.
    result.applied = pushSettings(ini::Durability::Atomic);
    return end(Outcome::Running);
}

OneShotResult Controller::startOneShot(const OneShotSteps& steps) {
    OneShotResult result;
    if (auto loaded = loadSettings(); !loaded.ok)
        return {OneShotResult::Outcome::CannotRead, loaded.error, {}};
    if (steps.macros) {
        loadMacros(); // a missing file has been shown; required below only where asked
        const auto file = impl_->userMacroFile();
        std::error_code error;
        if (steps.macroFileRequired && !std::filesystem::exists(file, error))
            return {OneShotResult::Outcome::NoMacroFile, "cannot read the macro file " + file.string(), {}};
    }
    if (steps.lookForMouse) result.connect = connect();
    return result;
}

LoadResult Controller::loadSettings() {
    auto& program = impl_->program;
    const auto file = impl_->settingsFile();
    // Older versions left an empty "<file>.lock" beside each file they wrote.
    for (const auto& written : {file, program.files.userMacroFile(0), program.files.userMacroFile(1)})
        platform::RemoveLegacyLockFile(written);
    // A missing file reads as empty; anything else must be readable. NUL
    // bytes (the zero-filled tail another program's crash may leave) are
    // read past, as the text around them, and kept by every write.
    // One read and one parse give everything start-up takes from the file.
    ini::IniDocument document;
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        std::string bytes;
        if (auto read = ini::ReadFileBytes(file, bytes); !read) {
            if (read.error == FileError::TooLarge)
                read.message += "; when application rules made it grow, `tq580ctl apps clear` (or `tq580ctl "
                                "apps remove APP`) takes them out";
            return {false, read.message};
        }
        document = ini::IniDocument::Parse(bytes);
    }
    program.languageFlag = ReadLanguageSetting(document);
    LoadStartProfile(document, program.settings, program.languageFlag);
    impl_->mouseIds = MouseIdsFrom(document);
    impl_->resetPending = document.get(kPendingResetSection, kPendingResetKey, 8) == "1";
    impl_->rememberSaved();
    impl_->settingsChanged();
    return {};
}

bool Controller::loadMacros() {
    auto& program = impl_->program;
    bool missing = false;
    const MessageSink sink = [this, &missing](std::string_view text) {
        missing = true;
        impl_->prompts.showMessage(text);
    };
    // A factory reset cut short after its profiles were written gets its macros now.
    if (impl_->resetPending)
        impl_->resetPending =
            !FinishFactoryReset({impl_->settingsFile(), program.files.defaultMacroFile(program.languageFlag),
                                 impl_->userMacroFile(), program.languageFlag},
                                program.macros, sink);
    LoadUserMacros(program.macros, impl_->userMacroFile(), sink);
    LoadConstMacros(program.macros, program.files.constMacroFile(), sink);
    // The editor's line of interest starts on the current macro's last event.
    const auto& current = program.macros.userMacros[static_cast<std::size_t>(
        std::clamp(program.macros.currentMacro, 0, kMaxUserMacros - 1))];
    impl_->editor.focusLine = current.eventCount > 0 ? 2 * current.eventCount - 2 : 0;
    impl_->macrosChanged();
    return !missing;
}

ConnectResult Controller::connect() {
    auto& impl = *impl_;
    ConnectResult result;
    if (!impl.bus) {
        if (impl.parts.openBus) impl.bus = impl.parts.openBus(result.error);
        if (!impl.bus) {
            result.outcome = ConnectResult::Outcome::NoBus;
            return result;
        }
    }
    auto& link = impl.program.link;
    if (DiscoverMouse(link, *impl.bus, impl.ids().vendorId, impl.ids().productId) == 0) {
        result.outcome = ConnectResult::Outcome::NotFound;
    } else if (link.writeHandle.load() == InvalidHidHandle() ||
               link.readHandle.load() == InvalidHidHandle()) {
        result.outcome = ConnectResult::Outcome::CannotOpen;
    } else {
        result.outcome = ConnectResult::Outcome::Connected;
    }
    return result;
}

void Controller::startService() {
    auto& impl = *impl_;
    if (impl.service || impl.released) return;
    impl.writer = std::make_unique<MouseChangeWriter>(
        [&impl](const MouseChange& change) { impl.saveMouseChange(change); });
    impl.service = std::make_unique<MouseService>(
        impl.program, *impl.parts.clock, *impl.parts.launcher,
        [&impl](MouseSettingChange change) { impl.mouseChangedSetting(change); });
    impl.service->start(impl.parts.threadStarted);
    if (impl.bus)
        impl.bus->setEventHandler([this](const HidDeviceEvent& event) { handleDeviceEvent(event); });
}

ApplyResult Controller::pushSettings(ini::Durability durability) {
    impl_->parts.clock->sleepFor(kSettleBeforePush);
    return impl_->apply(durability);
}

std::optional<ApplyResult> Controller::pushAfterWakeUp() {
    if (!connected()) return std::nullopt;
    return pushSettings(ini::Durability::Atomic);
}

void Controller::releaseMouse() {
    auto& impl = *impl_;
    if (impl.released) return;
    impl.released = true;
    if (impl.bus) impl.bus->setEventHandler({});
    impl.stopThreads();
    ReleaseMouse(impl.program.link, impl.program.report, *impl.parts.desktop);
}

void Controller::handleDeviceEvent(const HidDeviceEvent& event) {
    auto& impl = *impl_;
    auto& link = impl.program.link;
    if (!IsMouseInterfaceEvent(link, event)) return;
    if (event.kind == HidDeviceEvent::Kind::Arrival) {
        if (link.connected.load() != 0 || !impl.bus) return;
        const bool found = DiscoverMouse(link, *impl.bus, impl.ids().vendorId, impl.ids().productId) != 0;
        impl.notify([found](ControllerListener& l) { l.mouseArrived(found); });
    } else {
        link.connected = 0;
        impl.notify([](ControllerListener& l) { l.mouseRemoved(); });
    }
}

// ---------------------------------------------------------------------------
// Whole sets of settings

ApplyResult Controller::applySettings() {
    return impl_->apply(ini::Durability::Durable);
}

OperationResult Controller::applyCurrentProfile() {
    const std::int32_t profile = currentProfile();
    if (!IsProfileNumber(profile)) return Impl::noProfile("no profile 1-5 is selected; select one first");
    if (auto missing = impl_->mouseMissing(*this)) return *missing;
    return ApplyOutcome(applySettings());
}

OperationResult Controller::applyProfile(std::int32_t profile) {
    if (!IsProfileNumber(profile))
        return Impl::noProfile("profile must be 1-5, not " + std::to_string(profile));
    if (auto missing = impl_->mouseMissing(*this)) return *missing;
    return ApplyOutcome(*switchProfile(profile)); // 1-5: selected and applied
}

OperationResult Controller::setSettings(const std::vector<SettingEdit>& edits, AfterEdits then) {
    auto& impl = *impl_;
    const std::int32_t profile = currentProfile();
    if (!IsProfileNumber(profile)) return Impl::noProfile("no profile 1-5 is selected; select one first");
    OperationResult result;
    if (edits.empty()) {
        result.outcome = OperationResult::Outcome::Refused;
        result.message = "no setting given";
        return result;
    }
    // Each edit on a copy, in order: a later key sees what the earlier ones did.
    MouseSettings trial = impl.program.settings;
    for (const auto& [key, value] : edits) {
        const EditResult tried = editSetting(trial, key, value);
        if (tried.refused()) {
            result.outcome = OperationResult::Outcome::Refused;
            result.refusal = tried.refusal;
            result.message = SettingRefusalMessage(key, value, tried.refusal);
            return result;
        }
    }
    if (then == AfterEdits::Apply)
        if (auto missing = impl.mouseMissing(*this)) return *missing;
    // Made again on the record itself, field by field: the player may change
    // the DPI step meanwhile, which a copy written back would undo.
    for (const auto& [key, value] : edits)
        (void)setSetting(key, value); // passed on the copy
    if (then == AfterEdits::Apply) return ApplyOutcome(applySettings());
    if (auto saved = saveCurrentProfile(); !saved) {
        result.outcome = OperationResult::Outcome::NotSaved;
        result.message = saved.message;
    }
    return result;
}

FactoryResetOutcome Controller::factoryReset() {
    auto& impl = *impl_;
    FactoryResetOutcome outcome;
    if (auto missing = impl.mouseMissing(*this)) {
        outcome.result = *missing;
        return outcome;
    }
    impl.lastShown.clear();
    outcome.reset = resetAllProfiles();
    auto& result = outcome.result;
    if (!outcome.reset.profilesSaved) {
        result.outcome = OperationResult::Outcome::NotSaved;
        result.message = outcome.reset.profilesSaved.message;
    } else if (!outcome.reset.macrosReset) {
        // A missing default macro file has been shown in the words every view uses.
        const auto defaults = impl.program.files.defaultMacroFile(impl.program.languageFlag);
        result.outcome = OperationResult::Outcome::MacrosNotReset;
        result.message = "profiles reset, but not the macros: " +
                         (impl.lastShown.empty() ? outcome.reset.macrosReset.message
                                                 : impl.lastShown + " " + defaults.string());
    }
    result.applied = outcome.reset.applied;
    return outcome;
}

bool Controller::selectProfile(std::int32_t profile) {
    if (!SelectProfile(impl_->settingsFile(), impl_->program.settings, profile, impl_->program.languageFlag,
                       {}))
        return false;
    impl_->rememberSaved();
    impl_->settingsChanged();
    return true;
}

std::optional<ApplyResult> Controller::switchProfile(std::int32_t profile) {
    if (!selectProfile(profile)) return std::nullopt;
    return applySettings();
}

FileStatus Controller::saveCurrentProfile() {
    auto& impl = *impl_;
    const std::int32_t profile = currentProfile();
    if (!IsProfileNumber(profile))
        return FileStatus::Failure(FileError::WriteFailed, "cannot save into " +
                                                               impl.settingsFile().string() +
                                                               ": no profile 1-5 is selected");
    auto& settings = impl.program.settings;
    MouseSettings onDisk;
    const auto result = EditSavedProfile(
        impl.settingsFile(), profile, onDisk, impl.program.languageFlag, [&](MouseSettings& s) {
            bool ruled = false; // an edit of a key the profile rules look at
            for (const auto& key : SettingsKeys()) {
                const std::int32_t mine = key.get(settings, key.index);
                if (mine == key.get(impl.saved, key.index)) continue;
                key.load(s, key.index, mine);
                ruled = ruled || key.name.starts_with('K') || key.name.starts_with("DPI_SET_EN") ||
                        key.name == "DPI_LEVEL";
            }
            // Edits checked against an older profile still leave a usable one.
            // Other edits leave the rest as the file has it (a K0 emptied by
            // hand stays empty; the apply gives the mouse a left click).
            if (ruled) enforceProfileRules(s);
            return true;
        });
    if (!result) return result;
    bool merged = false;
    for (const auto& key : SettingsKeys()) {
        const std::int32_t value = key.get(onDisk, key.index);
        if (value == key.get(settings, key.index)) continue;
        key.load(settings, key.index, value);
        merged = true;
    }
    impl.rememberSaved();
    if (merged) impl.settingsChanged();
    return result;
}

RevertResult Controller::revertToApplied() {
    RevertResult result = RevertToApplied(impl_->settingsFile(), impl_->program.settings);
    if (!result) return result;
    impl_->rememberSaved();
    impl_->settingsChanged();
    return result;
}

FileResult Controller::importSettings(AfterImport then) {
    auto& impl = *impl_;
    FileResult result = impl.chooseReadableFile(SettingsImportChoice(impl.program.files.userFolder));
    if (!result.done()) return result;
    // Loaded into a copy: a file without exported settings changes nothing.
    MouseSettings imported = impl.program.settings;
    if (auto read = ImportSettings(result.file, imported, {}); !read)
        return {read.error == FileError::WrongContent ? FileResult::Outcome::NoContent
                                                      : FileResult::Outcome::CannotRead,
                result.file, read.message};
    enforceProfileRules(imported); // what reaches the mouse, shown and saved as such
    impl.program.settings = imported;
    impl.settingsChanged();
    if (then == AfterImport::Save)
        if (auto saved = saveCurrentProfile(); !saved)
            return {FileResult::Outcome::CannotWrite, impl.settingsFile(), saved.message};
    return result;
}

FileResult Controller::exportSettings() {
    auto& impl = *impl_;
    return impl.chooseAndWrite(
        SettingsExportChoice(impl.program.files.userFolder),
        [&](const std::filesystem::path& file) { return ExportSettings(file, impl.program.settings, {}); });
}

FactoryResetResult Controller::resetAllProfiles() {
    auto& impl = *impl_;
    auto& program = impl.program;
    const FactoryResetFiles files{impl.settingsFile(), program.files.defaultMacroFile(program.languageFlag),
                                  impl.userMacroFile(), program.languageFlag};
    FactoryResetHooks hooks;
    hooks.sink = impl.sink();
    FactoryResetResult result = ResetAllProfiles(
        files, {program.settings, program.macros, program.link, program.report, *impl.parts.desktop}, hooks);
    if (result.profilesSaved) impl.rememberSaved();
    impl.settingsChanged();
    impl.macrosChanged();
    return result;
}

PlayRequest Controller::playUserMacro(std::int32_t macro) {
    auto& impl = *impl_;
    if (macro < 1 || macro > impl.program.macros.userMacroCount) return PlayRequest::NoSuchMacro;
    if (!impl.service || impl.released || !connected()) return PlayRequest::NotRunning;
    const auto code = static_cast<std::int32_t>(kFirstUserMacroCode + macro - 1);
    return RequestFunction(impl.program.handOver, code) ? PlayRequest::Started : PlayRequest::Busy;
}

// ---------------------------------------------------------------------------
// Edits

bool Controller::needsLeftClickWarning(std::size_t button) const {
    const auto& functions = impl_->program.settings.buttonFunction;
    for (std::size_t b = 0; b < ButtonCount; ++b)
        if (b != button && functions[b].load() == kLeftClickCode) return false;
    return true;
}

bool Controller::confirmButtonReassignment(std::size_t button) {
    if (!needsLeftClickWarning(button)) return true;
    return impl_->prompts.askYesNo({Question::Kind::ReassignLastLeftClick, button});
}

bool Controller::isAssignableFunction(ButtonFunctionCode code) const {
    if (!tq580::isAssignableFunction(code)) return false;
    const auto binding = MacroBindingForFunction(code);
    return !binding || binding->kind != MacroKind::User ||
           binding->slot < impl_->program.macros.userMacroCount;
}

EditResult Controller::assignButtonFunction(std::size_t button, ButtonFunctionCode code) {
    return impl_->edited(tq580::assignButtonFunction(impl_->program.settings, button, code));
}
EditResult Controller::toggleDpiStep(std::size_t step) {
    return impl_->edited(tq580::toggleDpiStep(impl_->program.settings, step));
}
EditResult Controller::selectDpiStep(std::size_t step) {
    return impl_->edited(tq580::selectDpiStep(impl_->program.settings, step));
}
EditResult Controller::setDpiSet(std::size_t step, std::uint8_t index) {
    return impl_->edited(tq580::setDpiSet(impl_->program.settings, step, index));
}
EditResult Controller::setDpiStepEnabled(std::size_t step, bool enabled) {
    return impl_->edited(tq580::setDpiStepEnabled(impl_->program.settings, step, enabled));
}
EditResult Controller::setWheelStatus(std::int32_t value) {
    return impl_->edited(tq580::setWheelStatus(impl_->program.settings, value));
}
EditResult Controller::setMacroMode(std::int32_t mode) {
    return impl_->edited(tq580::setMacroMode(impl_->program.settings, mode));
}
EditResult Controller::toggleMacroMode() {
    return impl_->edited(tq580::toggleMacroMode(impl_->program.settings));
}
EditResult Controller::setDpiSpeed(std::uint8_t step) {
    return impl_->edited(tq580::setDpiSpeed(impl_->program.settings, step));
}
EditResult Controller::setWheelSpeed(std::uint8_t step) {
    return impl_->edited(tq580::setWheelSpeed(impl_->program.settings, step));
}
EditResult Controller::setUsbSpeed(std::uint8_t index) {
    return impl_->edited(tq580::setUsbSpeed(impl_->program.settings, index));
}
EditResult Controller::setFireTime(std::int32_t ms) {
    return impl_->edited(tq580::setFireTime(impl_->program.settings, ms));
}
EditResult Controller::setFireTimeFromSlider(std::uint32_t offset, std::uint32_t width) {
    return impl_->edited(tq580::setFireTimeFromSlider(impl_->program.settings, offset, width));
}
EditResult Controller::increaseFireTime() {
    return impl_->edited(tq580::increaseFireTime(impl_->program.settings));
}
EditResult Controller::decreaseFireTime() {
    return impl_->edited(tq580::decreaseFireTime(impl_->program.settings));
}
EditResult Controller::setLedStatus(std::uint8_t mode) {
    return impl_->edited(tq580::setLedStatus(impl_->program.settings, mode));
}

EditResult Controller::editSetting(MouseSettings& settings, std::string_view key, std::int64_t value) const {
    // A user macro code is offered only for a slot that holds a macro.
    const SettingsKey* k = FindSettingsKey(key);
    if (k && k->name.starts_with('K') && value >= kFirstUserMacroCode && value <= kLastUserMacroCode &&
        !isAssignableFunction(static_cast<ButtonFunctionCode>(value)))
        return {false, EditRefusal::NoSuchMacro};
    return EditSetting(settings, key, value);
}

EditResult Controller::setSetting(std::string_view key, std::int64_t value) {
    return impl_->edited(editSetting(impl_->program.settings, key, value));
}

// ---------------------------------------------------------------------------
// Application rules

namespace {

AppRuleResult RuleRefused(AppRuleResult::Outcome outcome, std::string message) {
    return {outcome, std::move(message)};
}

AppRuleResult RuleWritten(const FileStatus& written) {
    if (!written) return RuleRefused(AppRuleResult::Outcome::FileFailed, written.message);
    return {};
}

} // namespace

AppRulesLoad Controller::appRules() const {
    return LoadAppRules(impl_->settingsFile());
}

AppRuleResult Controller::setAppRule(std::string_view app, std::int32_t profile) {
    using Outcome = AppRuleResult::Outcome;
    if (auto problem = AppNameProblem(app); !problem.empty()) return RuleRefused(Outcome::BadName, problem);
    if (!IsProfileNumber(profile))
        return RuleRefused(Outcome::BadProfile, "profile must be 1-5, not " + std::to_string(profile));
    return RuleWritten(SetAppRule(impl_->settingsFile(), app, profile));
}

AppRuleResult Controller::removeAppRule(std::string_view app) {
    using Outcome = AppRuleResult::Outcome;
    if (auto problem = AppNameProblem(app, AppNameUse::Existing); !problem.empty())
        return RuleRefused(Outcome::BadName, problem);
    const AppRulesLoad load = appRules();
    // A file grown too large to be read is exactly what a removal may repair.
    if (!load.status && load.status.error != FileError::TooLarge)
        return RuleRefused(Outcome::FileFailed, load.status.message);
    const AppRule* rule = load.status ? load.rules.find(app) : nullptr;
    if (load.status && rule == nullptr)
        return RuleRefused(Outcome::NoSuchRule, "no rule for " + std::string(app));
    return RuleWritten(RemoveAppRule(impl_->settingsFile(), rule ? std::string_view(rule->app) : app));
}

AppRuleResult Controller::clearAppRules() {
    return RuleWritten(ClearAppRules(impl_->settingsFile()));
}

AppRuleResult Controller::setDefaultAppProfile(std::optional<std::int32_t> profile) {
    if (profile && !IsProfileNumber(*profile))
        return RuleRefused(AppRuleResult::Outcome::BadProfile,
                           "profile must be 1-5, not " + std::to_string(*profile));
    return RuleWritten(SetDefaultAppProfile(impl_->settingsFile(), profile));
}

// ---------------------------------------------------------------------------
// Language

namespace {

// Whether two sets of user macros hold the same macros (slots past a macro's
// events and past the count do not count).
bool SameUserMacros(const MacroStore& a, const MacroStore& b) {
    if (a.userMacroCount != b.userMacroCount) return false;
    for (int i = 0; i < a.userMacroCount; ++i) {
        const auto& x = a.userMacros[static_cast<std::size_t>(i)];
        const auto& y = b.userMacros[static_cast<std::size_t>(i)];
        if (x.name != y.name || x.looping != y.looping || x.loopCount != y.loopCount ||
            x.eventCount != y.eventCount ||
            !std::equal(x.events.begin(), x.events.begin() + x.eventCount, y.events.begin()))
            return false;
    }
    return true;
}

} // namespace

FileStatus Controller::switchLanguage(LanguageFlag language) {
    auto& impl = *impl_;
    auto& macros = impl.program.macros;
    const std::uint8_t from = impl.program.languageFlag == 1 ? 1 : 0;
    const std::uint8_t to = IsEnglish(language) ? 1 : 0;
    if (from != to) {
        // Macros edited and not saved stay with their language until it comes back.
        MacroStore onDisk;
        LoadUserMacros(onDisk, impl.program.files.userMacroFile(from), {});
        if (!SameUserMacros(macros, onDisk)) {
            std::lock_guard lock(macros.mutex);
            impl.unsavedMacros[from] =
                Impl::UnsavedMacros{macros.userMacros, macros.userMacroCount, macros.currentMacro};
        }
    }
    impl.program.languageFlag = to;
    FileStatus written = WriteLanguageSetting(impl.settingsFile(), IsEnglish(impl.program.languageFlag));
    if (auto& kept = impl.unsavedMacros[to]; kept && from != to) {
        std::lock_guard lock(macros.mutex);
        macros.userMacros = kept->records;
        macros.userMacroCount = kept->count;
        macros.currentMacro = kept->current;
        kept.reset();
    } else {
        // Chosen again, the language's macros are read afresh from its file.
        kept.reset();
        LoadUserMacros(macros, impl.userMacroFile(), impl.sink());
    }
    impl.macrosChanged();
    const LanguageFlag flag = impl.program.languageFlag;
    impl.notify([flag](ControllerListener& l) { l.languageSwitched(flag); });
    return written;
}

// ---------------------------------------------------------------------------
// Macro editor

const MacroEditor& Controller::macroEditor() const {
    return impl_->editor;
}

void Controller::refreshMacroList() {
    RefreshMacroList(impl_->editor, impl_->program.macros);
}

void Controller::selectMacro(int index) {
    impl_->editor.macroListSelection = index;
    SelectMacro(impl_->editor, impl_->program.macros);
}

void Controller::addMacro(std::string_view name) {
    impl_->editor.macroNameText = std::string(name);
    AddMacro(impl_->editor, impl_->program.macros);
    impl_->macrosChanged();
}

void Controller::deleteMacro() {
    DeleteMacro(impl_->editor, impl_->program.macros);
    impl_->macrosChanged();
}

void Controller::toggleLooping() {
    ToggleLooping(impl_->editor, impl_->program.macros);
    impl_->macrosChanged();
}

FileStatus Controller::saveMacroSettings(std::string_view loopCountText) {
    impl_->editor.loopCountText = std::string(loopCountText);
    auto saved = SaveMacroSettings(impl_->editor, impl_->program.macros, impl_->userMacroFile());
    impl_->macrosChanged();
    return saved;
}

FileStatus Controller::saveUserMacros() {
    return SaveUserMacros(impl_->program.macros, impl_->userMacroFile());
}

FileResult Controller::importMacros(AfterImport then) {
    auto& impl = *impl_;
    FileResult result = impl.chooseReadableFile(MacroImportChoice(impl.program.files.userFolder));
    if (!result.done()) return result;
    // A file without macros would only empty the list.
    MacroStore probe;
    if (LoadUserMacros(probe, result.file, {}) == 0)
        return {FileResult::Outcome::NoContent, result.file,
                "cannot import " + result.file.string() + ": it holds no macros"};
    if (auto read = ImportMacros(impl.editor, impl.program.macros, result.file, impl.sink()); !read)
        return {FileResult::Outcome::CannotRead, result.file, read.message};
    impl.macrosChanged();
    if (then == AfterImport::Save)
        if (auto saved = saveUserMacros(); !saved)
            return {FileResult::Outcome::CannotWrite, impl.userMacroFile(), saved.message};
    return result;
}

FileResult Controller::exportMacros() {
    auto& impl = *impl_;
    return impl.chooseAndWrite(
        MacroExportChoice(impl.program.files.userFolder),
        [&](const std::filesystem::path& file) { return ExportMacros(impl.program.macros, file); });
}

bool Controller::openEventMenu(const EventListClick& click) {
    return OpenEventMenu(impl_->editor, click);
}

std::optional<int> Controller::runEventMenuCommand(int commandId) {
    auto& impl = *impl_;
    const auto command = FindEventMenuCommand(commandId);
    if (!command) return std::nullopt;
    switch (command->action) {
    case EventMenuAction::ModifyDelay:
        return ModifyDelay(impl.editor);
    case EventMenuAction::InsertBefore:
        InsertEventBefore(impl.editor, impl.program.macros, command->code, command->kind, impl.sink());
        break;
    case EventMenuAction::InsertAfter:
        InsertEventAfter(impl.editor, impl.program.macros, command->code, command->kind, impl.sink());
        break;
    case EventMenuAction::Delete:
        DeleteEvent(impl.editor, impl.program.macros);
        break;
    }
    impl.macrosChanged();
    return std::nullopt;
}

void Controller::endDelayEdit(int line, bool keep, std::string_view text) {
    EndDelayEdit(impl_->editor, impl_->program.macros, line, keep, text);
    impl_->macrosChanged();
}

MacroEditor& Controller::editorForRecording() {
    return impl_->editor;
}
MacroStore& Controller::macrosForRecording() {
    return impl_->program.macros;
}
void Controller::macrosEdited() {
    impl_->macrosChanged();
}

} // namespace tq580
