/*
 * Checks that outline files written by FormatMaskOutline read back through ParseMaskOutline with
 * the same size and rectangles. The rectangles come from KeptMaskRectsFromRows, and the file is
 * tied to the exact mask bytes it was made for. Any other mask, any edited header field, any
 * malformed number, any rectangle list the rule could not give, any truncation and any count over
 * the limits must read as an empty optional. Parse supplies the shared mask and limits, so most
 * cases vary only the file text. MaskOutlineName is checked separately for how the outline file is
 * named.
 */
#include "skin/mask_outline_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tq580 {
namespace {

// Every file here is formatted against these bytes; the cases edit one byte, lengthen the mask or
// drop it, to show a file is only valid for this exact picture.
const std::string kMask = "\xff\xd8 the mask picture's bytes \xff\xd9";
constexpr SkinSize kSize{10, 8};
// The first field bounds the picture width: the same 10-wide file fails once it is lowered to 9.
// The second caps the rectangle count: five rectangles fail against 4.
constexpr MaskOutlineLimits kLimits{4096, 16384};

// Three bands: two runs, one wide run (touching the first band, with other
// runs), two runs reaching the right edge; the bottom rows hold nothing.
std::vector<MaskRect> GoodRects() {
    // Worked against the 10x8 size: band one covers x 2..4 and 7..8 over rows 0-1, band two x 1..8
    // over rows 2-4, and band three ends at 6+4 = 10. Rows 5+1 = 6 and 7 stay empty.
    return {{2, 0, 3, 2}, {7, 0, 2, 2}, {1, 2, 8, 3}, {0, 5, 4, 1}, {6, 5, 4, 1}};
}

std::optional<StoredMaskOutline> Parse(const std::string& file, const std::string& mask = kMask,
                                       MaskOutlineLimits limits = kLimits) {
    return ParseMaskOutline(file, mask, limits);
}

// Only rectangle lists the rule itself produced are used, so a failed read-back means the writer
// or reader lost information. The all-kept case uses width 4096, the largest the limits allow, and
// the all-cut case checks that an empty list round-trips.
TEST(MaskOutlineFile, ReadsBackWhatTheRuleGaveForThePicture) {
    // Pictures of the rule's own making: kept/cut pixels from a seeded pattern
    // with repeated rows, all cut, all kept.
    struct Case {
        const char* name;
        std::int32_t width, height;
        std::function<bool(std::int32_t x, std::int32_t y)> kept;
    };
    const Case cases[] = {
        {"pattern", 37, 23, [](std::int32_t x, std::int32_t y) { return ((x * 7 + (y / 3) * 13) % 11) < 5; }},
        {"all cut", 5, 4, [](std::int32_t, std::int32_t) { return false; }},
        {"all kept", 4096, 3, [](std::int32_t, std::int32_t) { return true; }},
        {"single pixel", 1, 1, [](std::int32_t, std::int32_t) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One buffer is reused for every row: the callback refills it and returns its data, so a
        // row pointer is only meaningful until the next call.
        std::vector<std::uint32_t> row(static_cast<std::size_t>(c.width));
        const auto rects = KeptMaskRectsFromRows(c.width, c.height, [&](std::int32_t y) {
            for (std::int32_t x = 0; x < c.width; ++x)
                row[static_cast<std::size_t>(x)] = c.kept(x, y) ? 0xff000000u : 0xffffffffu;
            return row.data();
        });
        const SkinSize size{c.width, c.height};
        const auto read = Parse(FormatMaskOutline(kMask, size, rects));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->size, size);
        EXPECT_EQ(read->rects, rects);
    }
}

// Each case alters a single thing, so a pass shows that this one change is enough to make the file
// unreadable.
TEST(MaskOutlineFile, AnotherPictureOrRuleOrDamagedTextReadsAsNothing) {
    const std::string good = FormatMaskOutline(kMask, kSize, GoodRects());
    ASSERT_TRUE(Parse(good).has_value());
    // The EXPECT_NE catches a search text missing from the file; otherwise that case would quietly
    // test the untouched good file.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string s = good;
        const std::size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    std::string mask = kMask;
    mask[5] = 'T'; // same length, one byte edited
    // The picture line reads "picture", the decimal mask length and a 16-character hash. The
    // offset skips the 8 characters of "picture ", the length's digits and one space.
    const std::string hash =
        good.substr(good.find("picture ") + 8 + std::to_string(kMask.size()).size() + 1, 16);
    std::string otherHash = hash;
    // Flipping the last character between '0' and '1' always yields a hash that differs in exactly
    // one place.
    otherHash[15] = otherHash[15] == '0' ? '1' : '0';
    std::string upperHash = hash;
    for (char& c : upperHash)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Rebuilt from the same pieces the file uses, so the cases can remove the line or change the
    // length while keeping the hash.
    const std::string pictureLine = "picture " + std::to_string(kMask.size()) + " " + hash + "\n";

    struct Case {
        const char* name;
        std::string file;
        std::string mask = kMask;
        MaskOutlineLimits limits = kLimits;
    };
    // The "wider than a picture may be" case leaves the text unchanged and only lowers the width
    // limit to 9. The 4000000000 count raises the count limit to SIZE_MAX, so only the file's real
    // length can reject it. The last case builds an 8-byte string so the NUL is really inside.
    const Case cases[] = {
        {"empty", ""},
        {"edited picture", good, mask},
        {"longer picture", good, kMask + "x"},
        {"no picture", good, ""},
        {"other format version", replaced("tq580-outline 1", "tq580-outline 2")},
        {"picture size",
         replaced(pictureLine, "picture " + std::to_string(kMask.size() + 1) + " " + hash + "\n")},
        {"picture hash", replaced(hash, otherHash)},
        {"hash in capitals", hash == upperHash ? "" : replaced(hash, upperHash)},
        {"short hash", replaced(hash, hash.substr(1))},
        {"no picture line", replaced(pictureLine, "")},
        {"other rule", replaced("rule 1 100", "rule 2 100")},
        {"other threshold", replaced("rule 1 100", "rule 1 101")},
        {"zero width", replaced("size 10 8", "size 0 8")},
        {"zero height", replaced("size 10 8", "size 10 0")},
        {"wider than a picture may be", replaced("size 10 8", "size 10 8"), kMask, {9, 16384}},
        {"leading zero", replaced("size 10 8", "size 010 8")},
        {"plus sign", replaced("size 10 8", "size +10 8")},
        {"minus sign", replaced("size 10 8", "size -10 8")},
        {"two spaces", replaced("size 10 8", "size 10  8")},
        {"trailing space", replaced("size 10 8", "size 10 8 ")},
        {"carriage return", replaced("size 10 8", "size 10 8\r")},
        {"missing field", replaced("size 10 8", "size 10")},
        {"extra field", replaced("size 10 8", "size 10 8 1")},
        {"not a number", replaced("size 10 8", "size ten 8")},
        {"other word", replaced("size 10 8", "sise 10 8")},
        {"more rectangles counted than held", replaced("rects 5", "rects 6")},
        {"fewer counted than held", replaced("rects 5", "rects 4")},
        {"count beyond 64 bits", replaced("rects 5", "rects 99999999999999999999999")},
        {"count beyond what the file holds",
         replaced("rects 5", "rects 4000000000"),
         kMask,
         {4096, SIZE_MAX}},
        {"count over the limit", good, kMask, {4096, 4}},
        {"rectangle beyond 32 bits", replaced("0 5 4 1", "4294967296 5 4 1")},
        {"five numbers in a rectangle", replaced("0 5 4 1", "0 5 4 1 0")},
        {"junk after the last", good + "0 7 1 1\n"},
        {"blank line after the last", good + "\n"},
        {"no line end after the last", good.substr(0, good.size() - 1)},
        {"nul inside", replaced("rects 5", std::string("rects 5\0", 8))},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Parse(c.file, c.mask, c.limits).has_value()) << c.name;
    }
}

