#pragma once
// What the controller runs on besides the program folder and the prompts, and
// what views hear from it.
#include "common/language.h"
#include "device/clock.h"
#include "device/feature_report.h"
#include "device/hid_bus.h"
#include "player/launcher.h"
#include "settings/desktop_pointer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tq580 {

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
    // Input reader thread: a mouse button changed the DPI step (`step` 0-3)
    // or the report rate (`usbSpeed` 0-3), also while a macro plays. A
    // writer thread saves it into the profile's section meanwhile (the reader
    // never waits for the file).
    virtual void dpiStepChangedByMouse(std::size_t step) { (void)step; }
    virtual void usbSpeedChangedByMouse(std::uint8_t usbSpeed) { (void)usbSpeed; }
    // The writer thread: what a mouse button changed could not be saved
    // (`reason` names the file and why).
    virtual void mouseChangeNotSaved(const std::string& reason) { (void)reason; }
    // Owner thread: the user macros in memory were replaced or edited
    // (language switch, reset, import, any macro editor operation, the end of
    // a recording). A view showing the macro page refreshes its list then.
    virtual void macrosChanged() {}
    // The bus's event thread: the mouse's interface arrived while it counted
    // as absent and discovery ran (`connected`: it is usable now).
    virtual void mouseArrived(bool connected) { (void)connected; }
    // The bus's event thread: the mouse's interface was removed; `connected`
    // is already 0. The program is to end: the view lets go of the mouse on
    // its own thread (ExitDriver).
    virtual void mouseRemoved() {}
    // Owner thread, after a language switch: the view reloads its layouts,
    // menus and title for `language`.
    virtual void languageSwitched(LanguageFlag language) { (void)language; }
};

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
    // Keeps other processes' reports out of this one's sends (and an apply
    // whole); may be empty.
    std::unique_ptr<OtherSenders> otherSenders;
};

} // namespace tq580
