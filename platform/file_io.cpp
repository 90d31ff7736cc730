#include "platform/file_io.h"

#include "platform/instance_lock.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tq580::platform {
namespace {

namespace fs = std::filesystem;

// Symbolic links followed from the path named to the file written.
constexpr int MaxLinkHops = 40;

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_); // closing also drops a flock
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

std::string Reason(int err) {
    return std::generic_category().message(err);
}

FileStatus Failure(FileError error, std::string_view verb, const fs::path& path, std::string_view why) {
    return FileStatus::Failure(error, std::string(verb) + " " + path.string() + ": " + std::string(why));
}

FileError ErrorOfErrno(int err, FileError otherwise) {
    switch (err) {
    case ENOENT:
        return FileError::Missing;
    case EACCES:
    case EPERM:
        return FileError::NoPermission;
    case EROFS:
        return FileError::ReadOnly;
    case EISDIR:
        return FileError::NotRegular;
    default:
        return otherwise;
    }
}

FileStatus FailureOfErrno(int err, FileError otherwise, std::string_view verb, const fs::path& path) {
    return Failure(ErrorOfErrno(err, otherwise), verb, path, Reason(err));
}

void LockExclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Tries the lock every 10 ms for `ms` milliseconds; true once it is held.
bool LockExclusiveWithin(int fd, int ms) {
    for (int waited = 0;; waited += 10) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (waited >= ms) return false;
        const timespec pause{0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
}

// The contents of an open file: regular files only, at most `limit` bytes.
FileStatus ReadOpen(int fd, const fs::path& path, std::string& out, std::size_t limit = ini::MaxFileBytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return FailureOfErrno(errno, FileError::ReadFailed, "cannot read", path);
    if (!S_ISREG(st.st_mode))
        return Failure(FileError::NotRegular, "cannot read", path, "not a regular file");
    auto tooLarge = [&] {
        return Failure(FileError::TooLarge, "cannot read", path,
                       "too large (more than " + std::to_string(limit >> 20) + " MiB)");
    };
    if (static_cast<std::uintmax_t>(st.st_size) > limit) return tooLarge();
    out.clear();
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FailureOfErrno(errno, FileError::ReadFailed, "cannot read", path);
        }
        if (n == 0) break;
        if (out.size() + static_cast<std::size_t>(n) > limit) return tooLarge(); // it grew meanwhile
        out.append(buf, static_cast<std::size_t>(n));
    }
    return {};
}

// O_NONBLOCK: opening a pipe without a writer, or a device, must not wait;
// the type check that follows refuses them.
constexpr int ReadOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

fs::path FolderOf(const fs::path& path) {
    auto folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// The file a write replaces: `path` with the symbolic links of its last
// component followed. A link to nothing names the file it would create.
FileStatus ResolveLinks(const fs::path& path, fs::path& target) {
    fs::path current = path;
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) return FailureOfErrno(errno, FileError::WriteFailed, "cannot write", path);
            target = current;
            return {};
        }
        if (!S_ISLNK(st.st_mode)) {
            target = current;
            return {};
        }
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n < 0) return FailureOfErrno(errno, FileError::WriteFailed, "cannot write", path);
        link.resize(static_cast<std::size_t>(n));
        fs::path next(link);
        current = next.is_absolute() ? next : FolderOf(current) / next;
    }
    return Failure(FileError::NotRegular, "cannot write", path, "too many levels of symbolic links");
}

std::string TempPrefix(const fs::path& path) {
    return "." + path.filename().string() + ".";
}

bool IsTempName(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
    return true;
}

// Every writer holds the file's lock while its temporary file exists, so one
// found while we hold the lock was left by a writer that died mid-write.
void RemoveStaleTemps(const fs::path& path) {
    const std::string prefix = TempPrefix(path);
    std::error_code ec;
    for (fs::directory_iterator it(FolderOf(path), ec), end; !ec && it != end; it.increment(ec)) {
        if (IsTempName(it->path().filename().string(), prefix)) ::unlink(it->path().c_str());
    }
}

// The permission bits a new file gets: 0666 less the process's umask, read
// from /proc (umask() itself would change it for every thread meanwhile).
mode_t NewFileMode() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            unsigned long mask = std::strtoul(line.c_str() + 6, nullptr, 8);
            return static_cast<mode_t>(0666 & ~mask);
        }
    }
    return 0644;
}

// Copies the extended attributes of `from` onto the open file `to`. Access
// ACLs live in "system.posix_acl_access", so a user's grants to others
// survive the replacement. Set after the mode: the ACL's mask then decides the
// group bits, as it did on the original. Best effort: a file system without
// attributes, or one the user may not set (security.*), leaves the mode alone
// as the only permission.
void CopyAttributes(const fs::path& from, int to) {
    ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
    if (size <= 0) return;
    std::string names(static_cast<size_t>(size), '\0');
    size = ::listxattr(from.c_str(), names.data(), names.size());
    if (size <= 0) return;
    names.resize(static_cast<size_t>(size));
    std::string value;
    for (size_t at = 0; at < names.size();) {
        const char* name = names.c_str() + at;
        at += std::char_traits<char>::length(name) + 1;
        ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
        if (length < 0) continue;
        value.resize(static_cast<size_t>(length));
        length = ::getxattr(from.c_str(), name, value.data(), value.size());
        if (length < 0) continue;
        ::fsetxattr(to, name, value.data(), static_cast<size_t>(length), 0);
    }
}

