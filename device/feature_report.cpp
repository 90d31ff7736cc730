/*
 * Builds every feature report in the shared FeatureReport buffer and sends it through the link's
 * write handle. Each public builder first takes a MouseHold, which locks the buffer's recursive
 * mutex and, on the outermost hold, the other-process lock. It then writes the report ID and
 * command, fills its payload bytes and calls SendLocked. SendInputEvent first updates the
 * synthetic key slots or button bits, so each key or button report carries the whole held state
 * rather than a single change.
 */
#include "device/feature_report.h"

#include <algorithm>
#include <span>

namespace tq580 {

namespace {

constexpr std::uint8_t kMouseButtonMask = 0x07; // left, right, middle

// Sends with the mouse held by the caller.
bool SendLocked(FeatureReport& report, const DeviceLink& link) {
    // Length before handle: the handle is loaded first (acquire) so the length
    // that was stored before it is visible.
    HidHandle* handle = link.writeHandle.load(std::memory_order_acquire);
    // The stored length is already capped at discovery; capping it again keeps the span inside the
    // 256-byte buffer whatever the field holds.
    const std::size_t length =
        std::min<std::size_t>(link.featureReportLength.load(std::memory_order_acquire), kReportBufferSize);
    if (handle == nullptr || handle == InvalidHidHandle() || length == 0) return false;
    return handle->sendFeatureReport(std::span<const std::uint8_t>(report.bytes.data(), length));
}

// Only bytes 0 and 1 are written here; payload bytes a command leaves alone keep what the previous
// report put there.
void WriteHeader(FeatureReport& report, FeatureCommand command) {
    report.bytes[0] = kFeatureReportId;
    report.bytes[1] = static_cast<std::uint8_t>(command);
}

bool SendKeyState(FeatureReport& report, const DeviceLink& link) {
    WriteHeader(report, FeatureCommand::KeyState);
    // All six slots go out as bytes 2-7, so the mouse sees every held key, not just the one that
    // changed.
    std::copy(report.KeySlots.begin(), report.KeySlots.end(), report.bytes.begin() + 2);
    return SendLocked(report, link);
}

bool SendMouseButtonState(FeatureReport& report, const DeviceLink& link) {
    WriteHeader(report, FeatureCommand::MouseButtonState);
    report.bytes[3] = report.MouseButtonBits;
    return SendLocked(report, link);
}

// Example: slots {4,5,0,0,0,0}, pressing 6 gives {4,5,6,0,0,0}; with no zero slot the press is
// dropped.
void PressKey(std::array<std::uint8_t, kKeySlotCount>& slots, std::uint8_t code) {
    auto freeSlot = std::find(slots.begin(), slots.end(), std::uint8_t{0});
    if (freeSlot != slots.end()) *freeSlot = code;
}

void ReleaseKey(std::array<std::uint8_t, kKeySlotCount>& slots, std::uint8_t code) {
    auto held = std::find(slots.begin(), slots.end(), code);
    // Shifting left keeps the keys packed from slot 0. Example: {a,b,c,d,e,f} releasing c copies
    // to {a,b,d,e,f,f}, and the next line clears the duplicated last slot to give {a,b,d,e,f,0}.
    if (held != slots.end()) std::copy(held + 1, slots.end(), held);
    slots.back() = 0;
}

} // namespace

MouseHold::MouseHold(FeatureReport& report, const DeviceLink& link) : report_(report) {
    report.mutex.lock();
    // Because the mutex is recursive, one thread can nest holds; only its first hold takes the
    // other-process lock, keyed by the mouse's current path.
    if (report.holds++ == 0 && report.otherSenders != nullptr) report.otherSenders->lock(DevicePath(link));
}

MouseHold::~MouseHold() {
    // The count is changed and the other-process lock released before the mutex is unlocked, since
    // holds is only guarded while the mutex is held.
    if (--report_.holds == 0 && report_.otherSenders != nullptr) report_.otherSenders->unlock();
    report_.mutex.unlock();
}

bool SetDpiStep(FeatureReport& report, const DeviceLink& link, int step, int dpiLevel, std::uint8_t dpiCode,
                std::uint8_t enableMask) {
    const MouseHold lock(report, link);
    WriteHeader(report, FeatureCommand::SetDpiStep);
    report.bytes[2] = static_cast<std::uint8_t>(0x40 + dpiLevel);
    // Example: dpiCode 5 and step 2 give 5*16+8+2 = 90 (0x5A).
    report.bytes[3] = static_cast<std::uint8_t>(dpiCode * 16 + 8 + step);
    report.bytes[4] = enableMask;
    return SendLocked(report, link);
}

bool SetButtonFunction(FeatureReport& report, const DeviceLink& link, std::uint8_t hardwareId,
                       std::uint8_t deviceFunctionCode) {
    const MouseHold lock(report, link);
    WriteHeader(report, FeatureCommand::SetButtonFunction);
    report.bytes[2] = hardwareId;
    report.bytes[3] = deviceFunctionCode;
    return SendLocked(report, link);
}

bool SetWheelStatus(FeatureReport& report, const DeviceLink& link, int wheelStatus) {
    const MouseHold lock(report, link);
    WriteHeader(report, FeatureCommand::SetWheelStatus);
    report.bytes[2] = static_cast<std::uint8_t>(wheelStatus);
    report.bytes[3] = 0;
    return SendLocked(report, link);
}

bool SetFireTime(FeatureReport& report, const DeviceLink& link, int fireTimeMs) {
    // Example: 120 ms gives 15 units, sent as 0x00 0x0F; 2100 ms gives 262, sent as 0x01 0x06.
    const auto units = static_cast<std::uint16_t>(std::max(fireTimeMs, 0) / 8);
    const MouseHold lock(report, link);
    WriteHeader(report, FeatureCommand::SetFireTime);
    report.bytes[2] = static_cast<std::uint8_t>(units >> 8);
    report.bytes[3] = static_cast<std::uint8_t>(units & 0xFF);
    std::fill(report.bytes.begin() + 4, report.bytes.begin() + 8, std::uint8_t{0});
    return SendLocked(report, link);
}

bool SetLighting(FeatureReport& report, const DeviceLink& link, std::uint8_t lightingCode) {
    const MouseHold lock(report, link);
    WriteHeader(report, FeatureCommand::SetLighting);
    report.bytes[2] = 0x7F;
    // Example: lightingCode 2 is sent as 0x12.
    report.bytes[3] = static_cast<std::uint8_t>(0x10 + lightingCode);
    return SendLocked(report, link);
}

bool ConsumerKey(FeatureReport& report, const DeviceLink& link, std::uint16_t usage) {
    const MouseHold lock(report, link);
    WriteHeader(report, FeatureCommand::ConsumerKey);
    // The usage goes high byte first: 0x1234 is sent as 0x12 0x34.
    report.bytes[2] = static_cast<std::uint8_t>(usage >> 8);
    report.bytes[3] = static_cast<std::uint8_t>(usage & 0xFF);
    return SendLocked(report, link);
}

bool HostExit(FeatureReport& report, const DeviceLink& link) {
    const MouseHold lock(report, link);
    WriteHeader(report, FeatureCommand::HostExit);
    report.bytes[2] = 0;
    report.bytes[3] = 0;
    return SendLocked(report, link);
}

bool SendInputEvent(FeatureReport& report, const DeviceLink& link, std::uint8_t code, std::uint8_t kind) {
    const MouseHold lock(report, link);
    // Codes below the left button are keyboard keys. Only a press or a release changes the slots,
    // but the key state is sent for any kind.
    if (code < kLeftButtonCode) {
        if (kind == kPress) PressKey(report.KeySlots, code);
        if (kind == kRelease) ReleaseKey(report.KeySlots, code);
        return SendKeyState(report, link);
    }
    if (code <= kMiddleButtonCode) {
        // The bit is the offset from the left button: left is bit 0, the next code bit 1, middle
        // bit 2. The bits are active low, so a press clears its bit.
        const auto bit = static_cast<std::uint8_t>(1u << (code - kLeftButtonCode));
        if (kind == kPress) report.MouseButtonBits = static_cast<std::uint8_t>(report.MouseButtonBits & ~bit);
        if (kind == kRelease)
            report.MouseButtonBits = static_cast<std::uint8_t>(report.MouseButtonBits | bit);
    }
    // Codes above the middle button change no bit, yet the unchanged button state is still sent.
    return SendMouseButtonState(report, link);
}

void ReleaseAllInputs(FeatureReport& report, const DeviceLink& link, Clock& clock) {
    constexpr auto pause = std::chrono::milliseconds(10);
    // The waits come before each lock and outside it, so the window thread and the player are not
    // held up while sleeping. The buttons are released before the keys.
    clock.sleepFor(pause);
    {
        const MouseHold lock(report, link);
        report.MouseButtonBits = static_cast<std::uint8_t>(report.MouseButtonBits | kMouseButtonMask);
        SendMouseButtonState(report, link);
    }
    clock.sleepFor(pause);
    {
        const MouseHold lock(report, link);
        report.KeySlots.fill(0);
        SendKeyState(report, link);
    }
}

} // namespace tq580
