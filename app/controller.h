#pragma once
// The one program controller: the whole-program operations that the window,
// the tray, the macro editor and tq580ctl all call, on one Program and what it
// runs on (the HID bus, the clock, the desktop pointer, the launcher, the two
// worker threads). No Qt here; the views map user input to these calls and
// paint the state read through the accessors.
//
// Threads. One thread owns the controller (the window thread, or tq580ctl's
// main thread): it constructs it and makes every call below, unless a call
// says otherwise. The worker threads (input reader, player) and the bus's
// event thread only touch the fields Program documents as shared. Listener
// callbacks say on which thread they run; views marshal to their own thread.
//
// Failures never throw: every operation that can fail says so in its result.
#include "app/identity.h"
#include "app/program.h"
#include "app/user_prompts.h"
#include "common/language.h"
#include "device/clock.h"
#include "device/hid_bus.h"
#include "macros/macro_editor.h"
#include "player/launcher.h"
#include "settings/app_rules.h"
#include "settings/apply.h"
#include "settings/desktop_pointer.h"
#include "settings/mouse_settings.h"
#include "settings/profiles.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq580 {

class MouseService;

// What views hear about. Every callback has an empty default; a listener may
// call the controller's read accessors from its owner-thread callbacks, and
// must not call back into operations from the other threads' callbacks.
class ControllerListener {
  public:
    virtual ~ControllerListener() = default;

    // Owner thread, at the end of any operation that changed the settings in
    // memory or what the mouse was last told: edits, selecting, importing,
    // reverting, resetting, start-up's load, applying.
    virtual void settingsChanged() {}
    // Player thread: a mouse button changed the DPI step (`step` 0-3) or the
    // report rate (`usbSpeed` 0-3). A writer thread saves it into the
    // profile's section meanwhile (the player never waits for the file).
    virtual void dpiStepChangedByMouse(std::size_t step) { (void)step; }
    virtual void usbSpeedChangedByMouse(std::uint8_t usbSpeed) { (void)usbSpeed; }
    // The writer thread: what a mouse button changed could not be saved
    // (`reason` names the file and why).
    virtual void mouseChangeNotSaved(const std::string& reason) { (void)reason; }
    // Owner thread: the user macros in memory were replaced or edited
    // (language switch, reset, import, any macro editor operation). A view
    // showing the macro page calls refreshMacroList() when it needs to.
    virtual void macrosChanged() {}
    // The bus's event thread: the mouse's interface arrived while it counted
    // as absent and discovery ran (`connected`: it is usable now).
    virtual void mouseArrived(bool connected) { (void)connected; }
    // The bus's event thread: the mouse's interface was removed; `connected`
    // is already 0. The program is to end: the view calls releaseMouse() on
    // its own thread (ExitDriver).
    virtual void mouseRemoved() {}
    // Owner thread, after switchLanguage(): the view reloads its layouts,
    // menus and title for `language`.
    virtual void languageSwitched(LanguageFlag language) { (void)language; }
};

// What the controller runs on besides the program folder and the prompts.
// system_parts.h makes the Linux ones; tests pass emulators, fakes and a
// virtual clock.
struct ControllerParts {
    // Opens the HID bus when the mouse is first looked for: nothing, with the
    // reason in `error`, when it cannot (emulator not answering, no hidraw).
    std::function<std::unique_ptr<HidBus>(std::string& error)> openBus;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<DesktopPointer> desktop;
    std::unique_ptr<ProgramLauncher> launcher;
    // Runs first on each worker thread with its name ("input reader",
    // "player"), to raise its scheduling priority; may be empty.
    std::function<void(std::string_view thread)> threadStarted;
    // What the worker threads obtained, once both have started ("real-time
    // (SCHED_FIFO 10) for the input reader and the player"); may be empty.
    std::function<std::string()> threadPriority;
};

// The wait between finding the mouse and the first push of the settings.
inline constexpr Clock::Duration kSettleBeforePush = std::chrono::milliseconds(5);

