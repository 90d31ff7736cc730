#pragma once
// The whole setup in one text file: the settings file (every profile with its
// name, the current profile, the language, the application rules) and both
// user macro files, each kept byte for byte with its length and checksum, so
// that a restore gives back exactly the files that were saved and a file
// damaged or changed by hand is known before anything is written.
//
// A restore is all or nothing, as the factory reset: the settings file first
// gets a mark naming the backup ([Init] PendingRestore), then the macro files
// are written, then the settings file is replaced whole (which takes the mark
// away). A restore cut short is finished by FinishRestore at the next start;
// one that fails puts the macro files back and takes the mark away.
#include "ini/file_store.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tq580 {

// The files of one setup as bytes; nothing for a file that did not exist.
struct SetupFiles {
    std::optional<std::string> settings; // config.ini
    std::optional<std::string> macrosEn; // Macro_EN.dat
    std::optional<std::string> macrosCn; // Macro_CN.dat
    friend bool operator==(const SetupFiles&, const SetupFiles&) = default;
};

// Where those files are.
struct SetupPaths {
    std::filesystem::path settings;
    std::filesystem::path macrosEn;
    std::filesystem::path macrosCn;
};

// The first line of every backup.
inline constexpr std::string_view kBackupMagic = "tq580 backup 1";

// The backup's text. Text files that are UTF-8 without NUL bytes are written
// as they are; any other bytes (UTF-16, NUL bytes) as base64.
std::string BackupText(const SetupFiles& files);

// The files a backup holds, after every check: the first line, each part's
// name, form, length and checksum, and what each must be (a settings file
// with [Init] or a profile section, macro files with [Macros] macroNum). `problem` says the first fault;
// files are then empty.
struct ReadBackup {
    SetupFiles files;
    std::string problem;
    bool ok() const { return problem.empty(); }
};
ReadBackup ParseBackup(std::string_view text);

// Reads the three files (a missing one as nothing; one that cannot be read
// fails with its reason).
FileStatus ReadSetupFiles(const SetupPaths& paths, SetupFiles& files);

// Where the settings file marks a restore still due: the backup's path.
inline constexpr std::string_view kPendingRestoreKey = "PendingRestore";

// Replaces the files with those of `files` (read from `backupFile`), all or
// nothing (see above). A part the backup does not hold (the file did not
// exist) leaves that file as it is. Nothing is written when the settings
// file cannot be marked.
FileStatus RestoreSetupFiles(const SetupPaths& paths, const SetupFiles& files,
                             const std::filesystem::path& backupFile);

// At start, before anything is read from the files: a restore cut short is
// finished from the backup its mark names. Nothing when there is no mark;
// when the backup can no longer be read or checked, the mark is taken away
// and the reason returned (the files stay as they are).
std::optional<FileStatus> FinishRestore(const SetupPaths& paths);

} // namespace tq580
