#include "ini/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace tq580::utf8 {
namespace {

std::string Encoded(char32_t cp) {
    std::string out;
    Append(out, cp);
    return out;
}

TEST(Utf8, AppendUsesTheShortestFormAtEveryLengthBoundary) {
    EXPECT_EQ(Encoded(0x00), std::string(1, '\0'));
    EXPECT_EQ(Encoded(0x7F), "\x7F");
    EXPECT_EQ(Encoded(0x80), "\xC2\x80");
    EXPECT_EQ(Encoded(0x7FF), "\xDF\xBF");
    EXPECT_EQ(Encoded(0x800), "\xE0\xA0\x80");
    EXPECT_EQ(Encoded(0xFFFD), "\xEF\xBF\xBD");
    EXPECT_EQ(Encoded(0xFFFF), "\xEF\xBF\xBF");
    EXPECT_EQ(Encoded(0x10000), "\xF0\x90\x80\x80");
    EXPECT_EQ(Encoded(0x10FFFF), "\xF4\x8F\xBF\xBF");
}

TEST(Utf8, AppendGivesASurrogateItsThreeByteForm) {
    EXPECT_EQ(Encoded(0xD800), "\xED\xA0\x80");
    EXPECT_EQ(Encoded(0xDFFF), "\xED\xBF\xBF");
}

TEST(Utf8, DecodeReadsBackWhatAppendWrote) {
    for (char32_t cp : {0x00u, 0x41u, 0x7Fu, 0x80u, 0x3A9u, 0x7FFu, 0x800u, 0x4E2Du, 0xD7FFu, 0xE000u,
                        0xFFFDu, 0xFFFFu, 0x10000u, 0x1F600u, 0x10FFFFu}) {
        const std::string text = "a" + Encoded(cp) + "z";
        for (Surrogates policy : {Surrogates::Keep, Surrogates::Reject}) {
            const Decoded d = Decode(text, 1, policy);
            EXPECT_TRUE(d.valid) << std::hex << static_cast<unsigned>(cp);
            EXPECT_EQ(d.cp, cp);
            EXPECT_EQ(d.length, text.size() - 2);
        }
    }
}

TEST(Utf8, SurrogatesAreKeptOrRejectedAsAsked) {
    const std::string_view text = "\xED\xA0\x80";
    const Decoded kept = Decode(text, 0, Surrogates::Keep);
    EXPECT_TRUE(kept.valid);
    EXPECT_EQ(kept.cp, 0xD800u);
    EXPECT_EQ(kept.length, 3u);

    const Decoded rejected = Decode(text, 0, Surrogates::Reject);
    EXPECT_FALSE(rejected.valid);
    EXPECT_EQ(rejected.cp, 0xEDu);
    EXPECT_EQ(rejected.length, 1u);
}

TEST(Utf8, EveryMalformedSequenceIsOneBadByte) {
    const std::string_view cases[] = {
        "\x80",             // continuation byte without a lead
        "\xBF",             // same, last value
        "\xC0\x80",         // overlong two-byte form
        "\xC1\xBF",         // overlong two-byte form
        "\xE0\x9F\xBF",     // overlong three-byte form
        "\xF0\x8F\xBF\xBF", // overlong four-byte form
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xF5\x80\x80\x80", // lead byte that can only start values above U+10FFFF
        "\xF8\x88\x80\x80", // five-byte lead
        "\xFF",             // never in UTF-8
        "\xC3",             // truncated at the end of the text
        "\xE2\x82",         // truncated at the end of the text
        "\xF0\x9F\x98",     // truncated at the end of the text
        "\xC3(",            // continuation byte missing
        "\xE2\x82(",        // continuation byte missing
        "\xF0\x9F(\x80",    // continuation byte missing
    };
    for (std::string_view text : cases) {
        for (Surrogates policy : {Surrogates::Keep, Surrogates::Reject}) {
            const Decoded d = Decode(text, 0, policy);
            EXPECT_FALSE(d.valid) << testing::PrintToString(std::string(text));
            EXPECT_EQ(d.cp, static_cast<unsigned char>(text[0]));
            EXPECT_EQ(d.length, 1u);
        }
    }
}

TEST(Utf8, DecodeLooksOnlyAtTheSequenceAtPos) {
    const std::string text = "\xC3\xA9\xE2\x82\xAC";
    const Decoded second = Decode(text, 2, Surrogates::Reject);
    EXPECT_TRUE(second.valid);
    EXPECT_EQ(second.cp, 0x20ACu);
    EXPECT_EQ(second.length, 3u);
    // Starting inside a sequence meets a continuation byte.
    EXPECT_FALSE(Decode(text, 1, Surrogates::Keep).valid);
}

} // namespace
} // namespace tq580::utf8
