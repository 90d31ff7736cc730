/*
 * Turns a skin's mask picture into a window outline as a QRegion. The loaders read the mask file,
 * and the outline file when one is needed. MaskOutlineOf and LoadMaskOutline prefer the stored
 * outline and decode the picture only when the stored one is absent or fails to parse against the
 * mask bytes. Decoding runs the kept-pixel rule, capped at kMaxOutlineRects rectangles; a larger
 * outline collapses to its bounding box, with a notice saying so.
 */
#include "skin/qt/mask_region.h"

#include "platform/file_io.h"
#include "skin/mask_outline_file.h"

#include <QRect>

#include <vector>

namespace tq580 {
namespace {

// The rectangles are y-x banded, non-overlapping and merged horizontally, as
// setRects requires.
QRegion RegionOf(const std::vector<MaskRect>& rects) {
    // No rectangles gives an empty region rather than a setRects call with nothing to set.
    if (rects.empty()) return {};
    std::vector<QRect> qrects;
    qrects.reserve(rects.size());
    for (const MaskRect& r : rects)
        qrects.emplace_back(r.x, r.y, r.width, r.height);
    QRegion region;
    // All rectangles are handed over in one call; uniting them one by one would rebuild the region
    // for each.
    region.setRects(qrects.data(), static_cast<int>(qrects.size()));
    return region;
}

std::optional<MaskOutline> StoredOutline(std::string_view maskBytes, std::string_view storedBytes) {
    // Succeeds only when the stored file parses against these exact mask bytes within the side and
    // rectangle limits, so a stale file gives nothing.
    const auto stored = ParseMaskOutline(storedBytes, maskBytes, {kMaxSkinPictureSide, kMaxOutlineRects});
    if (!stored) return std::nullopt;
    // The notice stays empty, since a stored outline within the limit is never a box fallback.
    return MaskOutline{stored->size, RegionOf(stored->rects), {}};
}

std::optional<MaskOutline> DecodedOutline(std::string_view maskBytes) {
    const auto mask = DecodeSkinPicture(maskBytes);
    if (!mask) return std::nullopt;
    MaskOutline outline{SizeOf(*mask), {}, {}};
    outline.region = BuildMaskRegion(*mask, &outline.notice);
    return outline;
}

} // namespace

BoundedMaskRects KeptRectsOf(const SkinPicture& mask) {
    // A null picture gives the default result: no rectangles and not too many.
    if (mask.isNull()) return {};
    // Format_RGB32 rows are exactly the packed 0xffRRGGBB pixels the rule reads.
    const QImage rgb =
        mask.format() == QImage::Format_RGB32 ? mask : mask.convertToFormat(QImage::Format_RGB32);
    return KeptMaskRectsAtMost(
        rgb.width(), rgb.height(),
        [&rgb](std::int32_t y) { return reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y)); },
        kMaxOutlineRects);
}

QRegion BuildMaskRegion(const SkinPicture& mask, std::string* notice) {
    const auto kept = KeptRectsOf(mask);
    if (kept.tooMany) {
        if (notice != nullptr)
            *notice = "the outline picture has more than " + std::to_string(kMaxOutlineRects) +
                      " parts; the window keeps the box around them";
        // The bounding box keeps the window's request within the X server's limit.
        return QRegion(kept.bounds.x, kept.bounds.y, kept.bounds.width, kept.bounds.height);
    }
    return RegionOf(kept.rects);
}

std::optional<MaskOutline> MaskOutlineOf(std::string_view maskBytes, const std::string* storedBytes) {
    if (storedBytes != nullptr) {
        // A stored outline that fails to match falls through to decoding.
        if (auto stored = StoredOutline(maskBytes, *storedBytes)) return stored;
    }
    return DecodedOutline(maskBytes);
}

std::optional<MaskOutline> ReadStoredMaskOutline(const std::filesystem::path& skinFolder,
                                                 std::string_view name) {
    const auto mask = platform::ReadFile(SkinFilePath(skinFolder, name));
    const auto stored = platform::ReadFile(SkinFilePath(skinFolder, MaskOutlineName(name)));
    if (!mask || !stored) return std::nullopt;
    return StoredOutline(*mask, *stored);
}

std::optional<MaskOutline> DecodeMaskOutline(const std::filesystem::path& skinFolder, std::string_view name) {
    const auto mask = platform::ReadFile(SkinFilePath(skinFolder, name));
    if (!mask) return std::nullopt;
    return DecodedOutline(*mask);
}

std::optional<MaskOutline> LoadMaskOutline(const std::filesystem::path& skinFolder, std::string_view name) {
    const auto mask = platform::ReadFile(SkinFilePath(skinFolder, name));
    if (!mask) return std::nullopt;
    const auto stored = platform::ReadFile(SkinFilePath(skinFolder, MaskOutlineName(name)));
    // A missing outline file is not an error; the picture is decoded instead.
    return MaskOutlineOf(*mask, stored ? &*stored : nullptr);
}

} // namespace tq580
