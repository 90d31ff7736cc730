#pragma once
// Another X client, for checking from outside whether the keyboard is grabbed.
// Kept apart from the tests because Xlib's macros clash with GoogleTest's names.
#include <memory>
#include <string>

namespace tq580::test {

enum class GrabAttempt { Granted, HeldByAnother, OtherRefusal, NoServer };

// Tries to grab the keyboard from a fresh connection and lets it go at once.
GrabAttempt TryGrabKeyboard(const std::string& display);

// A client that holds the keyboard grabbed while it lives.
class KeyboardHolder {
  public:
    explicit KeyboardHolder(const std::string& display);
    ~KeyboardHolder();
    KeyboardHolder(const KeyboardHolder&) = delete;
    KeyboardHolder& operator=(const KeyboardHolder&) = delete;

    bool holds() const { return holds_; }
    void release();

  private:
    void* display_ = nullptr; // Display*
    bool holds_ = false;
};

} // namespace tq580::test
