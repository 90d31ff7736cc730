#pragma once
// Parts for a program run where nobody watches (benchmarks, test clients):
// a desktop without pointer settings, and prompts nobody answers.
#include "app/user_prompts.h"
#include "ports/desktop_pointer.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace tq580::test {

// Has no pointer settings: every get fails and every set is refused.
class NoDesktop final : public DesktopPointer {
  public:
    std::optional<int> pointerSpeed() override { return std::nullopt; }
    bool setPointerSpeed(int) override { return false; }
    std::optional<int> wheelScrollLines() override { return std::nullopt; }
    bool setWheelScrollLines(int) override { return false; }
};

// Nobody answers: every question is a no, every file choice cancelled.
class NoPrompts final : public UserPrompts {
  public:
    void showMessage(std::string_view) override {}
    bool askYesNo(const Question&) override { return false; }
    std::optional<std::filesystem::path> chooseFile(const FileChoice&) override { return std::nullopt; }
};

} // namespace tq580::test
