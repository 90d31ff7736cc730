/*
 * Feeds raw HID report descriptors to ParseReportDescriptor and checks what it builds. This covers
 * the top-level collections with their usage page and usage, and whether report IDs are used. It
 * also covers each collection's longest input, output and feature report in bytes and its list of
 * input report IDs. Malformed byte sequences must fail with a non-empty error. An empty descriptor
 * succeeds with no collections.
 */
#include "device/report_descriptor.h"
#include "model/report_descriptor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tq580 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;

// A boot mouse without report IDs: 3 buttons + 5 padding bits, X and Y.
const Bytes BootMouse = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01,             // Generic Desktop, Mouse, Application
    0x09, 0x01, 0xA1, 0x00,                         //   Pointer, Physical
    0x05, 0x09, 0x19, 0x01, 0x29, 0x03,             //     Buttons 1-3
    0x15, 0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, //     3 x 1 bit
    0x81, 0x02,                                     //     Input
    0x95, 0x01, 0x75, 0x05, 0x81, 0x01,             //     1 x 5 bits constant
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31,             //     X, Y
    0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, //     2 x 8 bits
    0x81, 0x06,                                     //     Input (relative)
    0xC0, 0xC0,                                     //   End, End
};

// The mouse's own descriptor declares two top-level vendor collections on one node: input reports
// with ID 6 in the first, and feature reports in the second.
TEST(ReportDescriptorTest, TwoVendorCollectionsOnOneNode) {
    std::string error;
    const auto parsed = ParseReportDescriptor(kMouseReportDescriptor, &error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_TRUE(parsed->usesReportIds);
    ASSERT_EQ(parsed->collections.size(), 2u);
    const DescriptorCollection& input = parsed->collections[0];
    EXPECT_EQ(input.usagePage, 0xFF00);
    EXPECT_EQ(input.usage, 1);
    EXPECT_EQ(input.inputReportLength, 4);
    EXPECT_EQ(input.featureReportLength, 0);
    EXPECT_THAT(input.inputReportIds, ElementsAre(6));
    const DescriptorCollection& feature = parsed->collections[1];
    EXPECT_EQ(feature.usagePage, 0xFF01);
    EXPECT_EQ(feature.usage, 1);
    EXPECT_EQ(feature.inputReportLength, 0);
    EXPECT_EQ(feature.featureReportLength, 8);
    EXPECT_TRUE(feature.inputReportIds.empty());
}

TEST(ReportDescriptorTest, DescriptorWithoutReportIdsCountsAZeroIdByte) {
    const auto parsed = ParseReportDescriptor(BootMouse);
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->usesReportIds);
    ASSERT_EQ(parsed->collections.size(), 1u); // the nested physical collection is not top-level
    EXPECT_EQ(parsed->collections[0].usagePage, 0x0001);
    EXPECT_EQ(parsed->collections[0].usage, 0x0002);
    // Bits 3 + 5 + 2 × 8 = 24 give three data bytes. Adding one byte for the absent report ID
    // gives 4.
    EXPECT_EQ(parsed->collections[0].inputReportLength, 4);
    EXPECT_TRUE(parsed->collections[0].inputReportIds.empty());
}

TEST(ReportDescriptorTest, LongestReportPerKindAndEveryInputId) {
    const Bytes descriptor = {
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,       // vendor 0xFF00 / 1
        0x85, 0x03, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02, //   ID 3: input 4 bytes
        0x85, 0x01, 0x95, 0x0A, 0x81, 0x02,             //   ID 1: input 10 bytes
        0x75, 0x01, 0x95, 0x03, 0x81, 0x02,             //   ID 1: + 3 bits -> 11 bytes
        0x75, 0x08, 0x95, 0x20, 0x91, 0x02,             //   ID 1: output 32 bytes
        0x85, 0x02, 0x95, 0x05, 0xB1, 0x02,             //   ID 2: feature 5 bytes
        0xC0,
    };
    const auto parsed = ParseReportDescriptor(descriptor);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->collections.size(), 1u);
    // ID 1 input is 10 × 8 + 3 = 83 bits, rounded up to 11 bytes, plus the ID byte, giving 12.
    // This beats ID 3's 4 + 1 = 5. Output is 32 + 1 = 33, and feature is 5 + 1 = 6.
    EXPECT_EQ(parsed->collections[0].inputReportLength, 12);
    EXPECT_EQ(parsed->collections[0].outputReportLength, 33);
    EXPECT_EQ(parsed->collections[0].featureReportLength, 6);
    // The IDs come out as 1 and 3 although ID 3 is declared first.
    EXPECT_THAT(parsed->collections[0].inputReportIds, ElementsAre(1, 3));
}

