// Skin pictures: any bytes as a picture file, decoded as a skin picture and,
// when that works, cut into a window outline.
//
// Input: the picture file.
#include "skin/qt/mask_region.h"
#include "skin/qt/skin_picture.h"
#include "tests/fuzz/fuzz_input.h"

#include <QCoreApplication>

using namespace tq580;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The image format plugins are found through the application.
    static int argc = 1;
    static char name[] = "fuzz_skin_picture";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    const auto picture = DecodeSkinPicture(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!picture) return 0;
    TQ580_FUZZ_CHECK(picture->format() == QImage::Format_RGB32);
    TQ580_FUZZ_CHECK(picture->width() <= kMaxSkinPictureSide && picture->height() <= kMaxSkinPictureSide);
    std::string notice;
    const QRegion outline = BuildMaskRegion(*picture, &notice);
    TQ580_FUZZ_CHECK(static_cast<std::size_t>(outline.rectCount()) <= kMaxOutlineRects);
    TQ580_FUZZ_CHECK(picture->rect().contains(outline.boundingRect()) || outline.isEmpty());
    TQ580_FUZZ_CHECK(notice.empty() || outline.rectCount() == 1);
    return 0;
}
