#pragma once
// A mask picture's outline stored beside it ("main_mask.outline" beside
// "main_mask.jpg"), so that a window takes its shape before it maps without
// decoding the picture. The skin generator writes it from the decoded picture
// by the rule of skin/mask_rule.h; the program only reads it.
//
// The file is text, one record per line ending in '\n', numbers in decimal:
//   tq580-outline 1
//   picture <mask file size in bytes> <FNV-1a 64 of the mask file, 16 hex digits>
//   rule <kMaskRuleVersion> <kMaskThreshold>
//   size <mask width> <mask height>
//   rects <count>
//   <x> <y> <width> <height>        (count lines, in the rule's banded order)
// It is used only while it matches the mask file's bytes and the rule; any
// other content (an edited picture, a changed rule, a damaged file) reads as
// nothing, and the caller decodes the picture as it would without the file.
#include "skin/mask_rule.h"
#include "skin/skin_files.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tq580 {

// The mask pictures whose outline is stored: those a window shapes itself
// with (the main window at start, the warning box when it opens). The menus
// take only their mask's size; the pictures of twice the density shape
// nothing (a window's shape is the plain outline scaled).
inline constexpr std::string_view kStoredOutlineMasks[] = {skin_pictures::MainMask,
                                                           skin_pictures::WarningMask};

// "/main_mask.jpg" -> "/main_mask.outline" (the extension replaced, or added).
std::string MaskOutlineName(std::string_view maskName);

// FNV-1a, 64 bits: tells an edited or replaced picture from the one the
// outline was made of (not a defence against someone who writes both files).
std::uint64_t MaskBytesHash(std::string_view bytes);

struct StoredMaskOutline {
    SkinSize size;               // the mask's size
    std::vector<MaskRect> rects; // the kept pixels, in the rule's banded order
};

// The file's text for the outline `rects` of the mask file `maskBytes`.
std::string FormatMaskOutline(std::string_view maskBytes, SkinSize size, const std::vector<MaskRect>& rects);

// What a reader accepts: the largest picture side and rectangle count.
struct MaskOutlineLimits {
    std::int32_t maxSide = 0;
    std::size_t maxRects = 0;
};

// The outline stored in `fileBytes`, when it was made of exactly `maskBytes`
// by the current rule, stays within `limits`, and its rectangles are what the
// rule gives: inside the picture, of positive size, banded (sorted by top then
// left; one band's rectangles share top and height, leave gaps between each
// other; bands do not overlap, and touching bands differ). Otherwise nothing.
std::optional<StoredMaskOutline> ParseMaskOutline(std::string_view fileBytes, std::string_view maskBytes,
                                                  const MaskOutlineLimits& limits);

} // namespace tq580