// Writes `bytes` to a temporary file beside `target` and renames it over
// `target`. `existing` is the file being replaced (its mode, owner and
// extended attributes carry over), or null for a new file.
FileStatus Replace(const fs::path& target, std::string_view bytes, const struct stat* existing,
                   ini::Durability durability) {
    const auto folder = FolderOf(target);
    std::string tmpl = (folder / (TempPrefix(target) + "XXXXXX")).string();
    Fd fd(::mkstemp(tmpl.data()));
    if (!fd.valid())
        return Failure(ErrorOfErrno(errno, FileError::WriteFailed), "cannot write", target,
                       "cannot create a file in " + folder.string() + ": " + Reason(errno));
    auto fail = [&](FileStatus result) {
        ::unlink(tmpl.c_str());
        return result;
    };
    if (existing) {
        struct stat mine {};
        ::fstat(fd.get(), &mine);
        if ((mine.st_uid != existing->st_uid || mine.st_gid != existing->st_gid) &&
            ::fchown(fd.get(), existing->st_uid, existing->st_gid) != 0)
            return fail(Failure(FileError::NoPermission, "cannot write", target,
                                "it belongs to another user or group, and a replacement would not"));
    }
    if (::fchmod(fd.get(), existing ? (existing->st_mode & 07777) : NewFileMode()) != 0)
        return fail(FailureOfErrno(errno, FileError::WriteFailed, "cannot write", target));
    if (existing) CopyAttributes(target, fd.get());
    if (!WriteAll(fd.get(), bytes) || ::fsync(fd.get()) != 0)
        return fail(FailureOfErrno(errno, FileError::WriteFailed, "cannot write", target));
    if (::rename(tmpl.c_str(), target.c_str()) != 0)
        return fail(FailureOfErrno(errno, FileError::WriteFailed, "cannot write", target));
    // The file's own sync above is what makes the rename atomic; syncing the
    // folder makes the rename itself last, at the cost of one more flush.
    if (durability == ini::Durability::Durable) {
        Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.valid()) ::fsync(dir.get());
    }
    return {};
}

// Whether the user may replace the file `st` describes at `target`.
FileStatus CheckWritable(const fs::path& target, const struct stat& st) {
    if ((st.st_mode & 0222) == 0)
        return Failure(FileError::ReadOnly, "cannot write", target, "the file is read-only");
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return Failure(ErrorOfErrno(errno, FileError::WriteFailed), "cannot write", target,
                       errno == EROFS ? "the file system is read-only" : Reason(errno));
    return {};
}

// How long a writer waits for the folder's own lock when it also holds the
// private one, and when it has no private one to rely on.
constexpr int kFolderLockMs = 500;
constexpr int kFolderOnlyLockMs = 5000;

// The locks a writer of files in one folder holds. The private lock is a file
// in the user's session folder named after the folder's device and inode:
// only this user can open it, so nobody else can hold writers up. The
// folder's own flock (which anyone who may read the folder can take) is
// waited for only briefly; while it is free it also keeps writers of another
// session, whose private lock lies elsewhere, in line.
struct FolderLocks {
    Fd privateLock;
    Fd folder;
    bool folderHeld = false;
};