// Outcome of reading config.ini at start.
struct [[nodiscard]] LoadResult {
    bool ok = true;    // false: config.ini exists but cannot be read (a folder, unreadable, not text)
    std::string error; // "cannot read <file>" when not ok
};

// Outcome of looking for the mouse.
struct [[nodiscard]] ConnectResult {
    enum class Outcome {
        Connected,  // both collections found and opened
        NoBus,      // the bus could not be opened (error says why)
        NotFound,   // no TQ580 on the bus
        CannotOpen, // found, but a collection cannot be opened (permissions)
    };
    Outcome outcome = Outcome::NotFound;
    std::string error; // the bus's reason for NoBus
    bool connected() const { return outcome == Outcome::Connected; }
};

// What a program adds to the start-up (the window, `tq580ctl run`).
struct StartUpSteps {
    // Selected once the settings are read (`tq580ctl run --profile N`).
    std::optional<std::int32_t> profile;
    // Runs once the settings and the language are read, before the macros:
    // the view prepares for the language (title, layouts, menus). False ends
    // the start (a file the view needs is missing; it has said so).
    std::function<bool()> settingsLoaded;
    // Without the mouse the plug-in prompt is shown; a start nobody may be
    // watching (the session service) leaves it out.
    bool plugInPrompt = true;
};

// Outcome of the whole start-up.
struct [[nodiscard]] StartUpResult {
    enum class Outcome {
        Running,     // the mouse runs the settings; the worker threads run
        CannotRead,  // config.ini cannot be read (load.error)
        ViewRefused, // settingsLoaded returned false
        NoMouse,     // connect says why
    };
    Outcome outcome = Outcome::NoMouse;
    LoadResult load;
    ConnectResult connect;
    ApplyResult applied; // of the first push; empty unless running
    bool running() const { return outcome == Outcome::Running; }
};

// Outcome of an operation on a file the user chose (or named).
struct [[nodiscard]] FileResult {
    enum class Outcome {
        Done,
        Cancelled,   // the user cancelled the choice; nothing changed
        CannotRead,  // not a readable regular text file
        CannotWrite, // the file (or config.ini, the macro file) could not be written
        NoContent,   // no exported settings ([Config7]) / no macros in it; nothing changed
    };
    Outcome outcome = Outcome::Cancelled;
    std::filesystem::path file; // the chosen file, or the one that could not be written
    std::string reason;         // what went wrong, naming the file ("cannot read /x: not a regular file")
    bool done() const { return outcome == Outcome::Done; }
};

// What a one-shot command (tq580ctl apply, set, show ...) reads before its
// operation; the operations that need the mouse look for it themselves.
struct OneShotSteps {
    bool macros = false;            // the user and constant macros, after the settings
    bool macroFileRequired = false; // with macros: the user macro file must exist
    bool lookForMouse = false;      // connect, for a command that only reports where it is
};

// Outcome of a one-shot command's start.
struct [[nodiscard]] OneShotResult {
    enum class Outcome {
        Ready,
        CannotRead,  // config.ini cannot be read
        NoMacroFile, // the user macro file is missing and was required
    };
    Outcome outcome = Outcome::Ready;
    std::string error;     // names the file, unless ready
    ConnectResult connect; // of lookForMouse
    bool ready() const { return outcome == Outcome::Ready; }
};

// Outcome of a whole-program operation on the settings (apply, switch,
// edits by key, factory reset). Everything refused before a file is written
// or a report sent leaves memory, the files and the mouse as they were.
struct [[nodiscard]] OperationResult {
    enum class Outcome {
        Done,
        Refused,        // a key or value the rules refuse (`refusal` says why); nothing changed
        NoProfile,      // no profile 1-5 is selected; nothing changed
        NoMouse,        // the mouse is not there; nothing changed
        NotSaved,       // config.ini could not be written
        NotAllSent,     // saved, but the mouse took fewer than 15 reports
        MacrosNotReset, // the profiles were reset, the macros not
    };
    Outcome outcome = Outcome::Done;
    std::string message; // the reason in words, naming the file; empty when done
    EditRefusal refusal = EditRefusal::None;
    // Why the mouse was not found, when this operation looked for it (a
    // program that runs has looked already and waits for its arrival).
    std::optional<ConnectResult> connect;
    ApplyResult applied; // of the push, when one ran
    bool done() const { return outcome == Outcome::Done; }
};

