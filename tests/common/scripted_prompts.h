#pragma once
// The user prompts as a scripted double: answers are queued beforehand, and
// every prompt shown is recorded for the test to check. An unscripted
// question is answered "no" and an unscripted file choice is cancelled, as a
// user who closes the dialog would.
#include "app/user_prompts.h"

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tq580::test {

class ScriptedPrompts final : public UserPrompts {
  public:
    // Next answers, consumed in order.
    void answerYes(bool yes) { answers_.push_back(yes); }
    void chooseNext(std::optional<std::filesystem::path> file) { files_.push_back(std::move(file)); }

    void showMessage(std::string_view text) override { messages.emplace_back(text); }
    bool askYesNo(const Question& question) override {
        questions.push_back(question);
        if (answers_.empty()) return false;
        bool yes = answers_.front();
        answers_.pop_front();
        return yes;
    }
    std::optional<std::filesystem::path> chooseFile(const FileChoice& choice) override {
        choices.push_back(choice);
        if (files_.empty()) return std::nullopt;
        auto file = std::move(files_.front());
        files_.pop_front();
        return file;
    }

    // What was shown, in order.
    std::vector<std::string> messages;
    std::vector<Question> questions;
    std::vector<FileChoice> choices;

  private:
    std::deque<bool> answers_;
    std::deque<std::optional<std::filesystem::path>> files_;
};

} // namespace tq580::test
