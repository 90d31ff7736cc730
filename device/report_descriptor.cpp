/*
 * Parses a HID report descriptor in two passes. The first pass walks the items, tracking global
 * state (with Push/Pop), nesting depth and the first Usage since the last main item, and sums
 * field bits per top-level collection, report kind and report ID. The second pass turns those sums
 * into each collection's longest input, output and feature lengths and its list of input report
 * IDs. Any malformed item stops the first pass, and no result is returned.
 */
#include "device/report_descriptor.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace tq580 {

namespace {

// Item prefix: bits 0-1 data size code (0, 1, 2, 4 bytes), 2-3 type, 4-7 tag.
enum class ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

namespace main_tag {
// Main item tags (bits 4-7 of the prefix) as the HID standard numbers them; any other main tag is
// ignored.
constexpr std::uint8_t Input = 0x8;
constexpr std::uint8_t Output = 0x9;
constexpr std::uint8_t Collection = 0xA;
constexpr std::uint8_t Feature = 0xB;
constexpr std::uint8_t EndCollection = 0xC;
} // namespace main_tag

namespace global_tag {
// Only these global tags change the parse; the other global items are skipped.
constexpr std::uint8_t UsagePage = 0x0;
constexpr std::uint8_t ReportSize = 0x7;
constexpr std::uint8_t ReportId = 0x8;
constexpr std::uint8_t ReportCount = 0x9;
constexpr std::uint8_t Push = 0xA;
constexpr std::uint8_t Pop = 0xB;
} // namespace global_tag

// Local tag of a Usage item; any other local item is skipped.
constexpr std::uint8_t LocalUsage = 0x0;
// A long item: the prefix is followed by a data-size byte, a tag byte and that many data bytes,
// all skipped.
constexpr std::uint8_t kLongItemPrefix = 0xFE;

// Far beyond any real report; keeps bit sums and byte lengths in range.
constexpr std::uint32_t kMaxReportBits = 0xFFFEu * 8u;
// Push beyond this depth fails the parse, so a descriptor cannot grow the stack without bound.
constexpr std::size_t kMaxGlobalStackDepth = 16;

// The global items that matter here; Push saves a copy of it and Pop restores it.
struct GlobalState {
    std::uint32_t usagePage = 0;
    std::uint32_t reportSize = 0; // bits per field
    std::uint32_t reportCount = 0;
    // 0 until a Report ID item sets it; it stays set for the following fields, and a Pop can bring
    // back an earlier value.
    std::uint8_t reportId = 0;
};

enum class ReportKind { Input = 0, Output = 1, Feature = 2 };

// Returns false so that a failure can be written as `return Fail(...)` inside the parse.
bool Fail(std::string* error, const char* reason) {
    if (error) *error = reason;
    return false;
}

// Bits rounded up to whole bytes, plus one byte for the report ID: 20 bits give (20 + 7) / 8 = 3,
// plus 1 = 4. At the cap of 0xFFFE * 8 bits this yields 0xFFFF, which still fits in 16 bits.
std::uint16_t ByteLength(std::uint32_t bits) {
    return static_cast<std::uint16_t>((bits + 7) / 8 + 1);
}

} // namespace

