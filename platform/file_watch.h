#pragma once
// Tells which watched files may have changed since the last look, through
// inotify: a cache can trust what it holds without reading the files again.
// A file is watched through its folder (a replacement renamed over it, a new
// file, a removal) and through itself (written in place, also through a
// symbolic link). For one thread.
#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace tq580::platform {

class FileWatch {
  public:
    FileWatch();
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // False when the system gives no watches (inotify missing or its limits
    // reached): the caller must look at the files itself.
    bool usable() const { return fd_ >= 0; }

    // Starts watching `file` (which may not exist yet: its folder tells when
    // it appears). False when it cannot be watched.
    bool watch(const std::filesystem::path& file);

    // What happened since the last call, without waiting: the watched files
    // that may have changed, or `all` when the watch lost track (its queue
    // overflowed, a folder went). Changed files stay watched.
    struct Changes {
        bool all = false;
        std::set<std::string> files;
    };
    Changes changes();

    // The descriptor that becomes readable when a change waits (for an
    // event loop's notifier); -1 when not usable.
    int descriptor() const { return fd_; }

  private:
    int fd_ = -1;
    std::map<int, std::string> folders_;               // watch descriptor -> folder
    std::map<int, std::set<std::string>> fileWatches_; // watch descriptor -> files it stands for
    std::set<std::string> watched_;
};

} // namespace tq580::platform
