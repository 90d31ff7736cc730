#pragma once
// UTF-8 one code point at a time: the shared piece behind the INI layer's file
// encodings and the UTF-16 form of macro names. Each caller chooses what
// becomes of surrogates and bad bytes.
#include <cstddef>
#include <string>
#include <string_view>

namespace tq580::utf8 {

// Appends the UTF-8 form of `cp` (at most U+10FFFF). A surrogate code point
// gets its three-byte form.
void Append(std::string& out, char32_t cp);

// What Decode makes of a well-formed three-byte sequence for U+D800..U+DFFF.
enum class Surrogates {
    Keep,   // decoded like any other code point
    Reject, // its lead byte is a bad byte
};

struct Decoded {
    char32_t cp;        // the code point; for a bad byte, the byte's value
    std::size_t length; // bytes taken, 1 to 4; a bad byte takes 1
    bool valid;         // false for a bad byte
};

// Decodes the sequence that starts at s[pos] (pos < s.size()). A byte that
// does not start a complete, shortest-form sequence for a code point up to
// U+10FFFF is a bad byte of its own.
Decoded Decode(std::string_view s, std::size_t pos, Surrogates surrogates);

} // namespace tq580::utf8
