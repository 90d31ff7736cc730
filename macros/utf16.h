#pragma once
// UTF-8 <-> UTF-16 for macro names: names live in memory as UTF-8 but the
// macro files and the name limit count UTF-16 code units.
#include <string>
#include <string_view>

namespace tq580 {

// Invalid or truncated UTF-8 sequences become U+FFFD, one per bad byte.
std::u16string Utf8ToUtf16(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

} // namespace tq580