// The altered lists are still written by FormatMaskOutline, so the reader itself must enforce the
// banded shape rather than relying on the writer.
TEST(MaskOutlineFile, RectanglesTheRuleWouldNotGiveReadAsNothing) {
    struct Case {
        const char* name;
        std::function<void(std::vector<MaskRect>&)> change;
    };
    const Case cases[] = {
        {"zero width", [](auto& r) { r[1].width = 0; }},
        {"zero height band", [](auto& r) { r[2].height = 0; }},
        {"negative left", [](auto& r) { r[3].x = -1; }},
        {"negative top",
         [](auto& r) {
             // Both runs of band one move together so the band stays internally consistent and
             // only the negative top is wrong.
             r[0].y = -1;
             r[1].y = -1;
         }},
        {"past the right edge", [](auto& r) { r[4].x = 7; }},
        {"past the bottom",
         [](auto& r) {
             // Both runs of the last band grow together: 5+4 = 9 rows passes the height of 8.
             r[3].height = 4;
             r[4].height = 4;
         }},
        {"far past the right edge", [](auto& r) { r[4].x = 2147483647; }},
        {"overlapping in a band", [](auto& r) { r[1].x = 4; }},
        {"touching in a band", [](auto& r) { r[1].x = 5; }},
        {"out of order in a band", [](auto& r) { std::swap(r[0], r[1]); }},
        {"other height in a band", [](auto& r) { r[1].height = 1; }},
        {"overlapping bands", [](auto& r) { r[2].y = 1; }},
        {"bands out of order",
         [](auto& r) {
             std::swap(r[2], r[3]);
             std::swap(r[3], r[4]);
         }},
        {"a band split in two",
         [](auto& r) {
             // Band two is split into rows 2 and 3-4 with identical runs; adjacent identical rows
             // must form a single band, so the split is refused.
             r[2].height = 1;
             r.insert(r.begin() + 3, MaskRect{1, 3, 8, 2});
         }},
        {"the same rectangle twice", [](auto& r) { r.insert(r.begin() + 2, r[2]); }},
    };
    for (const Case& c : cases) {
        auto rects = GoodRects();
        c.change(rects);
        EXPECT_FALSE(Parse(FormatMaskOutline(kMask, kSize, rects)).has_value()) << c.name;
    }
    // Bands with the same runs are kept apart when rows between them differ.
    const std::vector<MaskRect> apart = {{2, 0, 3, 2}, {1, 2, 8, 1}, {2, 3, 3, 2}};
    const auto read = Parse(FormatMaskOutline(kMask, kSize, apart));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->rects, apart);
}

// Every proper prefix, from the empty string up to the one missing only the final newline, must
// fail.
TEST(MaskOutlineFile, EveryTruncationReadsAsNothing) {
    const std::string good = FormatMaskOutline(kMask, kSize, GoodRects());
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(Parse(good.substr(0, n)).has_value()) << n;
}

// The extension after the last dot of the final path part becomes ".outline". A dot in a directory
// name is not treated as an extension, so ".outline" is appended there, as it is to a bare name
// without a slash.
TEST(MaskOutlineFile, NamedAfterTheMaskWithItsExtensionReplaced) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/main_mask.jpg", "/main_mask.outline"},
        {"/advanced menu_mask.jpg", "/advanced menu_mask.outline"},
        {"/main_mask@2x.jpg", "/main_mask@2x.outline"},
        {"/dir.d/mask", "/dir.d/mask.outline"},
        {"mask", "mask.outline"},
    };
    for (const auto& [mask, outline] : cases)
        EXPECT_EQ(MaskOutlineName(mask), outline);
}

} // namespace
} // namespace tq580
