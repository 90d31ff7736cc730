#pragma once
// The folder of the running executable, the user's configuration folder, and
// the few file operations that set up a user's files at first start.
#include <filesystem>
#include <string>
#include <string_view>

namespace tq580::platform {

// The folder part of an executable path, without a trailing separator; empty
// when the path has no separator or names a file in the root folder (so
// "/config.ini" appended stays valid there).
std::string FolderOfExecutable(std::string_view executablePath);

// `FolderOfExecutable` of this process's executable (/proc/self/exe); empty
// when the system cannot tell.
std::string ProgramFolder();

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else $HOME/.config, else the password database's home folder +
// "/.config". Empty when none is known.
std::string UserConfigHome();

// True when `path` is, after links, a regular file that this process may write.
bool IsWritableRegularFile(const std::filesystem::path& path);

// Creates `folder` and its missing parents, each with mode 0700. Returns an
// empty string, or why it failed (also when `folder` exists but is no folder).
std::string MakeFolders(const std::filesystem::path& folder);

// Copies `from` to `to` when nothing is at `to`; a file already there (or a
// link to one) is never touched. The copy appears whole or not at all: it is
// written to a temporary file beside `to`, synced and linked into place, so
// of two programs starting at once one copies and the other keeps that copy,
// and no temporary file is left. Returns an empty string, or why it failed:
// `from` unreadable, `to` a folder, a special file or a dangling link, or its
// folder not writable.
std::string CopyFileIfMissing(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace tq580::platform
