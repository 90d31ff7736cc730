#pragma once
// The feature report frame (report ID 7) with its command set, and the state
// of the synthetic keyboard and mouse buttons that macros play through.
#include "device/clock.h"
#include "device/device_link.h"
#include "device/input_event.h"
#include "model/reports.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

namespace tq580 {

// Keeps other processes from sending to the mouse while this one does (a
// one-shot tq580ctl with another folder beside a running program). The
// platform's lock is a file lock per device in the user's runtime folder.
class OtherSenders {
  public:
    virtual ~OtherSenders() = default;
    // Waits until no other process holds the mouse at `devicePath`, then
    // holds it; gives up after a bounded wait (a stopped holder must not
    // stop this one for good).
    virtual void lock(const std::string& devicePath) = 0;
    virtual void unlock() = 0;
};

// One per process: the buffer every report is built in and sent from, and the
// synthetic input state. Reports are built by the window thread (settings)
// and the macro player; `mutex` is held while one report is built and sent so
// the two never mix, and over a whole apply (MouseHold). Bytes a command does
// not set keep what an earlier report left, as the mouse has always received
// them.
struct FeatureReport {
    std::recursive_mutex mutex;
    // Taken with the outermost hold of `mutex` when set; `holds` counts the
    // holds of the thread that has it (under `mutex`).
    OtherSenders* otherSenders = nullptr;
    int holds = 0;
    std::array<std::uint8_t, kReportBufferSize> bytes{}; // 0: report ID, 1: command, 2...: payload

    // Keys held down, in the order pressed, packed from slot 0; 0 = empty.
    std::array<std::uint8_t, kKeySlotCount> KeySlots{};
    // Bit 0 left, 1 right, 2 middle; 1 = up, 0 = held down. Bits 3-7 stay 1.
    std::uint8_t MouseButtonBits = 0xFF;
};

// Holds the mouse for the calling thread while it lives: reports of other
// threads (the player) and of other processes wait until it ends, so a run of
// reports (an apply) reaches the mouse whole. Holds nest.
class MouseHold {
  public:
    MouseHold(FeatureReport& report, const DeviceLink& link);
    ~MouseHold();
    MouseHold(const MouseHold&) = delete;
    MouseHold& operator=(const MouseHold&) = delete;

  private:
    FeatureReport& report_;
};

// Builders: each writes ID 7, its command and its payload into the buffer
// under its mutex, then sends the buffer as it stands: link.featureReportLength
// bytes (at most 256) through link.writeHandle. All take the plain values that
// go on the wire. Each returns false, sending nothing, when the handle is
// missing or failed to open or the length is 0; false when the device refused.

// step 0-3; dpiLevel is the active step (low 8 bits used); dpiCode 0-15;
// enableMask bit k = step k takes part in the mouse's DPI cycle.
bool SetDpiStep(FeatureReport& report, const DeviceLink& link, int step, int dpiLevel, std::uint8_t dpiCode,
                std::uint8_t enableMask);
bool SetButtonFunction(FeatureReport& report, const DeviceLink& link, std::uint8_t hardwareId,
                       std::uint8_t deviceFunctionCode);
bool SetWheelStatus(FeatureReport& report, const DeviceLink& link, int wheelStatus);
// fireTimeMs is sent in units of 8 ms, truncated; negative values send 0.
bool SetFireTime(FeatureReport& report, const DeviceLink& link, int fireTimeMs);
// lightingCode 0-15 (the mouse's code of the lighting mode).
bool SetLighting(FeatureReport& report, const DeviceLink& link, std::uint8_t lightingCode);
bool ConsumerKey(FeatureReport& report, const DeviceLink& link, std::uint16_t usage);
bool HostExit(FeatureReport& report, const DeviceLink& link);

// One synthetic input event. A key press takes the first free slot (ignored
// when all six are taken); a key release removes the key's first slot and
// closes the gap, and always empties slot 5. A mouse button code clears
// (press) or sets (release) its bit; codes from 0xF3 and other kinds change
// nothing. Then sends KeyState or MouseButtonState.
bool SendInputEvent(FeatureReport& report, const DeviceLink& link, std::uint8_t code, std::uint8_t kind);

// Lets go of everything: waits 10 ms, sends all three buttons up, waits 10 ms,
// sends all key slots empty. The waits go through `clock`, outside the lock.
void ReleaseAllInputs(FeatureReport& report, const DeviceLink& link, Clock& clock);

} // namespace tq580
