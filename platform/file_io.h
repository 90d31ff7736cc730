#pragma once
// Whole-file reads and crash-safe whole-file writes on Linux: the INI layer's
// file store and every other file the program reads or writes.
//
// Reads take regular files only, up to ini::MaxFileBytes; a pipe, a device or
// a folder is refused at once (never waited on, never read without end).
//
// A write replaces the file as a whole (temporary file, fsync, rename, fsync
// of the folder), so a crash or kill leaves the old or the new bytes. It
// writes only where the user could write the file itself:
// - a symbolic link is followed and its target replaced; the link stays;
// - anything but a regular file (device, pipe, socket, folder) is refused;
// - a read-only file (no write permission bits) is refused, as is a file the
//   user may not write or whose owner a replacement would change;
// - the replacement keeps the file's permission bits and owner; a new file
//   gets 0666 less the umask.
// Writers of files in one folder are serialised through an advisory lock
// (flock) in the user's private session folder, named after the folder, which
// stays the same object while files are renamed over each other in it.
// Nobody else can open that lock, so another user cannot hold a save up. The
// folder's own flock is also taken when it comes within half a second (it
// keeps writers of another session in line); without a session folder it is
// the only lock, and a save fails with a clear error after 5 s of waiting for
// it. Nothing is created beside the file. An empty "<file>.lock" owned by the
// user, which older versions left beside every file they wrote, is removed,
// and so is a temporary file a killed writer left (".<name>.XXXXXX").
#include "ini/file_store.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tq580::platform {

// Writes every byte, retrying after signals; false on any other error (errno says why).
bool WriteAll(int fd, std::string_view bytes);

// The file's bytes into `bytes`.
FileStatus ReadWholeFile(const std::filesystem::path& path, std::string& bytes);
// The same, or nothing when the file is missing or cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path);

// Replaces the file's contents with `bytes`.
FileStatus WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Read-modify-write of one file under its lock: `edit` gets the current bytes
// (nothing when the file is missing) and returns the new bytes, or nothing to
// leave the file alone. A file that exists but cannot be read, or may not be
// written, is refused before `edit` runs.
using FileEdit = ini::FileEdit;
FileStatus UpdateFile(const std::filesystem::path& path, const FileEdit& edit,
                      ini::Durability durability = ini::Durability::Durable);

// What tells one version of a file from another without reading it: a
// replacement renamed over it has another inode, a write in place another
// size or change time. Nothing when the file cannot be looked at.
struct FileStamp {
    unsigned long long device = 0, inode = 0;
    long long size = 0, modifiedNs = 0, changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> StampOf(const std::filesystem::path& path);

// Removes the empty "<file>.lock" owned by the user that older versions left
// beside `file` (also done by every write of `file`); anything else of that
// name stays.
void RemoveLegacyLockFile(const std::filesystem::path& file);

// The INI layer's file store on this system: the functions above. Installs one
// process-wide instance; executables call it first thing in main().
void UseSystemFileStore();

} // namespace tq580::platform