// An apply as an operation's outcome: Done, NotSaved (the file first) or
// NotAllSent.
OperationResult ApplyOutcome(const ApplyResult& applied);

// Outcome of the factory reset: what the reset did, when it ran.
struct [[nodiscard]] FactoryResetOutcome {
    OperationResult result; // Done, NoMouse, NotSaved (the profiles) or MacrosNotReset
    FactoryResetResult reset;
};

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

// What follows an import from a file the user chose.
enum class AfterImport {
    KeepInMemory, // the window: the user applies or saves later
    Save,         // into the current profile's section / the user macro file
};

// Outcome of a change to the rules that pick the profile by the application
// in front ([AppProfiles] of config.ini).
struct [[nodiscard]] AppRuleResult {
    enum class Outcome {
        Done,
        BadName,    // no name a rule can have (empty, the default's key, breaks a line)
        BadProfile, // not 1-5
        NoSuchRule, // no rule of that application to remove
        FileFailed, // config.ini could not be read or written
    };
    Outcome outcome = Outcome::Done;
    std::string message; // the reason in words; empty when done
    bool done() const { return outcome == Outcome::Done; }
};

// Outcome of asking the player for a macro.
enum class [[nodiscard]] PlayRequest{
    Started,     // handed to the player thread
    NoSuchMacro, // no user macro of that number
    NotRunning,  // the worker threads do not run, or the mouse is not connected
    Busy,        // another action is pending or playing
};

class Controller {
  public:
    // Nothing is read, opened or started here.
    Controller(ProgramFiles files, ControllerParts parts, UserPrompts& prompts);
    // Stops the device events and the worker threads; sends nothing (a
    // command that only applied leaves the mouse running its settings).
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Listeners are called in the order they were added. Any thread; a
    // listener removed returns only once no callback of it runs.
    void addListener(ControllerListener& listener);
    void removeListener(ControllerListener& listener);

    // ---- State (owner thread; the record's shared fields may change under
    // the reader as the player updates them)
    const ProgramFiles& files() const;
    const MouseSettings& settings() const;
    const MacroStore& macros() const;
    LanguageFlag language() const;
    std::int32_t currentProfile() const;
    bool connected() const; // DeviceLink.connected
    std::string devicePath() const;
    // The worker threads' scheduling priority as obtained ("" unknown), after
    // startService().
    std::string threadPriority() const;
    // Whether the player is performing a press (a macro plays). Any thread.
    bool actionPlaying() const;
    // Profile 1-5 as config.ini holds it now (the rules applied), without
    // selecting it.
    MouseSettings readProfile(std::int32_t profile) const;

    // ---- Start-up and shutdown

    // The start of the program (the window and `tq580ctl run`), up to the
    // push of the settings, in order: loadSettings; the profile of `steps`;
    // the profile check; settingsLoaded; loadMacros; connect; without the
    // mouse the plug-in prompt in the language; with it the worker threads
    // and device events, the 5 ms wait, then applySettings. A start that
    // ends early lets go of the mouse (releaseMouse) and the caller ends the
    // program.
    StartUpResult startUp(const StartUpSteps& steps = {});

    // The start of a one-shot command (tq580ctl): loadSettings, then the
    // macros and the look for the mouse as `steps` ask. Nothing is sent.
    OneShotResult startOneShot(const OneShotSteps& steps = {});

