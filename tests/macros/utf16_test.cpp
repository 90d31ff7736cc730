/*
 * Checks UTF-8/UTF-16 conversion of macro names: round trips, and one U+FFFD per bad byte or
 * unpaired surrogate.
 */
#include "macros/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace tq580 {
namespace {

TEST(MacroNameUtf16, WellFormedTextRoundTrips) {
    const std::string text = "Fire \xC3\xA9\xE5\xAE\x8F\xF0\x9F\x98\x80";
    const std::u16string units = u"Fire \u00E9\u5B8F\U0001F600";
    EXPECT_EQ(Utf8ToUtf16(text), units);
    EXPECT_EQ(Utf16ToUtf8(units), text);
    // Five ASCII units, one unit for each of the two BMP characters and a surrogate pair for
    // U+1F600 make 9.
    EXPECT_EQ(Utf8ToUtf16(text).size(), 9u); // the name limit counts these units
}

TEST(MacroNameUtf16, EveryBadByteBecomesOneReplacementCharacter) {
    EXPECT_EQ(Utf8ToUtf16("a\xFF"
                          "b"),
              u"a\uFFFDb");
    // Even a truncated sequence gives one replacement per byte, not one per sequence.
    EXPECT_EQ(Utf8ToUtf16("a\xE2\x82"), u"a\uFFFD\uFFFD");                   // truncated
    EXPECT_EQ(Utf8ToUtf16("\xC0\x80"), u"\uFFFD\uFFFD");                     // overlong
    EXPECT_EQ(Utf8ToUtf16("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD"); // above U+10FFFF
}

TEST(MacroNameUtf16, SurrogatesInUtf8AreBadBytes) {
    EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");
}

TEST(MacroNameUtf16, UnpairedSurrogatesBecomeReplacementCharacters) {
    const std::u16string lone = u"a\xD800"
                                u"b\xDC00";
    EXPECT_EQ(Utf16ToUtf8(lone), "a\xEF\xBF\xBD"
                                 "b\xEF\xBF\xBD");
    // A low surrogate before a high one pairs with nothing, so each becomes its own replacement.
    const std::u16string reversed = u"\xDE00\xD83D";
    EXPECT_EQ(Utf16ToUtf8(reversed), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
} // namespace tq580
