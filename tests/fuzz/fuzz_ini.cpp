// The INI layer: any bytes as a file, read through the parsed document and
// the one-key reader (which must agree), then one write into it.
//
// Input: section, key and value pieces, the read buffer size (one byte), then
// the file's bytes.
#include "ini/profile_strings.h"
#include "tests/fuzz/fuzz_input.h"

#include <vector>

namespace {

using namespace tq580;
using fuzz::FuzzInput;

bool PlainAscii(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c <= ' ' || c > '~' || c == '"' || c == '\'') return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const std::string section(in.piece(24));
    const std::string key(in.piece(24));
    const std::string value(in.piece(64));
    const std::size_t bufferChars = in.byte();
    const std::string_view bytes = in.rest();

    const auto document = ini::IniDocument::Parse(bytes);
    const std::string parsed = document.get(section, key, bufferChars);
    ini::TextToInt(parsed);
    ini::TextToInt(bytes.substr(0, 16));

    const std::filesystem::path file = "/fuzz/config.ini";
    fuzz::Files().put(file, bytes);
    TQ580_FUZZ_CHECK(ini::GetProfileString(file, section, key, bufferChars) == parsed);

    if (ini::WriteProfileString(file, section, key, value) && PlainAscii(section) && PlainAscii(key) &&
        PlainAscii(value) && section.find(']') == std::string::npos && key.find('=') == std::string::npos &&
        key.front() != '[' && key.front() != ';') {
        // What was written reads back, through both readers.
        TQ580_FUZZ_CHECK(ini::GetProfileString(file, section, key, 4096) == value);
        TQ580_FUZZ_CHECK(ini::IniDocument::Load(file).get(section, key, 4096) == value);
    }

    // One pass of several writes (a key written twice, keys added to a
    // section and to a new one) gives the file that writing them one by one
    // gives.
    const std::vector<ini::SectionEntries> pass = {
        {section, {{key, value}, {"added", "1"}, {key, "again"}}},
        {"Appended", {{"k", value}}},
        {section, {{"added", "2"}, {"more", ""}}},
    };
    const std::filesystem::path single = "/fuzz/single.ini";
    fuzz::Files().put(file, bytes);
    fuzz::Files().put(single, bytes);
    bool allWritten = true;
    for (const auto& s : pass)
        for (const auto& entry : s.entries)
            allWritten =
                ini::WriteProfileString(single, s.section, entry.key, entry.value).ok() && allWritten;
    const bool passWritten = ini::WriteProfileSections(file, pass).ok();
    TQ580_FUZZ_CHECK(passWritten == allWritten);
    if (passWritten) TQ580_FUZZ_CHECK(fuzz::Files().bytes(file) == fuzz::Files().bytes(single));
    return 0;
}
