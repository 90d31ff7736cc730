#include "platform/file_io.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tq580::platform {
namespace {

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

// flock() locks are per open file description, so two threads of one process
// would not exclude each other through it; a process-wide mutex per path does.
std::mutex& PathMutex(const std::filesystem::path& path) {
    static std::mutex tableLock;
    static std::map<std::string, std::unique_ptr<std::mutex>> table;
    std::error_code ec;
    auto key = std::filesystem::weakly_canonical(path, ec).string();
    if (ec) key = path.string();
    std::lock_guard guard(tableLock);
    auto& slot = table[key];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

} // namespace

namespace {

// The file's bytes; `missing` is set when there is no such file, so that a
// file that exists but cannot be read is never taken for an empty one.
std::optional<std::string> ReadBytes(const std::filesystem::path& path, bool& missing) {
    missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

} // namespace

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    bool missing = false;
    return ReadBytes(path, missing);
}

namespace {

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    auto folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

std::string TempPrefix(const std::filesystem::path& path) {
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
void RemoveStaleTemps(const std::filesystem::path& path) {
    const std::string prefix = TempPrefix(path);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(FolderOf(path), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (IsTempName(it->path().filename().string(), prefix)) ::unlink(it->path().c_str());
    }
}

bool WriteUnlocked(const std::filesystem::path& path, std::string_view bytes) {
    auto folder = FolderOf(path);
    std::string tmpl = (folder / (TempPrefix(path) + "XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return false;
    // Keep the permissions of the file being replaced; a new file gets 0644.
    struct stat st {};
    ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmpl.c_str(), path.c_str()) != 0) {
        ::unlink(tmpl.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
    }
    return true;
}

// Serialises writers of one file: a process-wide mutex for the threads of
// this process, an advisory lock on a sibling ".lock" file between processes.
class WriteLock {
  public:
    explicit WriteLock(const std::filesystem::path& path) : guard_(PathMutex(path)) {
        std::string lockPath = path.string() + ".lock";
        fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        // Without a lock file (read-only folder) the write fails anyway;
        // threads of this process are still serialised by the mutex.
    }
    ~WriteLock() {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool locked() const { return fd_ >= 0; }

  private:
    std::lock_guard<std::mutex> guard_;
    int fd_ = -1;
};

} // namespace

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    WriteLock lock(path);
    if (lock.locked()) RemoveStaleTemps(path);
    return WriteUnlocked(path, bytes);
}

bool UpdateFile(const std::filesystem::path& path, const FileEdit& edit) {
    WriteLock lock(path);
    if (lock.locked()) RemoveStaleTemps(path);
    bool missing = false;
    auto current = ReadBytes(path, missing);
    // An existing file we cannot read is left alone rather than replaced by
    // an edit of nothing.
    if (!current && !missing) return false;
    auto updated = edit(current);
    return !updated || WriteUnlocked(path, *updated);
}

namespace {

class SystemFileStore final : public ini::FileStore {
  public:
    FileStatus read(const std::filesystem::path& file, std::string& bytes) override {
        bool missing = false;
        auto read = ReadBytes(file, missing);
        if (!read)
            return FileStatus::Failure(missing ? FileError::Missing : FileError::ReadFailed,
                                       "cannot read " + file.string());
        bytes = std::move(*read);
        return {};
    }
    FileStatus update(const std::filesystem::path& file, const ini::FileEdit& edit) override {
        if (!UpdateFile(file, edit))
            return FileStatus::Failure(FileError::WriteFailed, "cannot write " + file.string());
        return {};
    }
};

} // namespace

void UseSystemFileStore() {
    static SystemFileStore store;
    ini::InstallFileStore(&store);
}

} // namespace tq580::platform
