#pragma once
// Finding a helper program by name on the search path, for every program this
// process starts (the launcher's calculator and terminal, the desktop tools).
#include <optional>
#include <string>
#include <string_view>

namespace tq580::platform {

// The absolute file name of the first executable regular file called `name`
// in the folders of `searchPath` (PATH syntax, folders separated by ':').
// Empty and relative folders are skipped, so nothing is ever started from the
// current folder. Nothing when no folder holds one, or `name` contains '/'.
std::optional<std::string> FindOnSearchPath(std::string_view name, std::string_view searchPath);

// $PATH as it is now ("" when unset).
std::string CurrentSearchPath();

} // namespace tq580::platform
