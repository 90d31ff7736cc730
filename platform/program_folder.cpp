#include "platform/program_folder.h"

#include <climits>
#include <unistd.h>

namespace tq580::platform {

std::string FolderOfExecutable(std::string_view executablePath) {
    executablePath = executablePath.substr(0, executablePath.find('\0'));
    auto slash = executablePath.rfind('/');
    if (slash == std::string_view::npos) return {};
    return std::string(executablePath.substr(0, slash));
}

std::string ProgramFolder() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return FolderOfExecutable(std::string_view(buf, static_cast<std::size_t>(n)));
}

} // namespace tq580::platform