// Four-byte usage 0x0B with data 01 00 01 FF is read little-endian as 0xFF010001: the high half is
// the page, the low half the usage. The push/pop case sets page 0xFF00 only between the two, so
// the collection sees 0x000C again.
TEST(ReportDescriptorTest, UsageForms) {
    const struct {
        const char* name;
        Bytes descriptor;
        std::uint16_t usagePage;
        std::uint16_t usage;
    } cases[] = {
        {"extended usage carries its page", {0x0B, 0x01, 0x00, 0x01, 0xFF, 0xA1, 0x01, 0xC0}, 0xFF01, 0x0001},
        {"first usage names the collection",
         {0x05, 0x0C, 0x09, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xC0},
         0x000C,
         0x0001},
        {"no usage", {0x05, 0x0C, 0xA1, 0x01, 0xC0}, 0x000C, 0},
        {"usage page restored by pop",
         {0x05, 0x0C, 0xA4, 0x06, 0x00, 0xFF, 0xB4, 0x09, 0x05, 0xA1, 0x01, 0xC0},
         0x000C,
         0x0005},
        {"long item is skipped",
         {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0xC0},
         1,
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto parsed = ParseReportDescriptor(c.descriptor, &error);
        ASSERT_TRUE(parsed) << error;
        ASSERT_EQ(parsed->collections.size(), 1u);
        EXPECT_EQ(parsed->collections[0].usagePage, c.usagePage);
        EXPECT_EQ(parsed->collections[0].usage, c.usage);
    }
}

TEST(ReportDescriptorTest, UsageIsResetAfterEachMainItem) {
    // The second collection has no usage of its own: it must not inherit one.
    const Bytes descriptor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0, 0xA1, 0x01, 0xC0};
    const auto parsed = ParseReportDescriptor(descriptor);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->collections.size(), 2u);
    // The usage 1 set before the first collection is spent by it, so the second collection reads
    // 0.
    EXPECT_EQ(parsed->collections[1].usage, 0);
}

// Each case must fail. For example, 0x06 announces two data bytes but has one, and 0x86 is a
// two-byte report ID that reads as 256. The size cases use counts such as 0x7FFFFFFF bits, or
// 65535 × 8 bits declared twice.
TEST(ReportDescriptorTest, RejectsMalformedDescriptors) {
    const struct {
        const char* name;
        Bytes descriptor;
    } cases[] = {
        {"truncated item data", {0x06, 0x00}},
        {"truncated four-byte item", {0x0B, 0x01, 0x00}},
        {"truncated long item", {0xFE, 0x05, 0x10, 0x00}},
        {"long item without its header", {0xFE}},
        {"collection not closed", {0x09, 0x01, 0xA1, 0x01}},
        {"end without collection", {0xC0}},
        {"input outside any collection", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02}},
        {"report ID 0", {0xA1, 0x01, 0x85, 0x00, 0xC0}},
        {"report ID above 255", {0xA1, 0x01, 0x86, 0x00, 0x01, 0xC0}},
        {"absurd report size",
         {0xA1, 0x01, 0x77, 0xFF, 0xFF, 0xFF, 0x7F, 0x97, 0xFF, 0xFF, 0xFF, 0x7F, 0x81, 0x02, 0xC0}},
        {"sizes that add up beyond any report",
         {0xA1, 0x01, 0x75, 0x08, 0x96, 0xFF, 0xFF, 0x81, 0x02, 0x81, 0x02, 0xC0}},
        {"pop without push", {0xB4}},
        // With report IDs every report starts with one, so a field declared
        // before the first Report ID would be a report of ID 0.
        {"report field before the first report ID",
         {0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0, 0xA1, 0x01, 0x85, 0x07, 0xB1, 0x02, 0xC0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(ParseReportDescriptor(c.descriptor, &error));
        // A failure must always explain itself through the error string.
        EXPECT_FALSE(error.empty());
    }
}

// No bytes is a valid descriptor, not an error: it parses to an empty collection list.
TEST(ReportDescriptorTest, EmptyDescriptorHasNoCollections) {
    const auto parsed = ParseReportDescriptor({});
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->collections.empty());
}

} // namespace
} // namespace tq580
