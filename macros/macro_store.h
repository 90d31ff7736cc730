#pragma once
// The macro store: fixed-size records for the user macros the user records and
// edits and for the constant macros that come with the program.
//
// Threads: the window thread is the only writer. It holds `MacroStore::mutex`
// while it changes records (every operation of macros/ does so) and reads
// without it. Any other thread (the button-action player) reads only through
// SnapshotUserMacro / SnapshotConstMacro, which copy one whole record under the
// lock, so a macro edited while it plays is played entirely old or entirely new.
#include "device/input_event.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tq580 {

inline constexpr int kMaxUserMacros = 12;
inline constexpr int kUserMacroSlots = 13; // slot 12 is the blank slot
inline constexpr int kBlankSlot = 12;
inline constexpr int kConstMacroSlots = 13;
inline constexpr int kEventSlots = 255;
inline constexpr int kMaxEditorEvents = 254;
inline constexpr int kNameUnits = 20; // UTF-16 code units, NUL included
inline constexpr int kMaxNameUnits = kNameUnits - 1;

// One step of a macro.
struct MacroEvent {
    std::uint8_t code = 0;     // HID keyboard usage, or 240/241/242 = left/right/middle button
    std::uint8_t kind = 0;     // 1 press, 2 release
    std::uint16_t delayMs = 0; // pause after this event, in milliseconds

    friend bool operator==(const MacroEvent&, const MacroEvent&) = default;
};

// One macro. Slots at or beyond `eventCount` keep whatever they last held;
// copying a record copies all of them.
struct MacroRecord {
    // UTF-8; at most 19 UTF-16 code units (the 40-byte wide field of the file
    // with its NUL). Set it through SetMacroName to keep that limit.
    std::string name;
    std::uint8_t looping = 0; // 0 plays once, 1 plays loopCount times
    std::uint16_t loopCount = 0;
    std::uint8_t eventCount = 0;
    std::array<MacroEvent, kEventSlots> events{};

    friend bool operator==(const MacroRecord&, const MacroRecord&) = default;
};

struct MacroStore {
    std::array<MacroRecord, kUserMacroSlots> userMacros{};
    std::array<MacroRecord, kConstMacroSlots> constMacros{};
    std::int16_t userMacroCount = 0;  // user macros in slots 0 .. count - 1, 0-12
    std::int16_t constMacroCount = 0; // constant macros read from the constant file
    std::int32_t currentMacro = 0;    // user macro selected in the macro list

    // Held by the window thread while it writes, by other threads while they copy.
    mutable std::mutex mutex;
};

// `text` up to its first NUL and cut to 19 UTF-16 code units (a surrogate pair
// that does not fit whole is dropped); invalid UTF-8 becomes U+FFFD.
std::string FitMacroName(std::string_view text);

// record.name = FitMacroName(text).
void SetMacroName(MacroRecord& record, std::string_view text);

// Copies of one record taken under the store's lock, for threads other than
// the window thread. A slot outside the array gives an empty record.
MacroRecord SnapshotUserMacro(const MacroStore& store, int slot);
MacroRecord SnapshotConstMacro(const MacroStore& store, int slot);

// A button function code 41-52 plays user slot code - 41, 31-38 constant slot
// code - 31; every other code plays no macro.
enum class MacroKind { User, Const };
struct MacroBinding {
    MacroKind kind;
    int slot;
};
std::optional<MacroBinding> MacroBindingForFunction(int functionCode);

// The record a function code plays, copied under the lock; nothing for codes
// that play no macro.
std::optional<MacroRecord> SnapshotMacroForFunction(const MacroStore& store, int functionCode);

} // namespace tq580
