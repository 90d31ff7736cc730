#pragma once
// Whole-file reads and crash-safe whole-file writes. The INI layer and every
// file the program writes go through here, so no write ever leaves a torn file.
#include "ini/file_store.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tq580::platform {

// The file's bytes, or nothing when it is missing or unreadable.
std::optional<std::string> ReadFile(const std::filesystem::path& path);

// Writes a temporary file in the same folder, syncs it and renames it over
// `path`: a crash or kill at any moment leaves either the old or the new file.
// Returns false (and leaves the old file) when any step fails. Writers of one
// file are serialised as in UpdateFile, and a temporary file left behind by a
// writer that was killed (".<name>.XXXXXX") is removed by the next write.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Read-modify-write of one file, serialised between the threads of this
// process and between processes (an advisory lock on a sibling ".lock" file).
// `edit` gets the current bytes (nothing when the file is missing) and returns
// the new bytes, or nothing to leave the file alone. Returns false when the
// file could not be written, or exists but could not be read (it is then left
// as it is).
using FileEdit = ini::FileEdit;
bool UpdateFile(const std::filesystem::path& path, const FileEdit& edit);

// The INI layer's file store on this system: the functions above. Installs one
// process-wide instance; executables call it first thing in main().
void UseSystemFileStore();

} // namespace tq580::platform