std::optional<ReportDescriptor> ParseReportDescriptor(std::span<const std::uint8_t> descriptor,
                                                      std::string* error) {
    ReportDescriptor result;
    GlobalState global;
    std::vector<GlobalState> globalStack;
    // Usage of the next collection: the first Usage item since the last main item.
    std::uint32_t firstUsage = 0;
    // firstUsageExtended marks a 4-byte Usage, whose upper 16 bits are its own usage page.
    bool hasFirstUsage = false;
    bool firstUsageExtended = false;
    // Only collections opened at depth 0 get an entry; nested ones just raise the depth.
    int depth = 0;
    // Bits per (top-level collection, kind, report ID).
    std::map<std::tuple<std::size_t, ReportKind, std::uint8_t>, std::uint32_t> bits;

    // Kept as a lambda so that every failure can return at once while `result` and `bits` stay
    // intact for the second pass.
    auto parse = [&]() -> bool {
        std::size_t pos = 0;
        while (pos < descriptor.size()) {
            const std::uint8_t prefix = descriptor[pos++];
            if (prefix == kLongItemPrefix) {
                if (pos + 2 > descriptor.size()) return Fail(error, "truncated long item");
                const std::size_t dataSize = descriptor[pos];
                // Skips the data-size byte and the tag byte.
                pos += 2;
                if (pos + dataSize > descriptor.size()) return Fail(error, "truncated long item");
                pos += dataSize;
                continue;
            }
            const std::size_t sizeCode = prefix & 0x3u;
            // Size code 3 means four data bytes, not three.
            const std::size_t size = sizeCode == 3 ? 4 : sizeCode;
            if (pos + size > descriptor.size()) return Fail(error, "truncated item");
            std::uint32_t data = 0;
            // Item data is little-endian: the bytes 0x34 0x12 give 0x1234.
            for (std::size_t i = 0; i < size; ++i)
                data |= static_cast<std::uint32_t>(descriptor[pos + i]) << (8 * i);
            pos += size;
            const auto type = static_cast<ItemType>((prefix >> 2) & 0x3u);
            const auto tag = static_cast<std::uint8_t>(prefix >> 4);

            if (type == ItemType::Main) {
                switch (tag) {
                case main_tag::Collection:
                    if (depth == 0) {
                        DescriptorCollection collection;
                        const std::uint32_t usage = hasFirstUsage ? firstUsage : 0;
                        collection.usagePage =
                            static_cast<std::uint16_t>(firstUsageExtended ? usage >> 16 : global.usagePage);
                        collection.usage = static_cast<std::uint16_t>(usage & 0xFFFF);
                        result.collections.push_back(collection);
                    }
                    ++depth;
                    break;
                case main_tag::EndCollection:
                    if (depth == 0) return Fail(error, "end of a collection that was not opened");
                    --depth;
                    break;
                case main_tag::Input:
                case main_tag::Output:
                case main_tag::Feature: {
                    // Fields in nested collections still count toward the last top-level
                    // collection, which must exist whenever depth > 0.
                    if (depth == 0) return Fail(error, "report field outside any collection");
                    const ReportKind kind = tag == main_tag::Input    ? ReportKind::Input
                                            : tag == main_tag::Output ? ReportKind::Output
                                                                      : ReportKind::Feature;
                    // Computed in 64 bits so that two large 32-bit values cannot wrap before the
                    // check below.
                    const std::uint64_t fieldBits =
                        static_cast<std::uint64_t>(global.reportSize) * global.reportCount;
                    // operator[] creates a zero entry on first use, so a field of size or count 0
                    // leaves a 0 total, which the second pass skips.
                    std::uint32_t& total = bits[{result.collections.size() - 1, kind, global.reportId}];
                    if (fieldBits > kMaxReportBits || total + fieldBits > kMaxReportBits)
                        return Fail(error, "report too long");
                    total += static_cast<std::uint32_t>(fieldBits);
                    break;
                }
                default:
                    break;
                }
                // Every main item, including ignored tags, ends the current Usage, so the next
                // collection takes its usage from Usage items that follow.
                hasFirstUsage = false;
                firstUsageExtended = false;
            } else if (type == ItemType::Global) {
                switch (tag) {
                case global_tag::UsagePage:
                    global.usagePage = data & 0xFFFF;
                    break;
                case global_tag::ReportSize:
                    global.reportSize = data;
                    break;
                case global_tag::ReportCount:
                    global.reportCount = data;
                    break;
                case global_tag::ReportId:
                    // Report IDs must be 1-255; 0 is reserved for descriptors without IDs.
                    if (data == 0 || data > 0xFF) return Fail(error, "report ID out of range");
                    global.reportId = static_cast<std::uint8_t>(data);
                    result.usesReportIds = true;
                    break;
                case global_tag::Push:
                    if (globalStack.size() >= kMaxGlobalStackDepth)
                        return Fail(error, "global stack too deep");
                    globalStack.push_back(global);
                    break;
                case global_tag::Pop:
                    if (globalStack.empty()) return Fail(error, "pop without push");
                    global = globalStack.back();
                    globalStack.pop_back();
                    break;
                default:
                    break;
                }
            } else if (type == ItemType::Local && tag == LocalUsage && !hasFirstUsage) {
                hasFirstUsage = true;
                firstUsage = data;
                firstUsageExtended = size == 4;
            }
        }
        if (depth != 0) return Fail(error, "collection not closed");
        // Once IDs are used, any bits counted under ID 0 came from fields placed before the first
        // Report ID item.
        if (result.usesReportIds)
            for (const auto& [key, total] : bits)
                if (std::get<2>(key) == 0 && total > 0)
                    return Fail(error, "report field before the first report ID");
        return true;
    };
    if (!parse()) return std::nullopt;

    // The map is ordered by collection index, kind and report ID, so each collection's input IDs
    // are appended in ascending order, each one once.
    for (const auto& [key, total] : bits) {
        const auto& [index, kind, reportId] = key;
        if (total == 0) continue;
        DescriptorCollection& collection = result.collections[index];
        const std::uint16_t length = ByteLength(total);
        std::uint16_t& field = kind == ReportKind::Input    ? collection.inputReportLength
                               : kind == ReportKind::Output ? collection.outputReportLength
                                                            : collection.featureReportLength;
        // With several report IDs of one kind, the collection keeps the longest length.
        field = std::max(field, length);
        if (kind == ReportKind::Input && result.usesReportIds) collection.inputReportIds.push_back(reportId);
    }
    return result;
}

} // namespace tq580
