// Skin layout: any value split into its fields, any file read entry by entry,
// and the same bytes as all four layout files of a skin.
//
// Input: a key byte, a section selector byte, one value piece, then the file.
#include "skin/skin_files.h"
#include "skin/skin_layout.h"
#include "tests/fuzz/fuzz_input.h"

#include <array>

using namespace tq580;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::array<std::string_view, 4> kSections = {"BUTTONPOS", "FUN_STRING", "EDIT",
                                                                  "MACRODISPLAY"};
    fuzz::FuzzInput in(data, size);
    const int key = in.byte();
    const std::string_view section = kSections[in.byte() % kSections.size()];
    const std::string_view value = in.piece();
    const std::string_view bytes = in.rest();

    int messages = 0;
    const MessageSink sink = [&messages](std::string_view) { ++messages; };
    SplitLayoutEntry(value, sink);
    ReadLayoutEntry(ini::IniDocument::Parse(bytes), section, key, sink);

    const std::filesystem::path skin = "/fuzz/skins";
    for (auto file : {LayoutFile::Main, LayoutFile::Color, LayoutFile::Advanced, LayoutFile::Warning})
        fuzz::Files().put(LayoutFilePath(skin, file, 1), bytes);
    SkinLayout layout;
    bool exited = false;
    const LayoutHooks hooks{sink, [&exited] { exited = true; }};
    TQ580_FUZZ_CHECK(LoadAllLayouts(layout, skin, 1, hooks));
    TQ580_FUZZ_CHECK(!exited);
    return 0;
}
