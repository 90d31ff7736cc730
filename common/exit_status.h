#pragma once
// The exit statuses of tq580, tq580ctl and tq580-emu: one table, so a script
// reads them alike (the manual pages list them).
namespace tq580::exit_status {

inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;  // a file could not be read or written, a refusal, already running
inline constexpr int kUsage = 2;   // a bad command, option or argument
inline constexpr int kNoMouse = 3; // the mouse (or tq580-emu) is not there

} // namespace tq580::exit_status
