#pragma once
// Starting a desktop program for the button functions that open the
// calculator (code 39) and a terminal (code 40).
//
// Contract of every launcher: launch() starts the program detached from the
// caller (it outlives the caller and never becomes a zombie of it), returns
// without waiting for the program to run or end, and never passes anything
// but the program's own name as its command line. It returns false when no
// program of the kind could be started; the player ignores the result, as a
// missing calculator is not an error the user must acknowledge.
namespace tq580 {

enum class DesktopProgram {
    Calculator, // code 39
    Terminal,   // code 40
};

class ProgramLauncher {
  public:
    virtual ~ProgramLauncher() = default;
    virtual bool launch(DesktopProgram program) = 0;
};

} // namespace tq580
