/*
 * Checks, reads, writes and formats the name of each profile, kept under its Name key. A name
 * typed by the user goes through CheckProfileName before WriteProfileName writes it, or before
 * ProfileNameEntry adds it to a write that spans sections. ReadProfileNames takes every profile's
 * name from one loaded document. ShownProfileName swaps a stored factory name into the interface
 * language, and NumberedProfileName and ProfileTitle build display text from that shown name.
 */
#include "settings/profile_names.h"

#include "common/texts.h"
#include "ini/utf8.h"
#include "settings/settings_file.h"

namespace tq580 {
namespace {

// Covers the C0 controls below 0x20, DEL (0x7F) and the C1 range up to 0x9F; none of these may sit
// in a name kept on one line of the file.
bool IsControl(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

// The first `chars` code points of `text` (bad bytes count as one each).
std::string_view FirstChars(std::string_view text, std::size_t chars) {
    // Stops early when the text runs out, so a value shorter than `chars` comes back whole.
    std::size_t pos = 0;
    for (std::size_t n = 0; n < chars && pos < text.size(); ++n)
        pos += utf8::Decode(text, pos, utf8::Surrogates::Reject).length;
    return text.substr(0, pos);
}

} // namespace

// Only ASCII spaces are trimmed, so a tab at either end stays and is then refused as a control
// character. The first bad code point ends the scan, so the length is judged only for text that
// passed both tests. The trimmed name is returned even when there is a problem. Example: 33 valid
// characters give "at most 32 characters, not 33"; a name of blanks alone gives an empty name with
// no problem.
CheckedProfileName CheckProfileName(std::string_view name) {
    while (!name.empty() && name.front() == ' ')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ')
        name.remove_suffix(1);
    CheckedProfileName checked{std::string(name), {}};
    std::size_t chars = 0;
    for (std::size_t pos = 0; pos < name.size(); ++chars) {
        const utf8::Decoded d = utf8::Decode(name, pos, utf8::Surrogates::Reject);
        if (!d.valid) {
            checked.problem = "a profile name must be UTF-8 text";
            return checked;
        }
        if (IsControl(d.cp)) {
            checked.problem = "a profile name cannot hold control characters (line breaks, tabs, NUL)";
            return checked;
        }
        pos += d.length;
    }
    if (chars > kProfileNameMaxChars)
        checked.problem = "a profile name has at most " + std::to_string(kProfileNameMaxChars) +
                          " characters, not " + std::to_string(chars);
    return checked;
}

std::string_view FactoryProfileName(std::int32_t profile, LanguageFlag language) {
    if (!IsProfileNumber(profile)) return {};
    return text::FactoryProfileNames[profile - FirstProfile].in(language);
}

// An empty stored name is returned empty rather than matched against the factory names, and a
// number outside the profiles keeps the stored text as it is.
std::string ShownProfileName(std::string_view stored, std::int32_t profile, LanguageFlag language) {
    if (IsProfileNumber(profile) && !stored.empty()) {
        const Bilingual& factory = text::FactoryProfileNames[profile - FirstProfile];
        if (stored == factory.english || stored == factory.chinese) return std::string(factory.in(language));
    }
    return std::string(stored);
}

std::string NumberedProfileName(std::int32_t profile, std::string_view shownName) {
    std::string numbered = std::to_string(profile);
    if (!shownName.empty()) numbered.append(" · ").append(shownName);
    return numbered;
}

std::string ProfileTitle(LanguageFlag language, std::int32_t profile, std::string_view shownName) {
    return Fill(text::ProfileNoticeTitle.in(language), {NumberedProfileName(profile, shownName)});
}

ProfileNames ReadProfileNames(const ini::IniDocument& file) {
    ProfileNames names;
    // Room for the longest name in UTF-16 units, and one more to see it is longer.
    constexpr std::size_t kBuffer = 2 * kProfileNameMaxChars + 2;
    // Index 0 is never filled. With the limit of 32 the buffer is 66 units, and the text it
    // returns is then cut again to at most 32 code points.
    for (std::int32_t p = FirstProfile; p <= LastProfile; ++p)
        names[p] = std::string(
            FirstChars(file.get(ProfileSectionName(p), kProfileNameKey, kBuffer), kProfileNameMaxChars));
    return names;
}

ini::KeyValue ProfileNameEntry(std::string_view name) {
    return {std::string(kProfileNameKey), std::string(name)};
}

FileStatus WriteProfileName(const std::filesystem::path& file, std::int32_t profile, std::string_view name) {
    return ini::WriteProfileString(file, ProfileSectionName(profile), kProfileNameKey, name);
}

} // namespace tq580
