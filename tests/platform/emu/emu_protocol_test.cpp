/*
 * Checks the emulator wire format. A frame is a 4-byte length, a type byte and a payload.
 * FrameDecoder buffers fed bytes and returns whole frames through next(), and a bad length leaves
 * it broken for good. It also round-trips enumerate replies of collection records.
 */
#include "platform/emu/emu_protocol.h"

#include <gtest/gtest.h>

namespace tq580::emu {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(EmuProtocol, FramesSurviveAnySplitOfTheStream) {
    Bytes stream = EncodeFrame(MessageType::Feature, Bytes{7, 0x10, 8, 0});
    const Bytes second = EncodeFrame(MessageType::Arrival);
    stream.insert(stream.end(), second.begin(), second.end());
    // The length covers the type byte and the payload: 4+1+4 for the first frame, 4+1 for the
    // empty second one.
    ASSERT_EQ(stream.size(), 4u + 1 + 4 + 4 + 1);

    // Chunks of 1, 3 and 7 bytes split the length field, the payload and the border between
    // frames.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, stream.size()}) {
        SCOPED_TRACE(chunk);
        FrameDecoder decoder;
        std::vector<Frame> frames;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            decoder.feed(std::span(stream).subspan(at, std::min(chunk, stream.size() - at)));
            while (auto f = decoder.next())
                frames.push_back(*f);
        }
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].type, MessageType::Feature);
        EXPECT_EQ(frames[0].payload, (Bytes{7, 0x10, 8, 0}));
        EXPECT_EQ(frames[1].type, MessageType::Arrival);
        EXPECT_TRUE(frames[1].payload.empty());
        EXPECT_FALSE(decoder.broken());
    }
}

TEST(EmuProtocol, ImpossibleLengthsBreakTheStream) {
    const std::vector<Bytes> streams = {
        {0, 0, 0, 0, 0x01},             // length 0: not even a type byte
        {0x01, 0x10, 0, 0},             // 4097 > kMaxFrameLength
        {0xFF, 0xFF, 0xFF, 0xFF, 0x01}, // garbage
    };
    for (const auto& s : streams) {
        FrameDecoder decoder;
        decoder.feed(s);
        EXPECT_FALSE(decoder.next().has_value());
        EXPECT_TRUE(decoder.broken());
        decoder.feed(EncodeFrame(MessageType::Arrival));
        EXPECT_FALSE(decoder.next().has_value()) << "a broken stream stays broken";
    }
}

TEST(EmuProtocol, LargestFrameIsAccepted) {
    // The type byte plus kMaxFrameLength-1 payload bytes fill the length exactly.
    const Bytes payload(kMaxFrameLength - 1, 0x5A);
    FrameDecoder decoder;
    decoder.feed(EncodeFrame(MessageType::Input, payload));
    const auto frame = decoder.next();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->payload, payload);
}

TEST(EmuProtocol, EnumerateReplyRoundTripsAndRejectsMalformedPayloads) {
    const std::vector<CollectionRecord> records = {
        {Collection::Input, 0x1209, 0x0007, 0xFF00, 1, 4, 0},
        {Collection::Feature, 0x1209, 0x0007, 0xFF01, 1, 0, 8},
    };
    const Bytes payload = EncodeEnumerateReply(records);
    const auto decoded = DecodeEnumerateReply(payload);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), 2u);
    EXPECT_EQ((*decoded)[1].usagePage, 0xFF01);
    EXPECT_EQ((*decoded)[1].featureReportLength, 8);
    EXPECT_EQ((*decoded)[0].vendorId, 0x1209);
    EXPECT_EQ((*decoded)[0].inputReportLength, 4);

    // A zero count decodes to an empty list, while a count of 1 with no record bytes fails.
    EXPECT_TRUE(DecodeEnumerateReply(Bytes{0}).value().empty());
    const Bytes truncated(payload.begin(), payload.end() - 1);
    Bytes badCollection = payload;
    // Byte 1 set to 9 is a collection value the decoder rejects.
    badCollection[1] = 9;
    for (const Bytes& bad : {Bytes{}, Bytes{1}, truncated, badCollection})
        EXPECT_FALSE(DecodeEnumerateReply(bad).has_value());
}

} // namespace
} // namespace tq580::emu
