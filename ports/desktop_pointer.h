#pragma once
// The desktop's pointer settings that an apply changes for the user: the
// pointer speed and the wheel scroll lines.
//
// Contract:
// - Speeds are on the scale 1-20, where 10 is the desktop's neutral speed.
//   Wheel lines are lines scrolled per wheel notch (1 or more).
// - A get call returns nothing when the desktop has no such setting, when no
//   backend is available, or when reading it failed. Callers treat a get that
//   succeeds as "the setting is available" and only then call the matching
//   set; a backend whose get fails is never asked to set.
// - A set call returns false when the value could not be written; the setting
//   is then left as it was (as far as the backend can tell). Values outside
//   the scale are clamped into it, never rejected.
// - Calls may block for a short, bounded time (a backend may run a helper
//   program with a timeout). They are made from one thread at a time.
// - The change is made for the user's session and persists like a change the
//   user made in the desktop's own settings.
#include <optional>

namespace tq580 {

// The pointer speed scale.
inline constexpr int kMinPointerSpeed = 1;
inline constexpr int kMaxPointerSpeed = 20;

class DesktopPointer {
  public:
    virtual ~DesktopPointer() = default;

    virtual std::optional<int> pointerSpeed() = 0;
    virtual bool setPointerSpeed(int speed) = 0;

    virtual std::optional<int> wheelScrollLines() = 0;
    virtual bool setWheelScrollLines(int lines) = 0;
};

} // namespace tq580
