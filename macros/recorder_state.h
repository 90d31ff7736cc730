#pragma once
// What the recorder keeps between key messages, and the key message a key
// capture backend feeds it.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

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
    // Monotonic time of the previous ElapsedMs call; none before the first.
    std::optional<std::chrono::steady_clock::time_point> clockStamp;
};

// Whole milliseconds from the previous call's `now` to this one, capped at
// 65535; 0 for the first call and for a time before the previous one. The
// times come from the monotonic clock, which neither jumps at midnight nor
// follows changes of the system time.
std::uint16_t ElapsedMs(RecorderState& state, std::chrono::steady_clock::time_point now);

} // namespace tq580
