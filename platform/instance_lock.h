#pragma once
// One running copy per user session. The lock is an advisory lock on a file in
// the user's runtime folder: the kernel drops it when its holder dies, so a
// crashed instance never blocks the next start, and of many simultaneous
// starts exactly one wins.
#include <optional>
#include <string>

namespace tq580::platform {

// $XDG_RUNTIME_DIR/tq580, or /tmp/tq580-<uid> when the variable is unset;
// created (mode 0700) when missing. Empty when it cannot be created.
std::string SessionFolder();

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

// The lock file and hand-over socket of the program in this session.
std::string InstanceLockFile();   // SessionFolder() + "/CZEP_VIdedaApp.lock"
std::string InstanceSocketPath(); // SessionFolder() + "/CZEP_VIdedaApp.sock"

} // namespace tq580::platform
