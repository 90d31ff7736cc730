#pragma once
// The folder of the running executable: every file of the program is this
// folder followed by a relative name that begins with '/'.
#include <string>
#include <string_view>

namespace tq580::platform {

// The folder part of an executable path, without a trailing separator; empty
// when the path has no separator (so "/config.ini" appended stays valid for an
// executable in the root folder).
std::string FolderOfExecutable(std::string_view executablePath);

// `FolderOfExecutable` of this process's executable (/proc/self/exe); empty
// when the system cannot tell.
std::string ProgramFolder();

} // namespace tq580::platform
