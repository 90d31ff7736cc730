/*
 * Implements FileWatch over one non-blocking inotify descriptor. watch() turns a path into an
 * absolute, normalised key, watches the key's folder once per folder (folders_ maps the watch
 * descriptor back to the folder) and watches the file itself when it exists (fileWatches_).
 * changes() drains every queued event without waiting. Folder events are matched by name against
 * watched_; file events report every key their descriptor stands for. A queue overflow, or a
 * folder going away, sets `all`.
 */
#include "platform/file_watch.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace tq580::platform {
namespace {

namespace fs = std::filesystem;

// In a folder: a file written, created, renamed over, renamed away or removed.
constexpr std::uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                        IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF |
                                        IN_ONLYDIR;
// On a file itself (reached through any symbolic links): written in place.
constexpr std::uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// Keys must equal the strings changes() builds from folder plus name. If absolute() fails, the
// path as given is used. For example, "cfg/../x.ini" run from /home/u becomes "/home/u/x.ini".
std::string Key(const fs::path& file) {
    std::error_code ignored;
    fs::path absolute = fs::absolute(file, ignored);
    return (absolute.empty() ? file : absolute).lexically_normal().native();
}

} // namespace

FileWatch::FileWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

FileWatch::~FileWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileWatch::watch(const fs::path& file) {
    if (fd_ < 0) return false;
    const std::string key = Key(file);
    const std::string folder = fs::path(key).parent_path().native();
    bool folderWatched = false;
    // folders_ is keyed by descriptor, so a folder is found by scanning it.
    for (const auto& [wd, name] : folders_) {
        if (name == folder) folderWatched = true;
    }
    if (!folderWatched) {
        const int wd = ::inotify_add_watch(fd_, folder.c_str(), kFolderEvents);
        if (wd < 0) return false;
        folders_[wd] = folder;
    }
    // This is recorded even when the file is missing and its own watch fails below. The folder
    // watch then reports the file's creation.
    watched_.insert(key);
    // The file itself, once it exists; a file renamed over it is a new one
    // and is watched when the caller looks at it again.
    const int wd = ::inotify_add_watch(fd_, key.c_str(), kFileEvents);
    // inotify gives the same descriptor for the same inode, so two paths to one file, such as a
    // link and its target, share one entry; hence a set.
    if (wd >= 0) fileWatches_[wd].insert(key);
    return true;
}

FileWatch::Changes FileWatch::changes() {
    Changes changes;
    if (fd_ < 0) return changes;
    // 4096 bytes hold at least one event with the longest name.
    alignas(inotify_event) std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        // With a non-blocking descriptor, an empty queue ends the loop with EAGAIN.
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            inotify_event event{};
            // Copying avoids reading the header in place at an offset that may not be aligned.
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof event;
            // len counts the name with its zero padding, hence strnlen below.
            at += static_cast<ssize_t>(sizeof event + event.len);
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                changes.all = true;
                continue;
            }
            if (auto folder = folders_.find(event.wd); folder != folders_.end()) {
                if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
                    // The folder went or moved: its files' paths mean something else now.
                    changes.all = true;
                    // IN_IGNORED means the kernel already dropped the watch.
                    if ((event.mask & IN_IGNORED) == 0) ::inotify_rm_watch(fd_, event.wd);
                    folders_.erase(folder);
                    continue;
                }
                // Events on the folder itself have no name.
                if (event.len == 0) continue;
                const std::string file = folder->second + "/" + std::string(name, ::strnlen(name, event.len));
                if (watched_.count(file) != 0) changes.files.insert(file);
                continue;
            }
            if (auto file = fileWatches_.find(event.wd); file != fileWatches_.end()) {
                changes.files.insert(file->second.begin(), file->second.end());
                // The file's inode is gone or its watch was dropped. Its key stays in watched_, so
                // the folder watch still reports the file.
                if ((event.mask & IN_IGNORED) != 0) fileWatches_.erase(file);
            }
        }
    }
    return changes;
}

} // namespace tq580::platform