FileStatus LockFolder(const fs::path& folder, const fs::path& target, FolderLocks& locks) {
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return FailureOfErrno(errno, FileError::WriteFailed, "cannot write", target);
    struct stat folderStat {};
    if (::fstat(dir.get(), &folderStat) != 0)
        return FailureOfErrno(errno, FileError::WriteFailed, "cannot write", target);
    const auto session = SessionFolder();
    if (!session.empty()) {
        char name[64];
        std::snprintf(name, sizeof name, "write-%llx-%llx.lock",
                      static_cast<unsigned long long>(folderStat.st_dev),
                      static_cast<unsigned long long>(folderStat.st_ino));
        const auto lockPath = fs::path(session) / name;
        Fd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
        if (!lock.valid())
            return Failure(FileError::WriteFailed, "cannot write", target,
                           "cannot open the lock " + lockPath.string() + ": " + Reason(errno));
        struct stat st {};
        if (::fstat(lock.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            return Failure(FileError::WriteFailed, "cannot write", target,
                           "the lock " + lockPath.string() + " is not this user's own file");
        LockExclusive(lock.get());
        locks.privateLock = std::move(lock);
    }
    const int patience = session.empty() ? kFolderOnlyLockMs : kFolderLockMs;
    locks.folderHeld = LockExclusiveWithin(dir.get(), patience);
    if (!locks.folderHeld && session.empty())
        return Failure(FileError::WriteFailed, "cannot write", target,
                       "another program has held the lock on " + folder.string() + " for " +
                           std::to_string(patience / 1000) + " s");
    locks.folder = std::move(dir);
    return {};
}

// The read-modify-write of `target`, which `path` resolves to, under its
// folder's locks.
FileStatus UpdateLocked(const fs::path& path, const fs::path& target, const FileEdit& edit, bool readCurrent,
                        std::size_t readLimit, ini::Durability durability, bool removeTemps) {
    if (removeTemps) RemoveStaleTemps(target);
    Fd fd(::open(target.c_str(), ReadOpenFlags | O_NOFOLLOW));
    struct stat st {};
    if (!fd.valid()) {
        if (errno != ENOENT) return FailureOfErrno(errno, FileError::WriteFailed, "cannot write", target);
        auto created = edit(std::nullopt);
        if (!created) return {};
        auto result = Replace(target, *created, nullptr, durability);
        if (result) RemoveLegacyLockFile(path);
        return result;
    }
    if (::fstat(fd.get(), &st) != 0)
        return FailureOfErrno(errno, FileError::WriteFailed, "cannot write", target);
    if (!S_ISREG(st.st_mode))
        return Failure(FileError::NotRegular, "cannot write", target, "not a regular file");
    if (auto writable = CheckWritable(target, st); !writable) return writable;
    std::optional<std::string> current;
    if (readCurrent) {
        std::string bytes;
        if (auto read = ReadOpen(fd.get(), target, bytes, readLimit); !read) return read;
        current = std::move(bytes);
    }
    auto updated = edit(current);
    if (!updated) return {};
    auto replaced = Replace(target, *updated, &st, durability);
    if (replaced) {
        RemoveLegacyLockFile(path);
        if (target != path) RemoveLegacyLockFile(target);
    }
    return replaced;
}

FileStatus Update(const fs::path& path, const FileEdit& edit, bool readCurrent, ini::Durability durability,
                  std::size_t readLimit = ini::MaxFileBytes) {
    // The lock is on the folder, not on the file: every write replaces the
    // file, so a lock on the file would be on a name that no longer holds it
    // by the time a waiting writer gets it. The folder stays while files are
    // renamed over each other in it.
    for (int attempt = 0; attempt <= MaxLinkHops; ++attempt) {
        fs::path target;
        if (auto resolved = ResolveLinks(path, target); !resolved) return resolved;
        FolderLocks locks;
        if (auto locked = LockFolder(FolderOf(target), target, locks); !locked) return locked;
        // What the path names may have changed while we waited; the locks go
        // before trying again, or a retarget within the folder would wait on
        // our own lock.
        fs::path now;
        if (auto resolved = ResolveLinks(path, now); !resolved) return resolved;
        if (now != target) continue;
        // A temporary file is left by a writer that died only if nobody else
        // holds the folder: writers of another session lock only the folder.
        return UpdateLocked(path, target, edit, readCurrent, readLimit, durability, locks.folderHeld);
    }
    return Failure(FileError::WriteFailed, "cannot write", path, "its symbolic link keeps changing");
}

class SystemFileStore final : public ini::FileStore {
  public:
    FileStatus read(const fs::path& file, std::string& bytes) override { return ReadWholeFile(file, bytes); }
    FileStatus update(const fs::path& file, const ini::FileEdit& edit, ini::Durability durability) override {
        return UpdateFile(file, edit, durability);
    }
    FileStatus updateOversized(const fs::path& file, const ini::FileEdit& edit,
                               ini::Durability durability) override {
        return Update(file, edit, true, durability, ini::MaxRepairBytes);
    }
};

} // namespace

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Older versions locked every file through an empty sibling "<file>.lock" and
// never removed it. Only such a file is removed: empty, regular, ours.
void RemoveLegacyLockFile(const std::filesystem::path& file) {
    const std::string lock = file.string() + ".lock";
    struct stat st {};
    if (::lstat(lock.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && st.st_uid == ::geteuid())
        ::unlink(lock.c_str());
}

std::optional<FileStamp> StampOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    auto ns = [](const timespec& t) {
        return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
    };
    return FileStamp{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino),
                     static_cast<long long>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

FileStatus ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
    Fd fd(::open(path.c_str(), ReadOpenFlags));
    if (!fd.valid()) return FailureOfErrno(errno, FileError::ReadFailed, "cannot read", path);
    return ReadOpen(fd.get(), path, bytes);
}

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return std::nullopt;
    return bytes;
}

FileStatus WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    return Update(
        path, [bytes](const std::optional<std::string>&) { return std::string(bytes); }, false,
        ini::Durability::Durable);
}

FileStatus UpdateFile(const std::filesystem::path& path, const FileEdit& edit, ini::Durability durability) {
    return Update(path, edit, true, durability);
}

void UseSystemFileStore() {
    static SystemFileStore store;
    ini::InstallFileStore(&store);
}

} // namespace tq580::platform
