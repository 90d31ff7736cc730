#pragma once
// The names of the profiles: `Name=` in [Config1]-[Config5] of the settings
// file, a key only this program reads (other readers of the file skip it).
// No key or an empty one: the profile has no name and is shown as
// "Profile N" alone. A name is the user's text: it is checked before it is
// kept so that it always fits one line of the file, and escaped where shown.
#include "common/language.h"
#include "ini/file_store.h"
#include "ini/profile_strings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tq580 {

inline constexpr std::string_view kProfileNameKey = "Name";
// Long enough for any useful name, short enough for a tooltip and a notification.
inline constexpr std::size_t kProfileNameMaxChars = 32;

// The names of profiles 1-5 as stored, index 0 unused.
using ProfileNames = std::array<std::string, 6>;

// `name` as it would be kept: blanks around it dropped. Empty `problem` when
// it may be kept, else why not (not UTF-8, a control character such as a line
// break or NUL, longer than kProfileNameMaxChars characters).
struct CheckedProfileName {
    std::string name;
    std::string problem;
};
CheckedProfileName CheckProfileName(std::string_view name);

// The factory name of profile 1-5 in `language` ("" for another number).
std::string_view FactoryProfileName(std::int32_t profile, LanguageFlag language);

// The stored name as the interface shows it: a factory name, in either
// language, follows the interface language (the shipped file and a reset
// write them in one); any other name is the user's and shown as written.
std::string ShownProfileName(std::string_view stored, std::int32_t profile, LanguageFlag language);

// "2 · Office", or "2" without a name: the number where texts name a profile.
std::string NumberedProfileName(std::int32_t profile, std::string_view shownName);
// "Profile 2 · Office", or "Profile 2" without a name, in `language`.
// `shownName` is put in as it is: the caller escapes it for where it goes.
std::string ProfileTitle(LanguageFlag language, std::int32_t profile, std::string_view shownName);

// [ConfigN] Name of profiles 1-5. A hand-edited name longer than the limit
// is cut to it; other faults stay for the views to escape.
ProfileNames ReadProfileNames(const ini::IniDocument& file);

// The Name entry of a profile section (for writes that span sections).
ini::KeyValue ProfileNameEntry(std::string_view name);

// Writes [ConfigN] Name = `name` (checked by the caller) in one atomic
// rewrite; "" keeps the key, empty, so the file says the name was taken away.
FileStatus WriteProfileName(const std::filesystem::path& file, std::int32_t profile, std::string_view name);

} // namespace tq580
