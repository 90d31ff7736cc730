// The emulator's wire protocol as the server receives it: any byte stream,
// cut into reads of any size, framed, and every request applied to the
// emulated mouse. Every frame encodes back to the bytes it came from.
//
// Input: a stream of [chunk size byte][chunk] reads.
#include "platform/emu/emu_protocol.h"
#include "settings/mouse_settings.h"
#include "tests/fuzz/fuzz_input.h"
#include "tools/emu/emu_device.h"

using namespace tq580;
using namespace tq580::emu;

namespace {

void Apply(EmuDeviceState& state, const Frame& frame) {
    const auto& p = frame.payload;
    switch (frame.type) {
    case MessageType::Feature:
        (void)HandleFeatureReport(state, p);
        break;
    case MessageType::CtlPress:
    case MessageType::CtlRelease: {
        if (p.size() != 1) break;
        const std::uint8_t id = ButtonHardwareId[p[0] % ButtonHardwareId.size()];
        const auto result =
            frame.type == MessageType::CtlPress ? PressButton(state, id) : ReleaseButton(state, id);
        if (result.report) TQ580_FUZZ_CHECK(result.outcome == Outcome::Accepted);
        break;
    }
    case MessageType::CtlPlug:
        Plug(state);
        break;
    case MessageType::CtlUnplug:
        Unplug(state);
        break;
    case MessageType::EnumerateReply:
        if (const auto records = DecodeEnumerateReply(p)) {
            const auto again = DecodeEnumerateReply(EncodeEnumerateReply(*records));
            TQ580_FUZZ_CHECK(again && again->size() == records->size());
        }
        break;
    default:
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    FrameDecoder decoder;
    EmuDeviceState state = FactoryDeviceState();
    for (;;) {
        const std::string_view chunk = in.piece();
        if (chunk.empty()) break;
        decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()));
        while (auto frame = decoder.next()) {
            FrameDecoder echo;
            echo.feed(EncodeFrame(frame->type, frame->payload));
            const auto back = echo.next();
            TQ580_FUZZ_CHECK(back && back->type == frame->type && back->payload == frame->payload);
            Apply(state, *frame);
        }
        if (decoder.broken()) break;
    }
    StateJson(state);
    return 0;
}
