#pragma once
// The settings record of the mouse, its factory values, and the edit
// operations of the main window's pages and popups (the mouse's own code
// tables are in model/). No I/O here: loading and
// saving is settings/settings_file.h, sending is the apply step.
#include "model/dpi.h"
#include "model/functions.h"
#include "model/rates.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tq580 {

// Factory values of the persisted fields (`macroMode` has none).
namespace factory {
constexpr std::array<ButtonFunctionCode, ButtonCount> buttonFunction = {1, 2, 3, 15, 16, 5, 4, 13};
constexpr std::int32_t dpiLevel = 0;
constexpr std::array<std::uint8_t, DpiStepCount> dpiSet = {4, 6, 8, 10}; // 1000, 1600, 2400, 4000 DPI
constexpr std::array<std::uint8_t, DpiStepCount> dpiSetEnabled = {1, 1, 1, 1};
constexpr std::int32_t wheelStatus = 0;
constexpr std::uint8_t ledStatus = 0;
constexpr std::uint8_t dpiSpeed = 5;   // pointer speed 10
constexpr std::uint8_t wheelSpeed = 2; // 3 lines per notch
constexpr std::uint8_t usbSpeed = 2;
constexpr std::int32_t fireTime = 50; // ms
} // namespace factory

// ---------------------------------------------------------------------------
// The settings record. One instance, owned by the window thread; the fields
// other threads touch are atomic: the button-action player writes `dpiLevel`
// and `usbSpeed` and reads `buttonFunction`, `reportsDpiLevel`,
// `cyclesUsbSpeed`, `macroMode` and `currentProfile`; the input reader reads
// `macroMode`; the lighting preview reads `dpiLevel` and `appliedLedStatus`.
struct MouseSettings {
    // Persisted, one set per profile section of the settings file.
    std::array<std::atomic<ButtonFunctionCode>, ButtonCount> buttonFunction{}; // K0-K7
    std::atomic<std::int32_t> dpiLevel{0};                                     // active step 0-3
    std::array<std::uint8_t, DpiStepCount> dpiSet{};                           // row of DpiCodeTable, 0-11
    std::array<std::uint8_t, DpiStepCount> dpiSetEnabled{};                    // 1: step is in the DPI cycle
    std::int32_t wheelStatus = 0;                                              // 0 or 1, sent unchanged
    std::atomic<std::int32_t> macroMode{0}; // 0: play count, 1: repeat while held
    std::uint8_t ledStatus = 0;             // row of kLightingTable, 0-3
    std::uint8_t dpiSpeed = 0;              // row of kPointerSpeedTable, 0-9
    std::uint8_t wheelSpeed = 0;            // wheel lines per notch - 1, 0-9
    std::atomic<std::uint8_t> usbSpeed{0};  // report-rate index 0-3
    std::int32_t fireTime = 0;              // ms, 0-300

    // Derived: what the mouse was last told; written only by the apply step.
    std::atomic<std::uint8_t> appliedLedStatus{0};
    std::array<DpiCode, DpiStepCount> appliedDpiCode{};
    std::array<std::atomic<bool>, ButtonCount> reportsDpiLevel{}; // press carries the new DPI step
    std::array<std::atomic<bool>, ButtonCount> cyclesUsbSpeed{};  // press advances usbSpeed

    // The selected profile 1-5 (stored as [Init] CurConfig, not in a profile
    // section); it names the section the persisted fields are saved into.
    std::atomic<std::int32_t> currentProfile{0};

    MouseSettings() = default;
    // Field-by-field copies (each atomic read whole) for snapshots and tests.
    MouseSettings(const MouseSettings& other) { *this = other; }
    MouseSettings& operator=(const MouseSettings& other);
};

// True when every persisted field is equal (derived fields and currentProfile
// are not compared).
bool samePersistedFields(const MouseSettings& a, const MouseSettings& b);

// ---------------------------------------------------------------------------
// Table look-ups; each is defined for every argument value.

// The DeviceFunctionCode of a button code; 0 for codes outside 0-52.
DeviceFunctionCode deviceFunctionCode(ButtonFunctionCode code);
// DPI of a DpiCode as the read-out shows it (kUnknownDpiValue if not in the table).
std::uint16_t dpiValueOf(DpiCode code);
// DpiCode of a `dpiSet` index; indices above 11 use row 11.
DpiCode dpiCodeOfIndex(std::uint8_t dpiSetIndex);
// System pointer speed of a `dpiSpeed` step; steps above 9 give 18.
int pointerSpeedOf(std::uint8_t dpiSpeed);
// Wheel scroll lines per notch of a `wheelSpeed` step (step + 1); steps above
// 9 count as 9.
int wheelLinesOf(std::uint8_t wheelSpeed);
// Lighting code of a `ledStatus`; values above 3 count as 3.
std::uint8_t lightingCodeOf(std::uint8_t ledStatus);
// Consumer usage of codes 21-30, nothing for other codes.
std::optional<std::uint16_t> consumerUsageOf(ButtonFunctionCode code);
// The button whose hardware id is `hardwareId`, if any.
std::optional<std::size_t> buttonOfHardwareId(std::uint8_t hardwareId);
// Apply-time flags of a button code.
constexpr bool codeReportsDpiLevel(ButtonFunctionCode code) {
    return code == kDpiLevelReportCode || code == 15 || code == 16;
}
constexpr bool codeCyclesUsbSpeed(ButtonFunctionCode code) {
    return code == kUsbSpeedCycleCode;
}
// Fire time on the wire: ms / 8, truncated; 0-300 ms give 0-37. Values outside
// 0-300 are clamped first.
std::uint16_t fireTimeWireUnits(std::int32_t fireTimeMs);
// Enable mask of SetDpiStep: bit k set when step k is enabled.
std::uint8_t dpiEnableMask(const MouseSettings& settings);
// `dpiLevel` as an index 0-3 (out-of-range values count as step 0).
std::size_t activeDpiStep(const MouseSettings& settings);
// The DPI the read-out shows: dpiValueOf(appliedDpiCode[dpiLevel]).
std::uint16_t displayedDpi(const MouseSettings& settings);