    // The steps of startUp (and startOneShot).
    // [Init] VER_SEL, then the profile of [Init] CurConfig, profile 1 when it
    // names none of 1-5 (LoadStartProfile: one rule for every view).
    LoadResult loadSettings();
    // The user macros of the language and the constant macros; a missing file
    // shows "找不到配置文件" and leaves that set empty. True when both were read.
    bool loadMacros();
    // Opens the bus (once) and discovers the mouse ([Device] ids of config.ini
    // when given). Nothing is sent.
    ConnectResult connect();
    // Starts the input reader, the player and the writer of what mouse
    // buttons change (once) and follows the mouse's arrival and removal
    // (handleDeviceEvent on the bus's thread).
    void startService();
    // The 5 ms wait, then applySettings: the first push after connect().
    // Atomic for a push that every start repeats (the file then need not
    // survive a power loss), Durable for one the user asked for.
    ApplyResult pushSettings(ini::Durability durability = ini::Durability::Durable);
    // After the system woke up (the mouse may have lost its settings): the
    // settings pushed again while the mouse is connected, Atomic (the file
    // already holds them). Nothing when it is not connected.
    [[nodiscard]] std::optional<ApplyResult> pushAfterWakeUp();

    // Lets go of the mouse (ExitDriver without the window): stops the device
    // events and the worker threads (a playing macro releases what it holds;
    // what a mouse button changed is saved, once the file's lock is free),
    // sends HostExit when the mouse is open, and sets the desktop pointer
    // speed back to 10. Safe to call more than once; later calls do nothing.
    void releaseMouse();

    // Arrival and removal of a HID interface: an arrival of the mouse's
    // interface while it counts as absent runs discovery, then mouseArrived;
    // a removal sets connected to 0, then mouseRemoved. Other interfaces are
    // ignored. Any thread (the bus calls it on its event thread).
    void handleDeviceEvent(const HidDeviceEvent& event);

    // ---- Whole sets of settings

    // Pushes the settings to the mouse and the desktop and saves them
    // ([Init] CurConfig, [Config6], the profile's section in one write).
    ApplyResult applySettings();
    // The settings in memory to the mouse and saved (Apply, `tq580ctl apply`,
    // the bus's Apply): refused without a profile 1-5 or without the mouse
    // (looked for once when no program runs), then applySettings, waiting
    // kSettleBeforePush after a mouse found just now. NotSaved and
    // NotAllSent say what the apply missed.
    OperationResult applyCurrentProfile();
    // Profile 1-5 selected and applied (`tq580ctl profile N`): refused for
    // another number or without the mouse, before anything changes.
    OperationResult applyProfile(std::int32_t profile);
    // Settings by key: every edit is tried on a copy first, so a refusal
    // leaves memory and the file as they were; then all are kept, and saved
    // or applied (`then`). An apply without the mouse is refused before
    // anything is written.
    OperationResult setSettings(const std::vector<SettingEdit>& edits, AfterEdits then);
    // resetAllProfiles, requiring the mouse first (the reset ends with an
    // apply: without the mouse nothing is reset).
    FactoryResetOutcome factoryReset();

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
    // Discards unapplied edits, keeping the DPI step (before hiding to the
    // tray).
    RevertResult revertToApplied();
    // Asks for a file (open, "All Files(*.ini)") and loads its exported
    // settings into memory; nothing is sent. With Save, saveCurrentProfile
    // follows (CannotWrite names config.ini).
    FileResult importSettings(AfterImport then = AfterImport::KeepInMemory);
    // Asks for a file (save, "All Files(*.ini)", default extension "ini") and
    // writes the settings in memory into it.
    FileResult exportSettings();
    // The factory profiles and macros, then applySettings. Profile 1 becomes
    // the current one when none of 1-5 was selected.
    FactoryResetResult resetAllProfiles();

    // User macro 1-12 played by the player thread as a button bound to it
    // plays it (its repeat count; a press of the mouse stops it).
    PlayRequest playUserMacro(std::int32_t macro);

    // ---- Edits of the settings in memory (nothing sent or saved). Each
    // returns what it did; a change calls settingsChanged.

