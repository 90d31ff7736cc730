#pragma once
// What a program operation did: one type for every operation of the
// services, so a view maps each kind to its words once (the window to a
// message box, tq580ctl to an exit status, the bus to an error name).
// Failures never throw; everything refused before a file is written or a
// report sent leaves memory, the files and the mouse as they were.
#include "settings/apply.h"
#include "settings/mouse_settings.h"
#include "settings/profiles.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tq580 {

struct [[nodiscard]] Outcome {
    enum class Kind {
        Done,
        Cancelled, // the user cancelled a file choice; nothing changed

        // Refused before anything changed.
        Refused,     // a key or value the rules refuse (`refusal` says why)
        NoProfile,   // no profile 1-5 is selected, or the number given is not 1-5
        BadName,     // no name an application rule or a profile can have
        NoSuchRule,  // no rule of that application to remove
        NoSuchMacro, // no user macro of that number
        ViewRefused, // the view ended the start (a file it needs is missing; it has said so)

        // The mouse.
        NoMouse,    // not connected; a program that runs waits for its arrival instead of looking
        NoBus,      // looked for: the bus could not be opened (`message` says why)
        NotFound,   // looked for: no TQ580 on the bus
        CannotOpen, // looked for: found, but a collection cannot be opened (permissions)
        NotRunning, // the worker threads do not run, or the mouse is not connected
        Busy,       // another action is pending or playing
        NotAllSent, // saved, but the mouse took fewer than all settings reports

        // Files (`file` names the file when one was chosen or written).
        CannotRead,     // not a readable regular text file, or a required file is missing
        CannotWrite,    // the file (config.ini, the macro file) could not be written
        NoContent,      // no exported settings / no macros in it; nothing changed
        MacrosNotReset, // the profiles were reset, the macros not
    };
    Kind kind = Kind::Done;
    std::string message;        // the reason in words, naming the file; empty when done
    std::filesystem::path file; // the chosen file, or the one that could not be written
    EditRefusal refusal = EditRefusal::None;
    ApplyResult applied;                     // of the push, when one ran
    std::optional<FactoryResetResult> reset; // of a factory reset, when it ran

    bool done() const { return kind == Kind::Done; }
    // The mouse was not there: not connected, or looked for and not found.
    bool mouseMissing() const {
        return kind == Kind::NoMouse || kind == Kind::NoBus || kind == Kind::NotFound ||
               kind == Kind::CannotOpen;
    }
};

// An outcome of `kind` saying why.
Outcome OutcomeOf(Outcome::Kind kind, std::string message, std::filesystem::path file = {});

// An apply as an outcome: Done, CannotWrite (config.ini first) or NotAllSent.
Outcome ApplyOutcome(const ApplyResult& applied);

// What follows an import from a file the user chose.
enum class AfterImport {
    KeepInMemory, // the window: the user applies or saves later
    Save,         // into the current profile's section / the user macro file
};

} // namespace tq580
