#include "app/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tq580 {
namespace {

// Names from windows and hand edits, on their way to a terminal and to a
// notification body.
TEST(ShownText, EscapesWhatATerminalOrAMarkupReaderWouldActOn) {
    const struct {
        std::string name, terminal, markup;
    } cases[] = {
        {"XClock", "XClock", "XClock"},
        {"宏编程", "宏编程", "宏编程"},
        {"\x1B]0;title\x07", "\\x1B]0;title\\x07", "\xEF\xBF\xBD]0;title\xEF\xBF\xBD"},
        {"tab\there\x7F", "tab\\x09here\\x7F", "tab\xEF\xBF\xBDhere\xEF\xBF\xBD"},
        {"\xC2\x9B"
         "2J",
         "\\u009B2J",
         "\xEF\xBF\xBD"
         "2J"}, // C1 control sequence introducer
        {"bad\xFF\xC0\xAFx", "bad\\xFF\\xC0\\xAFx", "bad\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a lone surrogate
        {"<b>R&D's \"x\"</b>", "<b>R&D's \"x\"</b>", "&lt;b&gt;R&amp;D&apos;s &quot;x&quot;&lt;/b&gt;"},
        {"a\\b", "a\\b", "a\\b"},
        {std::string("nul\0end", 7), "nul\\x00end",
         "nul\xEF\xBF\xBD"
         "end"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalText(c.name), c.terminal) << c.terminal;
        EXPECT_EQ(MarkupText(c.name), c.markup) << c.terminal;
    }
}

} // namespace
} // namespace tq580
