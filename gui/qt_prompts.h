#pragma once
// The user prompts as the window shows them: message boxes with the
// application's name as caption, the left-click warning, and the system's
// open and save file dialogs.
#include "app/user_prompts.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tq580::gui {

// The width a message box needs for its caption in a window manager's title
// bar: the title in a bold, larger font, and the bar's buttons.
int MessageBoxTitleWidth(const QString& title);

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

} // namespace tq580::gui
