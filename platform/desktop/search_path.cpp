/*
 * Resolves a program name to an absolute file by walking a PATH-style folder list, accepting only
 * absolute folders and only files there that are executable regular files.
 */
#include "platform/desktop/search_path.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace tq580::platform {
namespace {

bool IsExecutableFile(const std::string& file) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts; access checks execute
    // permission for this process's real user.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::access(file.c_str(), X_OK) == 0;
}

} // namespace

std::optional<std::string> FindOnSearchPath(std::string_view name, std::string_view searchPath) {
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    std::size_t begin = 0;
    // Using <= lets a trailing ':' produce a final empty entry, which is skipped like any other:
    // "/bin::/usr/bin/" tries /bin/name and /usr/bin/name, adding no second slash.
    while (begin <= searchPath.size()) {
        std::size_t end = searchPath.find(':', begin);
        if (end == std::string_view::npos) end = searchPath.size();
        std::string_view folder = searchPath.substr(begin, end - begin);
        if (!folder.empty() && folder.front() == '/') {
            std::string file(folder);
            if (file.back() != '/') file.push_back('/');
            file.append(name);
            if (IsExecutableFile(file)) return file;
        }
        begin = end + 1;
    }
    return std::nullopt;
}

std::string CurrentSearchPath() {
    const char* path = std::getenv("PATH");
    return path != nullptr ? std::string(path) : std::string();
}

} // namespace tq580::platform
