#pragma once
// The one way a file of the program is named: a folder followed by a relative
// name, as plain text. The folder is taken without trailing '/', so the root
// folder ("/" or "", the folder of an executable that lies in the root) gives
// "/config.ini", never the relative "config.ini"; the name may begin with '/'
// or not and is kept as it stands, spaces included.
#include <filesystem>
#include <string>
#include <string_view>

namespace tq580 {

inline std::filesystem::path FileInFolder(const std::filesystem::path& folder, std::string_view name) {
    std::string text = folder.native();
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    if (name.empty() || name.front() != '/') text += '/';
    text += name;
    return std::filesystem::path(std::move(text));
}

} // namespace tq580
