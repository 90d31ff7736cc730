#pragma once
// What an export may write its section into.
#include "ini/file_store.h"

#include <filesystem>
#include <string_view>

namespace tq580::ini {

// Whether a file's bytes may hold INI sections: text, in UTF-8 or with a
// UTF-16 byte-order mark (no NUL bytes otherwise). Empty text qualifies.
bool LooksLikeIniText(std::string_view bytes);

// Whether an export may write its section into `file`: a missing file or
// one that reads as text. A picture or any other binary file the user picked
// by mistake is refused (WrongContent) instead of gaining a section.
FileStatus CheckExportTarget(const std::filesystem::path& file);

} // namespace tq580::ini
