#include "platform/program_folder.h"

#include "platform/file_io.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tq580::platform {
namespace {

std::string SystemError(const std::string& what, int error) {
    return what + ": " + std::strerror(error);
}

std::string HomeFromPasswd() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr)
        return {};
    return found->pw_dir;
}

} // namespace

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

std::string UserConfigHome() {
    // Relative values are invalid by the XDG base directory rules and ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/')
        return config;
    std::string home;
    if (const char* value = std::getenv("HOME"); value != nullptr && value[0] == '/')
        home = value;
    else
        home = HomeFromPasswd();
    if (home.empty() || home.front() != '/') return {};
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return (home == "/" ? std::string() : home) + "/.config";
}

bool IsWritableRegularFile(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

std::string MakeFolders(const std::filesystem::path& folder) {
    std::string built;
    const std::string text = folder.native();
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t next = text.find('/', pos);
        if (next == std::string::npos) next = text.size();
        built = text.substr(0, next);
        pos = next + 1;
        if (built.empty() || built.back() == '/') continue;
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST)
            return SystemError("cannot create the folder " + built, errno);
    }
    struct stat st {};
    if (::stat(text.c_str(), &st) != 0) return SystemError("cannot create the folder " + text, errno);
    if (!S_ISDIR(st.st_mode)) return text + " is not a folder";
    return {};
}

std::string CopyFileIfMissing(const std::filesystem::path& from, const std::filesystem::path& to) {
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        struct stat target {};
        if (S_ISLNK(st.st_mode) && ::stat(to.c_str(), &target) != 0)
            return to.string() + " is a link to nothing; remove it to get the shipped file";
        const mode_t mode = S_ISLNK(st.st_mode) ? target.st_mode : st.st_mode;
        if (!S_ISREG(mode)) return to.string() + " is not a regular file";
        return {}; // the user's own: never replaced
    }
    if (errno != ENOENT) return SystemError("cannot look at " + to.string(), errno);

    const auto bytes = ReadFile(from);
    if (!bytes) return "cannot read the shipped file " + from.string();

    // ".<name>.XXXXXX" beside the target, in the same file system for link().
    std::string temp = to.has_parent_path() ? to.parent_path().string() : std::string(".");
    temp += "/.";
    temp += to.filename().string();
    temp += ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return SystemError("cannot write in " + to.parent_path().string(), errno);
    std::string error;
    if (!WriteAll(fd, *bytes) || ::fsync(fd) != 0) error = SystemError("cannot write " + temp, errno);
    if (::close(fd) != 0 && error.empty()) error = SystemError("cannot write " + temp, errno);
    // link() never replaces: a copy made meanwhile by another start stays.
    if (error.empty() && ::link(temp.c_str(), to.c_str()) != 0 && errno != EEXIST)
        error = SystemError("cannot create " + to.string(), errno);
    ::unlink(temp.c_str());
    if (!error.empty()) return error;
    if (int dir = ::open(to.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

} // namespace tq580::platform
