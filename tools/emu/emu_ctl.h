#pragma once
// `tq580-emu ctl`: drives a running tq580-emu like a hand on the mouse.
#include <iosfwd>
#include <string>
#include <vector>

namespace tq580::emu {

// args: press B | release B | click B [HOLD_MS] | unplug | plug | state
// (B is the program's button number 0-7). Exit status 0 on success, 1 for a
// refused command, 2 when no server answers on `socketPath`, 64 for bad usage.
int RunCtl(const std::string& socketPath, const std::vector<std::string>& args, std::ostream& out,
           std::ostream& err);

} // namespace tq580::emu
