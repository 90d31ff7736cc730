#pragma once
// A skinned window's outline as a QRegion, cut from its mask picture by the
// rule of skin/mask_rule.h.
#include "skin/qt/skin_picture.h"

#include <QRegion>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tq580 {

// Rectangles an outline may have. The X server takes a window's shape in one
// request, which must stay below 256 KiB even without big requests.
inline constexpr std::size_t kMaxOutlineRects = 16384;

// The mask's kept pixels (any channel 100 or less). Built in one pass over the
// pixels and handed to the region in one go, never one pixel at a time. A
// mask whose outline needs more than kMaxOutlineRects rectangles gives the
// box around its kept pixels instead, and `notice` (when given) says so.
QRegion BuildMaskRegion(const SkinPicture& mask, std::string* notice = nullptr);

struct MaskOutline {
    SkinSize size;      // the mask's size: the window's frame size
    QRegion region;     // the window's outline
    std::string notice; // why the outline is only a box (empty when it is not)
};

// Loads skinFolder + name and builds its outline; nothing when the picture
// cannot be read (the caller chooses its fallback).
std::optional<MaskOutline> LoadMaskOutline(const std::filesystem::path& skinFolder, std::string_view name);

} // namespace tq580
