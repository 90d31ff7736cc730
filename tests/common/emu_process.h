#pragma once
// The window tests' names for the shared emulator process (tools/emu).
#include "tools/emu/emu_process.h"

namespace tq580::test {

using emu::EmulatorProcess;
using emu::JsonField;
using EmuLogLine = emu::LogLine;

} // namespace tq580::test
