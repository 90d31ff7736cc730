#pragma once
// The user prompts as the window shows them: message boxes with the
// application's name as caption, the left-click warning, and the system's
// open and save file dialogs.
#include "app/user_prompts.h"
#include "skin/skin_layout.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tq580::gui {

class QtPrompts final : public UserPrompts {
  public:
    // The window the dialogs belong to (null: none, e.g. before it exists).
    void setParentWindow(QWidget* window) { parent_ = window; }
    // How the left-click question is asked (the warning dialog, with the
    // texts of the language's warning layout). Without one it is answered as
    // cancelled.
    void setQuestionDialog(std::function<bool(const Question&)> dialog) {
        questionDialog_ = std::move(dialog);
    }

    void showMessage(std::string_view text) override;
    bool askYesNo(const Question& question) override;
    std::optional<std::filesystem::path> chooseFile(const FileChoice& choice) override;

  private:
    QPointer<QWidget> parent_;
    std::function<bool(const Question&)> questionDialog_;
};

// The left-click warning as a message box: the message of warning spot 2,
// confirm and cancel buttons labelled as spots 0 and 1. True on confirm.
bool AskLeftClickWarning(QWidget* parent, const SkinLayout& layout);

} // namespace tq580::gui