// ---------------------------------------------------------------------------
// Edit operations (window thread; memory only). Arguments outside their range
// change nothing. Each says what it did, so callers never probe the record.

// Why an edit changed nothing although asked to.
enum class EditRefusal : std::uint8_t {
    None,
    UnknownKey,         // no settings key of that name (edits by key)
    OutOfRange,         // an argument outside its valid set
    NotAssignable,      // a code no button can be given (0, 7-10, above 52)
    NoSuchMacro,        // a user macro code whose slot holds no macro
    LastLeftClick,      // button 7 held the last left click: the assignment was undone
    LastEnabledDpiStep, // the last enabled DPI step stays enabled
    DpiStepDisabled,    // only an enabled step can be the active one
};

struct [[nodiscard]] EditResult {
    bool changed = false; // some persisted field now differs
    EditRefusal refusal = EditRefusal::None;
    bool refused() const { return refusal != EditRefusal::None; }
};

// Codes a button may be given: the clicks and DPI cycle 1-6 and 11-52. 0 (no
// function) and the popup group headings 7-10 are not offered.
bool isAssignableFunction(ButtonFunctionCode code);

// buttonFunction[button] = code, then the left-click rule: if no button holds
// code 1 any more, the next button (button + 1) gets it, or for button 7 the
// assignment is undone (button 7 gets 1 again: refused, LastLeftClick).
// A button beyond 7 or a code outside 0-52 is refused (OutOfRange).
EditResult assignButtonFunction(MouseSettings& settings, std::size_t button, ButtonFunctionCode code);
// Enables a disabled step; disables an enabled one, moving `dpiLevel` forward
// (wrapping 3 -> 0) to the next enabled step when it was the active one. The
// last enabled step stays enabled and active (refused, LastEnabledDpiStep).
EditResult toggleDpiStep(MouseSettings& settings, std::size_t step);
// toggleDpiStep when the step's state differs from `enabled`.
EditResult setDpiStepEnabled(MouseSettings& settings, std::size_t step, bool enabled);
// dpiLevel = step when the step is enabled (else refused, DpiStepDisabled).
EditResult selectDpiStep(MouseSettings& settings, std::size_t step);
EditResult setDpiSet(MouseSettings& settings, std::size_t step, std::uint8_t index);
EditResult setWheelStatus(MouseSettings& settings, std::int32_t value);
EditResult toggleMacroMode(MouseSettings& settings);
EditResult setMacroMode(MouseSettings& settings, std::int32_t mode);
EditResult setDpiSpeed(MouseSettings& settings, std::uint8_t step);
EditResult setWheelSpeed(MouseSettings& settings, std::uint8_t step);
EditResult setUsbSpeed(MouseSettings& settings, std::uint8_t index);
// fireTime = ms, 0-300.
EditResult setFireTime(MouseSettings& settings, std::int32_t ms);
// fireTime = offset * 300 / width (unsigned division); a zero width changes
// nothing and an offset beyond the slider counts as its end.
EditResult setFireTimeFromSlider(MouseSettings& settings, std::uint32_t offset, std::uint32_t width);
EditResult increaseFireTime(MouseSettings& settings);
EditResult decreaseFireTime(MouseSettings& settings);
EditResult setLedStatus(MouseSettings& settings, std::uint8_t mode);
// Every persisted field except macroMode takes its factory value.
void loadFactoryValues(MouseSettings& settings);

// Player-side updates (player thread).
// The mouse reported its new DPI step; a step outside 0-3 is ignored.
// Returns true when dpiLevel was stored.
bool storeReportedDpiLevel(MouseSettings& settings, std::uint8_t step);
// usbSpeed 0 -> 1 -> 2 -> 3 -> 0 (a stray value above 3 restarts at 0).
void advanceUsbSpeed(MouseSettings& settings);

// Brings every persisted field into its valid set, so that no table is indexed
// out of bounds (values loaded from a file are otherwise taken as they are):
// a button code outside 0-52 becomes 0 (no function, as a missing key gives);
// dpiLevel, dpiSet, ledStatus, usbSpeed and fireTime are clamped to their
// ranges; wheelStatus, macroMode and dpiSetEnabled become 1 when not 0.
// dpiSpeed and wheelSpeed are kept (the look-ups treat steps above 9 as 9).
void clampToValidRanges(MouseSettings& settings);

// The rules every profile follows before it reaches the mouse, whatever its
// source (a file, an import, a factory section): the ones the edit operations
// keep, applied at once. ApplySettings runs it first.
//  - clampToValidRanges;
//  - some button holds the left click: when none does, button 0 gets it;
//  - some DPI step is enabled: when none is, the active step is enabled;
//    an active step that is disabled gives way to the next enabled one, as
//    toggleDpiStep moves it.
void enforceProfileRules(MouseSettings& settings);

} // namespace tq580
