#pragma once
// Composes what the program would show from a skin folder (pictures and layout
// files read through the program's own readers) into PNG files, so the skin
// can be looked at without running the program.
#include <filesystem>
#include <string>

namespace tq580::skingen {

// Writes, for English (suffix _en) and Chinese (_cn): the three pages, a
// hovered main page, the first popup with each second level, and the warning
// dialog. Returns an empty string on success, else what went wrong.
std::string WritePreviews(const std::filesystem::path& skinFolder, const std::filesystem::path& outFolder);

} // namespace tq580::skingen
