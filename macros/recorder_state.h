#pragma once
// What the recorder keeps between key messages, and the key message a key
// capture backend feeds it.
#include <array>
#include <cstdint>

namespace tq580 {

// Windows message numbers, so a capture backend and the recorder agree on the
// values that `lastKeyMessage` compares.
enum class KeyMessageKind : std::uint32_t {
    KeyDown = 0x100,
    KeyUp = 0x101,
    SysKeyDown = 0x104, // a key pressed while Alt is down
    SysKeyUp = 0x105,
};

// One captured keystroke. `keyCode` is a Windows virtual-key code (65 = A,
// 27 = Esc, 160 = left Shift, ...); a backend translates its own key codes to
// these before feeding the recorder. An auto-repeated key sends KeyDown again.
struct KeyMessage {
    KeyMessageKind kind = KeyMessageKind::KeyDown;
    std::uint32_t keyCode = 0;
};

inline constexpr int kMaxHeldKeys = 9;
inline constexpr int kMaxRecordedEvents = 216;
inline constexpr int kMaxRecordedPresses = 108;
inline constexpr std::int32_t kMsPerDay = 86'400'000;
inline constexpr std::uint16_t kMaxRecordedDelayMs = 65535;
// Delay given to the newest event until the next one replaces it.
inline constexpr std::uint16_t kPlaceholderDelayMs = 30;

struct RecorderState {
    bool isRecording = false;
    int recordMacro = 0;   // user slot being recorded
    int recordedCount = 0; // events recorded so far in this recording
    // Virtual-key codes pressed and not yet released, in the order of pressing.
    std::array<std::uint8_t, kMaxHeldKeys> heldKeys{};
    int heldKeyCount = 0;
    // The last key message taken into account (message number, key code);
    // 0 and 0 before the first, never reset.
    std::uint32_t lastMessage = 0;
    std::uint32_t lastKeyCode = 0;
    // Milliseconds of the day at the previous ElapsedMs call.
    std::int32_t clockStamp = 0;
};

// Milliseconds since the previous call, given the time of day now
// (0 .. 86 399 999 ms, UTC). A smaller value than the stamp means the day
// changed in between; the result is capped at 65535.
std::uint16_t ElapsedMs(RecorderState& state, std::int32_t nowMsOfDay);

// The current time of day in milliseconds, UTC, from the system clock.
std::int32_t MillisecondsOfDayUtc();

} // namespace tq580
