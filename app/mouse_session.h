#pragma once
// The mouse's session: the start of a program or a one-shot command, the look
// for the mouse, the worker threads, the pushes of the settings, the mouse's
// arrival and removal, and letting go of it at the end.
//
// What runs where: the owner thread (the window's, or tq580ctl's loop) makes
// every call here unless one says otherwise. The start's push (its settle,
// config.ini and the 15 reports) and its release step run on a thread of the
// session's own, which the owner's operations wait for (awaitStartPush); the
// input reader and the player (MouseService), the writer of what mouse
// buttons change and the bus's event thread (handleDeviceEvent) run beside.
#include "app/outcome.h"
#include "device/clock.h"
#include "ini/file_store.h"
#include "ports/hid_bus.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tq580 {

class Controller;
class MouseChangeWriter;
class MouseService;
struct ControllerState;
enum class MouseSettingChange;
struct MouseChange;

// The wait between finding the mouse and the first push of the settings.
inline constexpr Clock::Duration kSettleBeforePush = std::chrono::milliseconds(5);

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
    // Queues a call on the owner thread's event loop (any thread may call
    // it). Given, the start returns before its push and `pushed` comes
    // through it; empty, the start waits for its push (a caller without a
    // loop) and `pushed` comes before it returns.
    std::function<void(std::function<void()>)> post;
    // Owner thread: the result of the start's push, once; before any
    // operation that waited for the push; never once the mouse is let go.
    std::function<void(const ApplyResult&)> pushed;
};

// What a one-shot command (tq580ctl apply, set, show ...) reads before its
// operation; the operations that need the mouse look for it themselves.
struct OneShotSteps {
    bool macros = false;            // the user and constant macros, after the settings
    bool macroFileRequired = false; // with macros: the user macro file must exist
};

class MouseSession {
  public:
    MouseSession(ControllerState& state, Controller& controller);
    // Stops the device events and the worker threads; sends nothing (a
    // command that only applied leaves the mouse running its settings).
    ~MouseSession();
    MouseSession(const MouseSession&) = delete;
    MouseSession& operator=(const MouseSession&) = delete;

    // The start of the program (the window and `tq580ctl run`), up to the
    // push of the settings, in order: the settings read; the profile of
    // `steps`; the profile check; settingsLoaded; the macros read; connect;
    // without the mouse the plug-in prompt in the language; with it the
    // worker threads and device events, and the record made ready for the
    // push (its rules and derived fields). The push itself runs on the
    // session's own thread: the 5 ms wait, config.ini written and the 15
    // reports, then `steps.pushed` is queued and the release step (all
    // buttons and keys up, 10 ms apart) follows. This returns before the
    // push with `steps.post`, and before the release step without it.
    // Every operation that sends, writes config.ini or edits the settings
    // (ProfileService's, pushAfterWakeUp, playUserMacro, releaseMouse)
    // first waits for that thread: nothing races or interleaves the push.
    // Done (with `applied` when it waited for the push), CannotRead
    // (config.ini), ViewRefused, or why the mouse was not found (NoBus,
    // NotFound, CannotOpen). A start that ends early lets go of the mouse
    // (releaseMouse) and the caller ends the program.
    Outcome startUp(const StartUpSteps& steps = {});
    // Owner thread: waits until the start's push and its release step have
    // ended, and tells its result (`pushed`) if that was not done yet.
    // Nothing once they have.
    void awaitStartPush();

    // The start of a one-shot command (tq580ctl): the settings read, then the
    // macros as `steps` ask. Nothing is sent. CannotRead names the file (a
    // required macro file that is missing, too).
    Outcome startOneShot(const OneShotSteps& steps = {});

    // Opens the bus (once) and discovers the mouse ([Device] ids of config.ini
    // when given). Nothing is sent. Done, NoBus, NotFound or CannotOpen.
    Outcome connect();
    // Starts the input reader, the player and the writer of what mouse
    // buttons change (once) and follows the mouse's arrival and removal
    // (handleDeviceEvent on the bus's thread).
    void startService();
    // The 5 ms wait, then the apply, on the caller's thread (the push after
    // a wake-up; the start's runs on the session's thread). Atomic for a push that every start repeats (the
    // file then need not survive a power loss), Durable for one the user asked for.
    ApplyResult pushSettings(ini::Durability durability = ini::Durability::Durable);
    // After the system woke up (the mouse may have lost its settings): the
    // settings pushed again while the mouse is connected, Atomic (the file
    // already holds them). Nothing when it is not connected.
    [[nodiscard]] std::optional<ApplyResult> pushAfterWakeUp();

    // Lets go of the mouse (ExitDriver without the window): stops the device
    // events and the worker threads (a playing macro releases what it holds;
    // what a mouse button changed is saved, once the file's lock is free),
    // sends HostExit when the mouse is open, and sets the desktop pointer
    // speed back to 10. A start's push still under way is waited for first
    // (and not told): HostExit comes last. Safe to call more than once;
    // later calls do nothing.
    void releaseMouse();

    // Arrival and removal of a HID interface: an arrival of the mouse's
    // interface while it counts as absent runs discovery, then mouseArrived;
    // a removal sets connected to 0, then mouseRemoved. Other interfaces are
    // ignored. Any thread (the bus calls it on its event thread).
    void handleDeviceEvent(const HidDeviceEvent& event);

    // User macro 1-12 played by the player thread as a button bound to it
    // plays it (its repeat count; a press of the mouse stops it). Done,
    // NoSuchMacro, NotRunning or Busy.
    Outcome playUserMacro(std::int32_t macro);

    bool connected() const; // DeviceLink.connected
    std::string devicePath() const;
    // The worker threads' scheduling priority as obtained ("" unknown), after
    // startService().
    std::string threadPriority() const;
    // Whether the player is performing a press (a macro plays). Any thread.
    bool actionPlaying() const;

    // For an operation that sends to the mouse: nothing when it is there. A
    // program that runs has looked for it at its start and follows its
    // arrival (NoMouse); a one-shot command looks now (NoBus, NotFound,
    // CannotOpen) and waits before the first push.
    std::optional<Outcome> requireMouse();

  private:
    void tellStartPush();                                // owner thread
    void mouseChangedSetting(MouseSettingChange change); // player thread
    void saveMouseChange(const MouseChange& change);     // writer thread
    void stopThreads();

    ControllerState& state_;
    Controller& controller_;
    std::unique_ptr<HidBus> bus_;
    std::unique_ptr<MouseChangeWriter> writer_;
    std::unique_ptr<MouseService> service_;
    // The start's push and release step; owned by the owner thread.
    std::thread startPush_;
    std::function<void(const ApplyResult&)> pushed_;
    bool pushTold_ = true;
    std::mutex pushMutex_; // the push's result, handed from its thread
    std::condition_variable pushEnded_;
    std::optional<ApplyResult> pushResult_;
    // Calls queued by the push's thread reach the session only while it lives.
    std::shared_ptr<MouseSession*> self_ = std::make_shared<MouseSession*>(this);
    bool released_ = false;
};

} // namespace tq580
