/*
 * Both functions ask the prompts for a file with the same FileChoice and return Cancelled when
 * none is chosen. Reading also requires the bytes to look like INI text before Done. Writing hands
 * the path to the caller's writer and turns its failure into CannotWrite.
 */
#include "app/file_choices.h"

#include "platform/file_io.h"
#include "settings/settings_file.h"

#include <string>

namespace tq580 {

Outcome ChooseReadableFile(UserPrompts& prompts, const FileChoice& choice) {
    const auto file = prompts.chooseFile(choice);
    if (!file) return OutcomeOf(Outcome::Kind::Cancelled, {});
    std::string bytes;
    if (auto read = platform::ReadWholeFile(*file, bytes); !read)
        return OutcomeOf(Outcome::Kind::CannotRead, read.message, *file);
    // A file that was read in full but fails LooksLikeIniText is also CannotRead, with its own
    // message naming the path.
    if (!LooksLikeIniText(bytes))
        return OutcomeOf(Outcome::Kind::CannotRead, "cannot read " + file->string() + ": not a text file",
                         *file);
    return OutcomeOf(Outcome::Kind::Done, {}, *file);
}

Outcome ChooseAndWrite(UserPrompts& prompts, const FileChoice& choice,
                       const std::function<FileStatus(const std::filesystem::path&)>& write) {
    const auto file = prompts.chooseFile(choice);
    if (!file) return OutcomeOf(Outcome::Kind::Cancelled, {});
    if (auto written = write(*file); !written)
        return OutcomeOf(Outcome::Kind::CannotWrite, written.message, *file);
    return OutcomeOf(Outcome::Kind::Done, {}, *file);
}

} // namespace tq580
