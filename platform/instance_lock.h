#pragma once
// One running copy per user session. The lock is an advisory lock on a file in
// the user's private session folder: the kernel drops it when its holder dies,
// so a crashed instance never blocks the next start, and of many simultaneous
// starts exactly one wins.
#include <optional>
#include <string>

namespace tq580::platform {

// Where the session's lock, hand-over socket and emulated mouse live.
struct SessionFolderChoice {
    std::string folder; // private to this user; empty when none can be had
    std::string notice; // why the usual folder was not used (empty when it was)
};

// Makes `folder` (mode 0700) when it is missing and says what keeps it from
// being private: not a folder, owned by another user, open to group or
// others. Empty when it is this user's own private folder. Its parent is made
// (0700) when missing, one level only.
std::string PreparePrivateFolder(const std::string& folder);

// `usual` when PreparePrivateFolder accepts it, else `fallback` with a notice
// naming what is wrong with `usual`; both refused gives no folder and a
// notice naming both.
SessionFolderChoice ChooseSessionFolder(const std::string& usual, const std::string& fallback);

// The usual folder is $XDG_RUNTIME_DIR/tq580, or ${TMPDIR:-/tmp}/tq580-<uid>
// when XDG_RUNTIME_DIR is unset. A folder anyone may create can be squatted by
// another user; the fallback lies in the user's own home, which nobody else
// can write: ${XDG_CACHE_HOME:-$HOME/.cache}/tq580-<host> (the host name
// keeps machines that share a home apart). Every caller gets the same answer.
SessionFolderChoice FindSessionFolder();
std::string SessionFolder(); // FindSessionFolder().folder

class InstanceLock {
  public:
    // Takes the lock on `lockFile` without waiting; nothing when another
    // process holds it or the file cannot be opened.
    static std::optional<InstanceLock> TryAcquire(const std::string& lockFile);

    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    ~InstanceLock();

  private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

// The process that holds the lock on `lockFile`, as the kernel lists it
// (/proc/locks); nothing when nobody holds it or it cannot be told.
std::optional<long> InstanceLockHolder(const std::string& lockFile);

// The lock file and hand-over socket of the program in this session; empty
// when there is no session folder.
std::string InstanceLockFile();   // SessionFolder() + "/CZEP_VIdedaApp.lock"
std::string InstanceSocketPath(); // SessionFolder() + "/CZEP_VIdedaApp.sock"

} // namespace tq580::platform
