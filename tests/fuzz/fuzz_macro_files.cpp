// Macro files: any text as one macro value (decoded, encoded and decoded
// again to the same record), and any bytes as a whole user or constant macro
// file.
//
// Input: a mode byte (bit 0: load the rest as a file as well), then the text.
#include "macros/macro_files.h"
#include "tests/fuzz/fuzz_input.h"

using namespace tq580;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput in(data, size);
    const std::uint8_t mode = in.byte();
    const std::string_view text = in.rest();

    const MacroRecord record = DecodeMacroValue(text);
    TQ580_FUZZ_CHECK(record.eventCount <= record.events.size());
    const std::string encoded = EncodeMacroValue(record);
    TQ580_FUZZ_CHECK(encoded.size() == kMacroValueChars);
    TQ580_FUZZ_CHECK(DecodeMacroValue(encoded) == record);

    if (mode & 1) {
        const std::filesystem::path file = "/fuzz/Macro_EN.dat";
        fuzz::Files().put(file, text);
        MacroStore store;
        int messages = 0;
        const MessageSink sink = [&messages](std::string_view) { ++messages; };
        const int users = LoadUserMacros(store, file, sink);
        TQ580_FUZZ_CHECK(users >= 0 && users <= static_cast<int>(store.userMacros.size()));
        TQ580_FUZZ_CHECK(store.userMacroCount == users);
        const int constants = LoadConstMacros(store, file, sink);
        TQ580_FUZZ_CHECK(constants >= 0 && constants <= static_cast<int>(store.constMacros.size()));
        TQ580_FUZZ_CHECK(messages == 0);
    }
    return 0;
}
