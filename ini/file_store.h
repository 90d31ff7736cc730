#pragma once
// The INI layer's one way to the disk. The core makes no OS calls: the
// executable installs the platform's file store at start-up
// (platform::UseSystemFileStore()), tests may install a double instead.
//
// What a store promises: reads give whole files; an update is a
// read-modify-write of one file serialised against every other update of the
// same file (threads and processes), and its result replaces the file as a
// whole (a crash leaves the old or the new bytes, never a mix).
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace tq580 {

enum class FileError {
    None,
    Missing,      // no such file
    NotRegular,   // a folder, device, pipe or socket
    TooLarge,     // longer than ini::MaxFileBytes
    ReadOnly,     // the file is marked read-only (no write permission bits)
    NoPermission, // the user may not read or write it
    ReadFailed,   // any other read failure
    WriteFailed,  // any other write failure
    BadEntry,     // a name or value that would break the file's lines
    WrongContent, // readable, but not what was asked for (no exported settings, not text)
    NoFileStore,  // nothing installed
};

// What became of a file operation. `message` names the file and the reason in
// words for the user ("cannot write /p/config.ini: the file is read-only").
struct [[nodiscard]] FileStatus {
    FileError error = FileError::None;
    std::string message;

    bool ok() const { return error == FileError::None; }
    explicit operator bool() const { return ok(); }
    static FileStatus Failure(FileError error, std::string message) { return {error, std::move(message)}; }
};

namespace ini {

// Longest file a read accepts; far above any settings, macro or layout file.
inline constexpr std::size_t MaxFileBytes = std::size_t{16} << 20;
// Longest file a repair (FileStore::updateOversized) reads.
inline constexpr std::size_t MaxRepairBytes = std::size_t{1} << 30;

// What a finished update promises. Both are atomic: a crash or power loss
// leaves the old bytes or the new ones, never a mix.
enum class Durability {
    Durable, // the new bytes survive a power loss once the update returned
    Atomic,  // a power loss soon after may bring the old bytes back: for
             // writes the program makes again anyway (saves a disk flush)
};

// Gets the file's current bytes (nothing when it is missing) and returns its
// new bytes, or nothing to leave the file as it is.
using FileEdit = std::function<std::optional<std::string>(const std::optional<std::string>& current)>;

class FileStore {
  public:
    virtual ~FileStore() = default;
    // The whole file into `bytes`.
    virtual FileStatus read(const std::filesystem::path& file, std::string& bytes) = 0;
    // Read-modify-write of one file under its lock. A file that exists but
    // cannot be read is left alone and `edit` is not called.
    virtual FileStatus update(const std::filesystem::path& file, const FileEdit& edit,
                              Durability durability) = 0;
    // The same for a repair that may read a file longer than MaxFileBytes
    // (up to MaxRepairBytes); a store without such reads does an update.
    virtual FileStatus updateOversized(const std::filesystem::path& file, const FileEdit& edit,
                                       Durability durability) {
        return update(file, edit, durability);
    }
};

// Installs the store every INI operation uses from now on (nullptr: none; every
// operation then fails with NoFileStore). The store must outlive its use.
void InstallFileStore(FileStore* store);
FileStore& Files();

} // namespace ini
} // namespace tq580
