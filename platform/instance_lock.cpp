#include "platform/instance_lock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace tq580::platform {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::string ParentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string OctalMode(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    std::string host(name);
    for (char& c : host)
        if (c == '/') c = '_';
    return host;
}

} // namespace

std::string PreparePrivateFolder(const std::string& folder) {
    if (folder.empty() || folder.front() != '/') return "no absolute folder name";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno == ENOENT) {
        const auto parent = ParentOf(folder);
        if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot create " + parent + ": " + std::strerror(errno);
        ::mkdir(folder.c_str(), 0700);
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return "cannot create " + folder + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (st.st_uid != ::geteuid())
        return folder + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    if ((st.st_mode & 077) != 0)
        return folder + " is open to other users (mode " + OctalMode(st.st_mode) + ", not 0700)";
    return {};
}

SessionFolderChoice ChooseSessionFolder(const std::string& usual, const std::string& fallback) {
    const auto problem = PreparePrivateFolder(usual);
    if (problem.empty()) return {usual, {}};
    if (fallback.empty()) return {{}, problem + ", and there is no home folder to use instead"};
    const auto fallbackProblem = PreparePrivateFolder(fallback);
    if (fallbackProblem.empty()) return {fallback, problem + "; using " + fallback + " instead"};
    return {{}, problem + ", and " + fallbackProblem};
}

SessionFolderChoice FindSessionFolder() {
    std::string usual;
    if (const auto runtime = Env("XDG_RUNTIME_DIR"); !runtime.empty()) {
        usual = runtime + "/tq580";
    } else {
        auto tmp = Env("TMPDIR");
        if (tmp.empty() || tmp.front() != '/') tmp = "/tmp";
        while (tmp.size() > 1 && tmp.back() == '/')
            tmp.pop_back();
        usual = tmp + "/tq580-" + std::to_string(::geteuid());
    }
    std::string cache = Env("XDG_CACHE_HOME");
    if (cache.empty() || cache.front() != '/') {
        const auto home = Env("HOME");
        cache = home.empty() || home.front() != '/' ? std::string() : home + "/.cache";
    }
    const std::string fallback = cache.empty() ? std::string() : cache + "/tq580-" + HostName();
    return ChooseSessionFolder(usual, fallback);
}

std::string SessionFolder() {
    return FindSessionFolder().folder;
}

std::string InstanceLockFile() {
    auto folder = SessionFolder();
    return folder.empty() ? std::string() : folder + "/CZEP_VIdedaApp.lock";
}

std::string InstanceSocketPath() {
    auto folder = SessionFolder();
    return folder.empty() ? std::string() : folder + "/CZEP_VIdedaApp.sock";
}

std::optional<InstanceLock> InstanceLock::TryAcquire(const std::string& lockFile) {
    if (lockFile.empty()) return std::nullopt;
    int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::nullopt;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return InstanceLock(fd);
}

std::optional<long> InstanceLockHolder(const std::string& lockFile) {
    struct stat file {};
    if (lockFile.empty() || ::lstat(lockFile.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return std::nullopt;
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr) return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:02:131 0 EOF"; waiters' lines carry "->".
    std::optional<long> holder;
    char line[256];
    while (!holder && std::fgets(line, sizeof line, locks) != nullptr) {
        char kind[16], mode[16], access[16];
        long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long inode = 0;
        if (std::sscanf(line, "%*d: %15s %15s %15s %ld %x:%x:%lu", kind, mode, access, &pid, &major, &minor,
                        &inode) == 7 &&
            std::strcmp(kind, "FLOCK") == 0 && major == ::major(file.st_dev) &&
            minor == ::minor(file.st_dev) && inode == file.st_ino && pid > 0)
            holder = pid;
    }
    std::fclose(locks);
    return holder;
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

} // namespace tq580::platform
