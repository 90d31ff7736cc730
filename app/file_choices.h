#pragma once
// A file the user chooses, read or written, as an operation's outcome: one
// rule for the settings and the macro files alike.
#include "app/outcome.h"
#include "app/user_prompts.h"
#include "ini/file_store.h"

#include <filesystem>
#include <functional>

namespace tq580 {

// Asks for a file to read: Cancelled, CannotRead (not a readable regular text
// file) or Done with the file.
Outcome ChooseReadableFile(UserPrompts& prompts, const FileChoice& choice);

// Asks for a file to write and writes it: Cancelled, CannotWrite or Done.
Outcome ChooseAndWrite(UserPrompts& prompts, const FileChoice& choice,
                       const std::function<FileStatus(const std::filesystem::path&)>& write);

} // namespace tq580
