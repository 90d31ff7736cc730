/*
 * Encodes and decodes the emulator's wire format. A frame is a four-byte little-endian length,
 * then a type byte, then the payload, and the length counts the type byte. EncodeFrame builds
 * frames, and FrameDecoder splits a byte stream back into them, buffering partial frames across
 * feed calls. The enumerate reply payload is a count byte followed by fixed-size collection
 * records.
 */
#include "platform/emu/emu_protocol.h"

namespace tq580::emu {
namespace {

// Little-endian: 0x1234 is written as 0x34 then 0x12.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::uint16_t GetU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// One collection byte plus six 16-bit fields: 1 + 6 × 2 = 13.
constexpr std::size_t kCollectionRecordSize = 13;

} // namespace

std::vector<std::uint8_t> EncodeFrame(MessageType type, std::span<const std::uint8_t> payload) {
    // The type byte counts in the length: a 3-byte payload gives length 4, sent as 04 00 00 00,
    // then the type, then the three bytes.
    const auto length = static_cast<std::uint32_t>(payload.size() + 1);
    std::vector<std::uint8_t> out;
    out.reserve(kFrameHeaderSize + length);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(length >> shift));
    out.push_back(static_cast<std::uint8_t>(type));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<std::uint8_t> EncodeEnumerateReply(std::span<const CollectionRecord> collections) {
    std::vector<std::uint8_t> out;
    out.push_back(static_cast<std::uint8_t>(collections.size()));
    for (const auto& c : collections) {
        out.push_back(static_cast<std::uint8_t>(c.collection));
        PutU16(out, c.vendorId);
        PutU16(out, c.productId);
        PutU16(out, c.usagePage);
        PutU16(out, c.usage);
        PutU16(out, c.inputReportLength);
        PutU16(out, c.featureReportLength);
    }
    return out;
}

std::optional<std::vector<CollectionRecord>> DecodeEnumerateReply(std::span<const std::uint8_t> payload) {
    if (payload.empty()) return std::nullopt;
    const std::size_t count = payload[0];
    // The size must match the count exactly; two records need 1 + 2 × 13 = 27 bytes, and any extra
    // or missing byte rejects the whole reply.
    if (payload.size() != 1 + count * kCollectionRecordSize) return std::nullopt;
    std::vector<CollectionRecord> out;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 1 + i * kCollectionRecordSize;
        // A collection byte above Feature's value rejects the reply rather than forming an unknown
        // enum value.
        if (payload[at] > static_cast<std::uint8_t>(Collection::Feature)) return std::nullopt;
        CollectionRecord c;
        c.collection = static_cast<Collection>(payload[at]);
        c.vendorId = GetU16(payload, at + 1);
        c.productId = GetU16(payload, at + 3);
        c.usagePage = GetU16(payload, at + 5);
        c.usage = GetU16(payload, at + 7);
        c.inputReportLength = GetU16(payload, at + 9);
        c.featureReportLength = GetU16(payload, at + 11);
        out.push_back(c);
    }
    return out;
}

void FrameDecoder::feed(std::span<const std::uint8_t> bytes) {
    if (broken_) return;
    // Drop what earlier frames used before growing the buffer.
    if (consumed_ > 0 && consumed_ == buffer_.size()) {
        buffer_.clear();
        consumed_ = 0;
    } else if (consumed_ > kMaxFrameLength) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
        consumed_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Frame> FrameDecoder::next() {
    if (broken_) return std::nullopt;
    const std::size_t available = buffer_.size() - consumed_;
    if (available < kFrameHeaderSize) return std::nullopt;
    const std::uint8_t* p = buffer_.data() + consumed_;
    const std::uint32_t length = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                 (static_cast<std::uint32_t>(p[2]) << 16) |
                                 (static_cast<std::uint32_t>(p[3]) << 24);
    // A zero length cannot hold the type byte. Either bad length breaks the decoder for good, and
    // every later call returns nothing.
    if (length == 0 || length > kMaxFrameLength) {
        broken_ = true;
        buffer_.clear();
        consumed_ = 0;
        return std::nullopt;
    }
    // An incomplete frame leaves consumed_ unchanged, so the next call, after more bytes are fed,
    // starts again from the same header.
    if (available < kFrameHeaderSize + length) return std::nullopt;
    Frame frame;
    frame.type = static_cast<MessageType>(p[kFrameHeaderSize]);
    frame.payload.assign(p + kFrameHeaderSize + 1, p + kFrameHeaderSize + length);
    consumed_ += kFrameHeaderSize + length;
    return frame;
}

} // namespace tq580::emu
