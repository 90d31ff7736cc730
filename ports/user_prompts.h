#pragma once
// What the program needs from the user, as a port: the few message boxes, one
// yes/no question and the open/save file choices. The window implements it
// with its dialogs, tq580ctl with stderr and its command-line arguments,
// tests with a scripted double (tests/common/scripted_prompts.h).
//
// Contract of every implementation:
// - Calls come from the controller's owner thread (the thread that calls the
//   controller's operations) and block until the user answered; they never
//   call back into the controller.
// - Texts are UTF-8 and shown exactly as given, with the application name
//   (common/identity.h kApplicationName) as caption where the medium has one.
// - Nothing here fails: an implementation that cannot ask answers as if the
//   user cancelled (no file, "no" to a question).
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tq580 {

// A yes/no question. The one the program asks: a button is about to be given
// a new function while no other button holds the left click (the warning
// dialog; its texts come from the skin's warning layout of the language).
struct Question {
    enum class Kind { ReassignLastLeftClick };
    Kind kind = Kind::ReassignLastLeftClick;
    std::size_t button = 0; // the button about to be reassigned, 0-7
};

// An open or save file choice, like the system's standard file dialogs.
struct FileChoice {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    // The one filter: its display text and its pattern.
    std::string filterText; // "All Files(*.ini)" or "All Files(*.dat)"
    std::string pattern;    // "*.ini" or "*.dat"
    // Appended (with a dot) to a chosen name that has no extension; empty:
    // nothing is appended (open choices).
    std::string defaultExtension;
    // The folder the choice opens in (the program folder); no initial name.
    std::filesystem::path startFolder;
    // Save choices: an existing file is replaced only after the user
    // confirmed it; declining counts as cancelling.
    bool confirmOverwrite = false;
};

class UserPrompts {
  public:
    virtual ~UserPrompts() = default;

    // A message box with an OK button; returns once it is dismissed.
    virtual void showMessage(std::string_view text) = 0;

    // True when the user confirms (goes on), false when they cancel.
    virtual bool askYesNo(const Question& question) = 0;

    // The chosen file (default extension applied, overwrite confirmed), or
    // nothing when the user cancelled.
    virtual std::optional<std::filesystem::path> chooseFile(const FileChoice& choice) = 0;
};

} // namespace tq580
