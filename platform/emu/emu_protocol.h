#pragma once
// Wire protocol between tq580-emu (the emulated mouse) and its clients, over a
// UNIX stream socket. Shared by the server (tools/emu/) and the bus backend
// (platform/emu/emu_bus.h); pure code, no I/O.
//
// Frame: [length: u32 little-endian][type: u8][payload: length - 1 bytes].
// `length` counts the type byte and the payload, 1 <= length <= kMaxFrameLength.
// Multi-byte payload fields are little-endian.
//
// A connection has one role, set by its first request:
//   - a query connection sends Enumerate and gets EnumerateReply; it may ask again.
//   - an event connection sends Subscribe, gets SubscribeReply and afterwards
//     Arrival / Removal whenever the mouse is plugged or unplugged.
//   - a handle connection sends Open; after an OpenReply with status Ok it is
//     one open of one collection, like an open file of a hidraw node.
//     Write access: Feature -> FeatureReply. Read access on the input
//     collection: Input frames arrive as the mouse sends reports. When the
//     mouse is unplugged the server sends Removal and the open is dead for
//     good (Feature answers Gone), as a hidraw file stays dead after removal.
//   - a control connection (tq580-emu ctl) sends Ctl* requests, each answered
//     by CtlReply.
//
// Requests (client -> server) and their payloads:
//   Enumerate   0x01  -
//   Open        0x02  collection u8 (Collection), access u8 (0 query, 1 read, 2 write)
//   Feature     0x03  the report bytes, report ID first (1..256 bytes)
//   Subscribe   0x04  -
//   CtlPress    0x10  program button u8 (0-7)
//   CtlRelease  0x11  program button u8 (0-7)
//   CtlPlug     0x12  -
//   CtlUnplug   0x13  -
//   CtlState    0x14  -
//   CtlRefuse   0x15  count u8: the next count feature reports are refused
// Replies and notifications (server -> client):
//   EnumerateReply  0x81  count u8, then per collection 13 bytes: collection u8,
//                         vendor id u16, product id u16, usage page u16, usage u16,
//                         input report length u16, feature report length u16
//                         (lengths in bytes with the report ID; 0 = none).
//                         count is 0 while the mouse is unplugged.
//   OpenReply       0x82  status u8 (Status)
//   FeatureReply    0x83  status u8 (Status)
//   SubscribeReply  0x84  plugged u8 (1 plugged, 0 unplugged)
//   CtlReply        0x90  status u8 (Status), then UTF-8 text: the state as JSON
//                         for CtlState, an error message when status is not Ok
//   Input           0xA0  the input report bytes, report ID first
//   Arrival         0xA1  -   (the mouse, both collections)
//   Removal         0xA2  -   (the mouse, both collections)
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tq580::emu {

inline constexpr std::uint32_t kMaxFrameLength = 4096;
inline constexpr std::size_t kFrameHeaderSize = 4;
inline constexpr std::size_t kMaxReportSize = 256;

enum class MessageType : std::uint8_t {
    Enumerate = 0x01,
    Open = 0x02,
    Feature = 0x03,
    Subscribe = 0x04,
    CtlPress = 0x10,
    CtlRelease = 0x11,
    CtlPlug = 0x12,
    CtlUnplug = 0x13,
    CtlState = 0x14,
    CtlRefuse = 0x15,
    EnumerateReply = 0x81,
    OpenReply = 0x82,
    FeatureReply = 0x83,
    SubscribeReply = 0x84,
    CtlReply = 0x90,
    Input = 0xA0,
    Arrival = 0xA1,
    Removal = 0xA2,
};

enum class Collection : std::uint8_t { Input = 0, Feature = 1 };

enum class Access : std::uint8_t { Query = 0, Read = 1, Write = 2 };

enum class Status : std::uint8_t {
    Ok = 0,
    Gone = 1,      // the mouse is unplugged, or this open died with a removal
    Refused = 2,   // the device refused the request (wrong access, bad report)
    BadRequest = 3 // malformed request or argument out of range
};

struct Frame {
    MessageType type{};
    std::vector<std::uint8_t> payload;
};

// One collection as EnumerateReply carries it.
struct CollectionRecord {
    Collection collection = Collection::Input;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::uint16_t inputReportLength = 0;
    std::uint16_t featureReportLength = 0;
};

// The complete frame bytes. payload.size() must be below kMaxFrameLength.
std::vector<std::uint8_t> EncodeFrame(MessageType type, std::span<const std::uint8_t> payload = {});

std::vector<std::uint8_t> EncodeEnumerateReply(std::span<const CollectionRecord> collections);
// Nothing when the payload is malformed.
std::optional<std::vector<CollectionRecord>> DecodeEnumerateReply(std::span<const std::uint8_t> payload);

// Splits a byte stream into frames. A length field of 0 or above
// kMaxFrameLength poisons the decoder: the peer is not speaking this protocol
// and the connection should be dropped.
class FrameDecoder {
  public:
    void feed(std::span<const std::uint8_t> bytes);
    // The next complete frame, or nothing when more bytes are needed or the
    // stream is broken.
    std::optional<Frame> next();
    bool broken() const { return broken_; }

  private:
    std::vector<std::uint8_t> buffer_;
    std::size_t consumed_ = 0;
    bool broken_ = false;
};

} // namespace tq580::emu
