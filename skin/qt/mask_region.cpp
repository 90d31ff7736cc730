#include "skin/qt/mask_region.h"

#include "skin/mask_rule.h"

#include <QRect>

#include <vector>

namespace tq580 {

QRegion BuildMaskRegion(const SkinPicture& mask, std::string* notice) {
    if (mask.isNull()) return {};
    // Format_RGB32 rows are exactly the packed 0xffRRGGBB pixels the rule reads.
    const QImage rgb =
        mask.format() == QImage::Format_RGB32 ? mask : mask.convertToFormat(QImage::Format_RGB32);
    const auto kept = KeptMaskRectsAtMost(
        rgb.width(), rgb.height(),
        [&rgb](std::int32_t y) { return reinterpret_cast<const std::uint32_t*>(rgb.constScanLine(y)); },
        kMaxOutlineRects);
    if (kept.tooMany) {
        if (notice != nullptr)
            *notice = "the outline picture has more than " + std::to_string(kMaxOutlineRects) +
                      " parts; the window keeps the box around them";
        return QRegion(kept.bounds.x, kept.bounds.y, kept.bounds.width, kept.bounds.height);
    }
    const auto& rects = kept.rects;
    if (rects.empty()) return {};
    std::vector<QRect> qrects;
    qrects.reserve(rects.size());
    for (const MaskRect& r : rects)
        qrects.emplace_back(r.x, r.y, r.width, r.height);
    // The rectangles are y-x banded, non-overlapping and merged horizontally,
    // as setRects requires.
    QRegion region;
    region.setRects(qrects.data(), static_cast<int>(qrects.size()));
    return region;
}

std::optional<MaskOutline> LoadMaskOutline(const std::filesystem::path& skinFolder, std::string_view name) {
    const auto mask = LoadSkinPicture(skinFolder, name);
    if (!mask) return std::nullopt;
    MaskOutline outline{SizeOf(*mask), {}, {}};
    outline.region = BuildMaskRegion(*mask, &outline.notice);
    return outline;
}

} // namespace tq580