    // True when no button but `button` holds the left click: the view asks
    // confirmButtonReassignment before it offers the functions.
    bool needsLeftClickWarning(std::size_t button) const;
    // needsLeftClickWarning, then the question through the prompts; true when
    // the function choice may open.
    bool confirmButtonReassignment(std::size_t button);
    // Whether `code` is a function a button may be given now (1-6, 11-52, and
    // for 41-52 only a slot that holds a macro).
    bool isAssignableFunction(ButtonFunctionCode code) const;
    EditResult assignButtonFunction(std::size_t button, ButtonFunctionCode code);
    EditResult toggleDpiStep(std::size_t step);
    EditResult selectDpiStep(std::size_t step);
    EditResult setDpiSet(std::size_t step, std::uint8_t index);
    // Enabled or not, without the toggle's "enable a disabled one" asymmetry.
    EditResult setDpiStepEnabled(std::size_t step, bool enabled);
    EditResult setWheelStatus(std::int32_t value);
    EditResult setMacroMode(std::int32_t mode);
    EditResult toggleMacroMode();
    EditResult setDpiSpeed(std::uint8_t step);
    EditResult setWheelSpeed(std::uint8_t step);
    EditResult setUsbSpeed(std::uint8_t index);
    EditResult setFireTime(std::int32_t ms);
    EditResult setFireTimeFromSlider(std::uint32_t offset, std::uint32_t width);
    EditResult increaseFireTime();
    EditResult decreaseFireTime();
    EditResult setLedStatus(std::uint8_t mode);
    // One settings-file key (K0-K7, DPI_LEVEL, ... FIRE_TIME, case as in the
    // file) through the edit above that owns it.
    EditResult setSetting(std::string_view key, std::int64_t value);

    // ---- Application rules (tq580ctl apps, the bus). Each change is one
    // write under the file's lock; the profile follower reads the rules again
    // at the next focus change.

    AppRulesLoad appRules() const;
    // The rule of `app`; one of the same application in another case is
    // replaced in place, keeping its spelling.
    AppRuleResult setAppRule(std::string_view app, std::int32_t profile);
    // The rule of `app` in any case, removed as it is written. Both work on
    // a config.ini too large to be read otherwise, to take out what made it grow.
    AppRuleResult removeAppRule(std::string_view app);
    // Every rule and the default.
    AppRuleResult clearAppRules();
    // 1-5, or nothing: applications without a rule keep the profile in use.
    AppRuleResult setDefaultAppProfile(std::optional<std::int32_t> profile);

    // ---- Language

    // `language` (0 Chinese, 1 English; others count as 1): the flag, VER_SEL
    // written, the user macros of the new language read (nothing saved
    // first; a missing file shows "找不到配置文件"), then macrosChanged and
    // languageSwitched. The switch happens either way; the result says
    // whether VER_SEL was written.
    FileStatus switchLanguage(LanguageFlag language);

    // ---- Macro editor (the advanced page's model; each operation that
    // changes the macros calls macrosChanged)

    // The editor's texts and counters, for the page to mirror. Owner thread.
    const MacroEditor& macroEditor() const;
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
    FileResult importMacros(AfterImport then = AfterImport::KeepInMemory);
    // Asks for a file (save, "All Files(*.dat)", default extension "dat") and
    // writes the user macros into it.
    FileResult exportMacros();
    // The event list's context menu: whether to show it for this right-click.
    bool openEventMenu(const EventListClick& click);
    // A menu command id (English or Chinese menu). Inserting into a full
    // macro shows "Overflow!!!". Returns the line to open for typing a delay
    // for the modify-delay command, nothing otherwise.
    std::optional<int> runEventMenuCommand(int commandId);
    // End of the line edit opened for a delay.
    void endDelayEdit(int line, bool keep, std::string_view text);
    // For the recorder (key capture): the editor and the store it records
    // into, then macrosEdited() once it changed them.
    MacroEditor& editorForRecording();
    MacroStore& macrosForRecording();
    void macrosEdited();

  private:
    // `key` = `value` on `settings` with the rules setSetting applies.
    EditResult editSetting(MouseSettings& settings, std::string_view key, std::int64_t value) const;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tq580
