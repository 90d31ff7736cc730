// Input reports from the mouse, one after another, into the button hand-over
// the player reads; now and then the player takes the pending action.
//
// Input: the macro mode byte, then reports, each a length byte (bit 7: the
// player takes the action first) and that many bytes (at most 16).
#include "device/input_reader.h"
#include "tests/fuzz/fuzz_input.h"

using namespace tq580;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::int32_t macroMode = in.byte() & 1;
    ButtonHandOver handOver;
    for (int i = 0; i < 4096; ++i) {
        const std::uint8_t head = in.byte();
        if (head & 0x80) {
            handOver.actionPending.store(0);
            handOver.stopRequested.store(0);
        }
        const std::string_view report = in.piece(16);
        if (report.empty() && head == 0) break;
        DecodeInputReport(std::span(reinterpret_cast<const std::uint8_t*>(report.data()), report.size()),
                          macroMode, handOver);
        TQ580_FUZZ_CHECK(handOver.actionPending.load() <= 1);
        TQ580_FUZZ_CHECK(handOver.stopRequested.load() <= 1);
    }
    return 0;
}
